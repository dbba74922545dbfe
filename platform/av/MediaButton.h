#pragma once

#include "platform/ui/Button.h"

#include <memory>

namespace pf {

// The media framework's button. Its easy-touch form catches touches around it as well: the touch area grows on
// every side by the charge times the smaller side of the bounds (a negative charge shrinks it, never past the
// centre). A plain media button has a charge of 0, its bounds alone.
class MediaButton : public Button {
public:
    static constexpr double easyTouchCharge = 0.5;

    explicit MediaButton(ButtonType type = ButtonType::Custom)
        : Button(type)
    {
    }
    static std::shared_ptr<MediaButton> easyTouchButtonWithType(ButtonType type)
    {
        return makeEasyTouchButton<MediaButton>(type);
    }

    double charge() const { return m_charge; }
    void setCharge(double charge) { m_charge = charge; }
    // Moves single edges of the touch area after the charge: a negative inset grows it on that side.
    const EdgeInsets& hitRectInsets() const { return m_hitRectInsets; }
    void setHitRectInsets(const EdgeInsets& insets) { m_hitRectInsets = insets; }
    // The bounds grown by the charge, then inset by the hit-rect insets.
    Rect touchRect();
    bool pointInside(Point) override;

    String className() const override { return "MediaButton"; }

protected:
    // Subclasses answer their own kind from their own easyTouchButtonWithType.
    template <typename T> static std::shared_ptr<T> makeEasyTouchButton(ButtonType type)
    {
        auto button = std::make_shared<T>(type);
        button->setCharge(easyTouchCharge);
        return button;
    }

private:
    double m_charge { 0 };
    EdgeInsets m_hitRectInsets;
};

} // namespace pf
