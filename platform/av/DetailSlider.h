#pragma once

#include "platform/ui/Slider.h"

#include <cstdint>
#include <memory>

namespace pf {

class DetailSlider;

// What a detail slider reports while the user scrubs with it.
class DetailSliderDelegate {
public:
    virtual ~DetailSliderDelegate() = default;
    virtual void detailSliderDidChangeValue(DetailSlider&, float value) { }
    virtual void detailSliderDidChangeScrubSpeed(DetailSlider&, double speed) { }
    virtual void detailSliderTrackingDidBegin(DetailSlider&) { }
    virtual void detailSliderTrackingDidEnd(DetailSlider&) { }
    virtual void detailSliderTrackingDidCancel(DetailSlider&) { }
};

// The media framework's position slider: its range is 0 to the duration, and with detail scrubbing allowed the
// finger slows the thumb the further it moves off the track (full speed within 50 points of the track's centre
// line, then half, quarter and fine speed every 50 points further). The delegate hears each value, each change of
// speed and the start and end of a drag. Main thread only.
class DetailSlider : public Slider {
public:
    static constexpr double hiSpeed = 1, halfSpeed = 0.5, quarterSpeed = 0.25, fineSpeed = 0.1;

    DetailSlider(const Rect& frame, int64_t style);

    int64_t style() const { return m_style; }
    std::shared_ptr<DetailSliderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<DetailSliderDelegate>& delegate) { m_delegate = delegate; }

    // The maximum value.
    double duration() const { return m_duration; }
    void setDuration(double);
    // The part of the duration that can be reached now; drawn as a lighter stretch of the track.
    double availableDuration() const { return m_availableDuration; }
    void setAvailableDuration(double duration) { m_availableDuration = duration; }
    int64_t timeLabelStyle() const { return m_timeLabelStyle; }
    void setTimeLabelStyle(int64_t style) { m_timeLabelStyle = style; }

    // Off: touches do not move the thumb.
    bool allowsScrubbing() const { return m_allowsScrubbing; }
    void setAllowsScrubbing(bool allows) { m_allowsScrubbing = allows; }
    // Off: every drag runs at full speed.
    bool allowsDetailScrubbing() const { return m_allowsDetailScrubbing; }
    void setAllowsDetailScrubbing(bool allows) { m_allowsDetailScrubbing = allows; }
    // Whether slower speeds can be had for a media of that duration: detail scrubbing allowed and a positive,
    // finite duration.
    bool fineScrubbingAvailableForDuration(double duration) const;

    double scrubSpeed() const { return m_scrubSpeed; }
    // The speed in words: "Hi-Speed Scrubbing", "Half-Speed Scrubbing", "Quarter-Speed Scrubbing", "Fine Scrubbing".
    String localizedScrubSpeedText() const;

    bool beginTrackingWithTouch(Touch&, const Event&) override;
    bool continueTrackingWithTouch(Touch&, const Event&) override;
    void endTrackingWithTouch(Touch&, const Event&) override;
    void cancelTrackingWithEvent(const Event&) override;

    // As high as a thumb with room for a finger; no width of its own.
    Size intrinsicContentSize() override { return { NoIntrinsicMetric, 34 }; }
    String className() const override { return "DetailSlider"; }

private:
    double speedForDistance(double distance) const;

    int64_t m_style;
    std::weak_ptr<DetailSliderDelegate> m_delegate;
    double m_duration { 0 };
    double m_availableDuration { 0 };
    int64_t m_timeLabelStyle { 0 };
    bool m_allowsScrubbing { true };
    bool m_allowsDetailScrubbing { true };
    double m_scrubSpeed { hiSpeed };
    double m_lastX { 0 };
};

} // namespace pf
