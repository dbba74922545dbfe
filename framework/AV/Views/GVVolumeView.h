#pragma once

#include "platform/av/AudioDeviceController.h"
#include "platform/av/VolumeView.h"

#include <memory>

// The platform volume view with a fallback for releases before 6.0, which lack most of its look setters: there the
// slider images go straight to the inner volume slider, the getters answer none, the rectangles are zero and the
// route button keeps its look. The route button shows routeButtonImageSelected while a wireless route is picked,
// else routeButtonImageNormal, when a subclass answers them. Main thread only.
class GVVolumeView : public pf::VolumeView {
public:
    explicit GVVolumeView(const pf::Rect& frame = {})
        : pf::VolumeView(frame)
    {
    }
    static std::shared_ptr<GVVolumeView> create(const pf::Rect& frame = {})
    {
        return pf::VolumeView::create<GVVolumeView>(frame);
    }

    void setMinimumVolumeSliderImage(std::shared_ptr<pf::Image>, uint64_t state) override;
    void setMaximumVolumeSliderImage(std::shared_ptr<pf::Image>, uint64_t state) override;
    void setVolumeThumbImage(std::shared_ptr<pf::Image>, uint64_t state) override;
    std::shared_ptr<pf::Image> minimumVolumeSliderImageForState(uint64_t state) override;
    std::shared_ptr<pf::Image> maximumVolumeSliderImageForState(uint64_t state) override;
    std::shared_ptr<pf::Image> volumeThumbImageForState(uint64_t state) override;
    void setRouteButtonShowsTouchWhenHighlighted(bool) override;
    bool routeButtonShowsTouchWhenHighlighted() override;
    pf::Rect volumeSliderRectForBounds(const pf::Rect& bounds) override;
    pf::Rect volumeThumbRectForBounds(const pf::Rect& bounds, const pf::Rect& sliderRect, float value) override;
    pf::Rect routeButtonRectForBounds(const pf::Rect& bounds) override;
    // From 6.0 the route button also shows a touch when highlighted.
    void setRouteButtonImage(std::shared_ptr<pf::Image>, uint64_t state) override;
    std::shared_ptr<pf::Image> routeButtonImageForState(uint64_t state) override;

    // Hooks for subclasses: none here.
    virtual std::shared_ptr<pf::Image> routeButtonImageNormal() { return nullptr; }
    virtual std::shared_ptr<pf::Image> routeButtonImageSelected() { return nullptr; }
    std::shared_ptr<pf::Image> _routeButtonImage() override;

    // Made on first use and kept for the view's life.
    const std::shared_ptr<pf::AudioDeviceController>& audioDeviceController();
    void setAudioDeviceController(const std::shared_ptr<pf::AudioDeviceController>& controller)
    {
        m_audioDeviceController = controller;
    }
    // Whether a wireless route is picked, as the audio device controller says.
    bool wavryActive();

    pf::String className() const override { return "GVVolumeView"; }

private:
    std::shared_ptr<pf::AudioDeviceController> m_audioDeviceController;
};
