#pragma once

#include "platform/ui/Slider.h"

#include <cstdint>
#include <memory>

class GVCustomSlider;

// Every operation optional; the empty bodies stand for a delegate that does not answer.
class GVCustomSliderDelegate {
public:
    virtual ~GVCustomSliderDelegate() = default;
    // The speed bucket changed.
    virtual void fineScrubSpeedChanged(GVCustomSlider&) { }
    // A touch began off the thumb, so the slider did not track it; the location is in the slider.
    virtual void tappedAtLocation(GVCustomSlider&, pf::Point) { }
    virtual void beginTracking(GVCustomSlider&) { }
    // Dragging ended or was cancelled.
    virtual void endTracking(GVCustomSlider&) { }
};

// The platform slider with fine scrubbing: the further the finger strays up or down from where the drag began,
// the less a point of horizontal movement changes the value (a scale from 1 down to 0.09, reported as a speed bucket
// 0 to 3), and moving down pulls the value part of the way towards the one under the finger. The thumb can show
// another image while dragged and can be shifted from its place; a time slider (type 1) speaks its value as a
// duration. Main thread only.
class GVCustomSlider : public pf::Slider {
public:
    explicit GVCustomSlider(const pf::Rect& frame = {});

    pf::Point offset() const { return m_offset; }
    void setOffset(pf::Point offset)
    {
        m_offset = offset;
        setNeedsDisplay();
    }
    bool fineScrubbing() const { return m_fineScrubbing; }
    void setFineScrubbing(bool fineScrubbing) { m_fineScrubbing = fineScrubbing; }
    int32_t speed() const { return m_speed; }
    void setSpeed(int32_t speed) { m_speed = speed; }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    double factor() const { return m_factor; }
    const std::shared_ptr<pf::Image>& thumb() const { return m_thumb; }
    // Also the thumb image for the normal and highlighted states.
    void setThumb(std::shared_ptr<pf::Image>);
    const std::shared_ptr<pf::Image>& highlightedThumb() const { return m_highlightedThumb; }
    // Shown from the next drag on.
    void setHighlightedThumb(std::shared_ptr<pf::Image> image) { m_highlightedThumb = std::move(image); }
    std::shared_ptr<GVCustomSliderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVCustomSliderDelegate>& delegate) { m_delegate = delegate; }

    // The slider's own rect, its x moved by offset.x × (value − m) / m with m half the maximum (to offset.x when m
    // is 0; not at all when offset.x is 0), its y by offset.y.
    pf::Rect thumbRectForBounds(const pf::Rect& bounds, const pf::Rect& trackRect, float value) override;

    bool beginTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    bool continueTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    void endTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    void cancelTrackingWithEvent(const pf::Event&) override;

    // The value-change scale for a finger at y: 1 − d / 220 on a handset, 1 − (max(d, 20) − 20) / 200 on a tablet,
    // with d the vertical distance from the start (at most 220); never below 0.09.
    float _scaleForVerticalPosition(double y) const;
    // The share of the way to the value under the finger that a downward step covers: 1 within 20 points, 0 at 50,
    // then a small share falling to 0 at 220.
    float _scaleForIdealValueForVerticalPosition(double y) const;
    // Stores the factor and its speed bucket, telling the delegate when the bucket changes.
    void updateFactor(double factor);

    // For a time slider the value spoken as a duration.
    pf::String builtInAccessibilityValue() const override;

    pf::String className() const override { return "GVCustomSlider"; }

private:
    void showThumb(const std::shared_ptr<pf::Image>&);
    void finishDrag();

    pf::Point m_offset;
    bool m_fineScrubbing { false };
    pf::Point m_previousLocation;
    pf::Point m_beginLocation;
    double m_factor { 0 };
    int32_t m_speed { 0 };
    int32_t m_type { 0 };
    std::shared_ptr<pf::Image> m_thumb;
    std::shared_ptr<pf::Image> m_highlightedThumb;
    std::weak_ptr<GVCustomSliderDelegate> m_delegate;
};
