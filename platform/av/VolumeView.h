#pragma once

#include "platform/av/VolumeSlider.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace pf {

// The media framework's volume view: a system volume slider with the route button beside it, on the right. The
// slider and button are its subviews, made with it; the look setters pass to them (the slider's track and thumb
// images, the button's images and its glow). When the view lays out it asks _routeButtonImage() for the route
// button's picture, so that subclasses can follow the route. Every operation of its own face is recorded by
// selector, so tests can tell what reached it. Main thread only.
class VolumeView : public View {
public:
    // The route button's side, and the gap between the slider and it.
    static constexpr double routeButtonSize = 30;
    static constexpr double routeButtonGap = 8;

    explicit VolumeView(const Rect& frame = {});
    // Makes the view (or a subclass's) with its slider and route button: they need the view's own pointer.
    template <typename T = VolumeView> static std::shared_ptr<T> create(const Rect& frame = {})
    {
        auto view = std::make_shared<T>(frame);
        view->installParts();
        return view;
    }

    const std::shared_ptr<VolumeSlider>& volumeSlider() const { return m_slider; }
    const std::shared_ptr<Button>& routeButton() const { return m_routeButton; }

    virtual void setMinimumVolumeSliderImage(std::shared_ptr<Image>, uint64_t state);
    virtual void setMaximumVolumeSliderImage(std::shared_ptr<Image>, uint64_t state);
    virtual void setVolumeThumbImage(std::shared_ptr<Image>, uint64_t state);
    virtual std::shared_ptr<Image> minimumVolumeSliderImageForState(uint64_t state);
    virtual std::shared_ptr<Image> maximumVolumeSliderImageForState(uint64_t state);
    virtual std::shared_ptr<Image> volumeThumbImageForState(uint64_t state);
    virtual void setRouteButtonShowsTouchWhenHighlighted(bool);
    virtual bool routeButtonShowsTouchWhenHighlighted();
    // The slider takes the width the route button leaves, 34 points high, centred vertically.
    virtual Rect volumeSliderRectForBounds(const Rect& bounds);
    // The slider's thumb at the value, in the view's space.
    virtual Rect volumeThumbRectForBounds(const Rect& bounds, const Rect& sliderRect, float value);
    // routeButtonSize square at the right edge, centred vertically.
    virtual Rect routeButtonRectForBounds(const Rect& bounds);
    virtual void setRouteButtonImage(std::shared_ptr<Image>, uint64_t state);
    virtual std::shared_ptr<Image> routeButtonImageForState(uint64_t state);
    // The picture for the route button now; null keeps the images set by state.
    virtual std::shared_ptr<Image> _routeButtonImage() { return nullptr; }

    // The route picker and volume overlays this view may have put up; the stand-in shows none unless a test says so.
    virtual void dismissActiveOverlaysAnimated(bool animated);
    virtual bool isShowingActiveOverlays();
    void setShowingActiveOverlaysForTesting(bool showing) { m_showingOverlays = showing; }

    void layoutSubviews() override;
    String className() const override { return "VolumeView"; }

    // The selectors of the calls that reached this class's own operations, in order.
    const std::vector<String>& recordedCalls() const { return m_calls; }

private:
    void installParts();
    void note(const char* selector) { m_calls.emplace_back(selector); }

    std::shared_ptr<VolumeSlider> m_slider;
    std::shared_ptr<Button> m_routeButton;
    bool m_showingOverlays { false };
    std::vector<String> m_calls;
};

} // namespace pf
