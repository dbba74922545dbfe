#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <memory>

// A button with a pressed indicator ("GVButtonPressedIndicator") laid over it: shown at once on highlight and faded
// out over 0.25 s on release, centred on the highlighted image or else on the content. The platform's glow stays
// off. Main thread only.
class GVForegroundTouchHighlightedButton : public pf::Button {
public:
    // initWithFrame: the button, then commonInit.
    static std::shared_ptr<GVForegroundTouchHighlightedButton> create(const pf::Rect& frame = {});
    GVForegroundTouchHighlightedButton();

    const std::shared_ptr<pf::ImageView>& foregroundTouch() const { return m_foregroundTouch; }

    void setShowsTouchWhenHighlighted(bool) override { }
    void setHighlighted(bool) override;
    void layoutSubviews() override;
    pf::String className() const override { return "GVForegroundTouchHighlightedButton"; }

private:
    void commonInit();

    std::shared_ptr<pf::ImageView> m_foregroundTouch;
};
