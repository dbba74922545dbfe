#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"

#include <optional>

namespace pf {

// An on and off switch, 51 by 31 points. A touch that ends inside turns it over and sends ValueChanged (before the
// control's TouchUpInside); setting the state from code sends nothing. On, its track is filled with the on-tint
// colour (a green when none is set). Main thread only.
class Switch : public Control {
public:
    static constexpr Size defaultSize { 51, 31 };

    explicit Switch(const Rect& frame = {});

    bool isOn() const { return m_on; }
    virtual void setOn(bool);
    void setOn(bool on, bool animated);
    const std::optional<Color>& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(std::optional<Color>);

    void endTrackingWithTouch(Touch&, const Event&) override;

    Size sizeThatFits(Size) override { return defaultSize; }
    void drawRect(const Rect&) override;
    // Also "on".
    Value valueForKey(const String& key) const override;
    String className() const override { return "Switch"; }

private:
    bool m_on { false };
    std::optional<Color> m_onTintColor;
};

} // namespace pf
