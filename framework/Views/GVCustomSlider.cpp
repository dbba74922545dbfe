/*
 * Adds fine scrubbing to a slider: the farther the finger strays vertically from where it went
 * down, the less a sideways move changes the value. Touch-down records the starting point, each
 * move derives a scale from the vertical distance and applies it to the step since the previous
 * point, and the end restores the thumb. The delegate is told of start, end and changes of the
 * speed step. With fine scrubbing off, the base slider handles the moves.
 */
#include "framework/Views/GVCustomSlider.h"

#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"

#include <algorithm>
#include <cmath>

namespace {

// Higher steps mean slower scrubbing: 1.0 gives 0, 0.5 gives 1, 0.3 gives 2, and the smallest
// scale, 0.09, gives 3.
int32_t speedForFactor(double factor)
{
    if (factor <= 0.1)
        return 3;
    if (factor <= 0.35)
        return 2;
    if (factor <= 0.75)
        return 1;
    return 0;
}

} // namespace

GVCustomSlider::GVCustomSlider(const pf::Rect& frame)
    : pf::Slider(frame)
{
}

void GVCustomSlider::showThumb(const std::shared_ptr<pf::Image>& image)
{
    setThumbImage(image, pf::ControlStateNormal);
    setThumbImage(image, pf::ControlStateHighlighted);
}

void GVCustomSlider::setThumb(std::shared_ptr<pf::Image> image)
{
    if (image == m_thumb)
        return;
    m_thumb = std::move(image);
    showThumb(m_thumb);
}

pf::Rect GVCustomSlider::thumbRectForBounds(const pf::Rect& bounds, const pf::Rect& trackRect, float value)
{
    pf::Rect rect = pf::Slider::thumbRectForBounds(bounds, trackRect, value);
    if (m_offset.x != 0) {
        // The sideways offset grows with the distance from half the maximum. With a maximum of 10
        // and an offset of 4, value 0 shifts by -4, 5 by 0, 7.5 by 2 and 10 by 4. A maximum of 0
        // would divide by zero and takes the offset as the position.
        float half = maximumValue() / 2;
        if (half == 0)
            rect.origin.x = m_offset.x;
        else
            rect.origin.x += m_offset.x * (value - half) / half;
    }
    rect.origin.y += m_offset.y;
    return rect;
}

bool GVCustomSlider::beginTrackingWithTouch(pf::Touch& touch, const pf::Event& event)
{
    bool tracks = pf::Slider::beginTrackingWithTouch(touch, event);
    pf::Point location = touch.locationInView(this);
    if (!tracks) {
        if (auto listener = delegate())
            listener->tappedAtLocation(*this, location);
        return false;
    }
    if (m_highlightedThumb)
        showThumb(m_highlightedThumb);
    if (m_fineScrubbing) {
        m_beginLocation = location;
        m_previousLocation = location;
        // Undoes the factor left by the previous drag. If that drag ended at another speed, the
        // delegate hears of the change before it hears beginTracking.
        updateFactor(1.0);
    }
    if (auto listener = delegate())
        listener->beginTracking(*this);
    return true;
}

float GVCustomSlider::_scaleForVerticalPosition(double y) const
{
    float distance = std::min(float(std::fabs(y - m_beginLocation.y)), 220.0f);
    // On a pad the first 20 points cost nothing, so 120 points give 1 - 100 / 200 = 0.5; elsewhere
    // 110 points do. The floor of 0.09 keeps the thumb movable at any distance.
    float scale = isPad() ? 1 - (std::max(distance, 20.0f) - 20) / 200.0f : 1 - distance / 220.0f;
    return std::max(scale, 0.09f);
}

// The weight of the pull towards the value under the finger: 1 within 20 points, 0 at 220. At
// 23.75 points the share is 0.01875, an eighth of 0.15, whose cube root of 0.5 leaves 0.5.
float GVCustomSlider::_scaleForIdealValueForVerticalPosition(double y) const
{
    float distance = std::min(float(std::fabs(y - m_beginLocation.y)), 220.0f);
    float share = (std::max(distance, 20.0f) - 20) / 200.0f;
    float pull = share <= 0.15f ? std::cbrt(share / 0.15f) : std::pow(share, 0.025f);
    return std::clamp(1 - std::max(pull, 0.0f), 0.0f, 1.0f);
}

void GVCustomSlider::updateFactor(double factor)
{
    m_factor = factor;
    int32_t bucket = speedForFactor(factor);
    // The delegate hears only of a new step: going from 0.9 to 0.8 is silent, 0.8 to 0.7 is
    // reported.
    if (bucket == m_speed)
        return;
    m_speed = bucket;
    if (auto listener = delegate())
        listener->fineScrubSpeedChanged(*this);
}

bool GVCustomSlider::continueTrackingWithTouch(pf::Touch& touch, const pf::Event& event)
{
    if (!m_fineScrubbing)
        return pf::Slider::continueTrackingWithTouch(touch, event);
    if (!isTracking())
        return false;
    pf::Point location = touch.locationInView(this);
    float scale = _scaleForVerticalPosition(location.y);
    updateFactor(scale);
    double minimum = minimumValue(), maximum = maximumValue(), range = maximum - minimum;
    double current = value();
    // The value moves by the finger's step, not to its position: 10 points on a 200-point track
    // with a range of 100 and a scale of 0.5 add 2.5.
    double next = current;
    pf::Rect area = bounds();
    pf::Rect track = trackRectForBounds(area);
    // A track without width (or a thumb wider than it) gives no term rather than a NaN.
    if (track.width() > 0)
        next += (location.x - m_previousLocation.x) * range / track.width() * scale;
    // Only while the finger moves down is the value also drawn towards the one under the finger,
    // closing the gap that slow scrubbing opened.
    if (location.y - m_previousLocation.y > 0) {
        pf::Rect widened(track.minX() - 2, area.minY(), track.width() + 4, area.height());
        auto image = currentThumbImage();
        double thumbWidth = image ? image->size().width : defaultThumbSize;
        // The distance the thumb's centre can travel: 204 points less a 24-point thumb leave 180,
        // so a finger 102 points in is at (102 - 12) / 180, the middle.
        double run = widened.width() - thumbWidth;
        if (run > 0) {
            double ideal
                = std::clamp(minimum + range * (location.x - widened.minX() - thumbWidth / 2) / run, minimum, maximum);
            next += (ideal - current) * _scaleForIdealValueForVerticalPosition(location.y);
        }
    }
    // The step and the pull add up and can overshoot the range, hence the clamp. This path
    // bypasses the base's tracking, so it sends the change event itself.
    setValue(float(std::clamp(next, minimum, maximum)), false);
    sendActionsForControlEvents(pf::ControlEventValueChanged, &event);
    m_previousLocation = location;
    return isTracking();
}

void GVCustomSlider::finishDrag()
{
    if (m_highlightedThumb)
        showThumb(m_thumb);
    if (isTracking()) {
        if (auto listener = delegate())
            listener->endTracking(*this);
    }
}

void GVCustomSlider::endTrackingWithTouch(pf::Touch& touch, const pf::Event& event)
{
    // Runs before the base call because it notifies the delegate only while isTracking() still
    // holds.
    finishDrag();
    if (!m_fineScrubbing)
        pf::Slider::endTrackingWithTouch(touch, event);
}

void GVCustomSlider::cancelTrackingWithEvent(const pf::Event& event)
{
    finishDrag();
    if (!m_fineScrubbing)
        pf::Slider::cancelTrackingWithEvent(event);
}

pf::String GVCustomSlider::builtInAccessibilityValue() const
{
    if (m_type == 1)
        return GVAXDurationDescription(value());
    return pf::Slider::builtInAccessibilityValue();
}
