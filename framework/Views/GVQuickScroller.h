#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

#include <memory>

// The dead zone at the top and at the bottom of a quick scroller that the touch mapping leaves out.
extern const float GVQuickScrollerYPadding;

// A narrow control with a dotted track: a touch on it gives a value from 0 (top) to 1 (bottom) and sends
// value-changed actions while it is tracked; the track background shows meanwhile. Main thread only.
class GVQuickScroller : public pf::Control {
public:
    // initWithFrame:: clear and not opaque, resizing in width and height, the hidden background over the bounds
    // and the dotted foreground on top of it.
    static std::shared_ptr<GVQuickScroller> create(const pf::Rect& frame = {});
    GVQuickScroller();

    // "quickScroll-track.png", stretchable below a top cap of 13; the size is not used.
    static std::shared_ptr<pf::Image> backgroundForSize(pf::Size);
    // The dotted track for a control of that size, drawn once per size and kept for the life of the process;
    // none for a size without area.
    static std::shared_ptr<pf::Image> foregroundForSize(pf::Size);

    // The finger's place as a fraction while tracking, -1 after a touch ends or is cancelled, 0 at first.
    // Setting it sends no action.
    float value() const { return m_value; }
    void setValue(float value) { m_value = value; }
    bool userScrolling() const { return m_userScrolling; }

    const std::shared_ptr<pf::ImageView>& background() const { return m_background; }
    const std::shared_ptr<pf::ImageView>& foreground() const { return m_foreground; }

    bool beginTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    bool continueTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    void endTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    void cancelTrackingWithEvent(const pf::Event&) override;
    void layoutSubviews() override;
    pf::String className() const override { return "GVQuickScroller"; }

private:
    void commonInit();
    void updateValueForTouch(pf::Touch&, const pf::Event&);
    void stopScrolling();

    float m_value { 0 };
    std::shared_ptr<pf::ImageView> m_background;
    std::shared_ptr<pf::ImageView> m_foreground;
    bool m_userScrolling { false };
};
