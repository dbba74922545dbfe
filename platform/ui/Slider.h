#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

#include <map>
#include <memory>

namespace pf {

// A value between a minimum and a maximum, set by dragging a thumb along a track. Tracking starts only on the
// thumb (thumbRectForBounds); the finger then carries the thumb's centre with it, keeping the distance it grabbed
// the thumb at, and each step sets the value and, while continuous (the default), sends ValueChanged; otherwise
// ValueChanged goes once at the end. The thumb's centre runs over the bounds' width less the thumb's width, so
// the track (the bounds less 2 points at each end) shows beyond it. The thumb image is chosen by state like a
// button's (exact state, else normal); without one a 23-point round thumb is drawn. Main thread only.
class Slider : public Control {
public:
    static constexpr double defaultThumbSize = 23;

    explicit Slider(const Rect& frame = {});

    float value() const { return m_value; }
    // Clamped to the minimum and maximum.
    virtual void setValue(float);
    void setValue(float value, bool animated);
    float minimumValue() const { return m_minimumValue; } // 0
    // Moves the maximum up to the minimum when below it, and clamps the value.
    void setMinimumValue(float);
    float maximumValue() const { return m_maximumValue; } // 1
    void setMaximumValue(float);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    void setThumbImage(std::shared_ptr<Image>, uint64_t state);
    std::shared_ptr<Image> thumbImageForState(uint64_t state) const;
    std::shared_ptr<Image> currentThumbImage() const { return thumbImageForState(state()); }

    // The bounds less 2 points at each end, 4 points high, centred vertically.
    virtual Rect trackRectForBounds(const Rect& bounds);
    // The current thumb image's size (or the default thumb's), its centre at the value's place, centred vertically.
    virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, float value);

    bool beginTrackingWithTouch(Touch&, const Event&) override;
    bool continueTrackingWithTouch(Touch&, const Event&) override;
    void endTrackingWithTouch(Touch&, const Event&) override;

    // The bounds' width (at least the thumb's) by the thumb's height.
    Size sizeThatFits(Size) override;
    void drawRect(const Rect&) override;
    // The value set, else the value's place in the range as a whole percentage ("50%").
    String builtInAccessibilityValue() const override;
    // Also "value".
    Value valueForKey(const String& key) const override;
    String className() const override { return "Slider"; }

private:
    Size thumbSize() const;
    float valueForThumbCentre(double x);

    float m_value { 0 };
    float m_minimumValue { 0 };
    float m_maximumValue { 1 };
    bool m_continuous { true };
    double m_grabOffset { 0 };
    std::map<uint64_t, std::shared_ptr<Image>> m_thumbImages;
};

} // namespace pf
