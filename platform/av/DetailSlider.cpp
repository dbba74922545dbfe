/*
 * Moves the slider by how far the finger travels, not by where it is, scaled by a speed that drops
 * as the finger leaves the track. The start of a drag stores the x position and full speed; each
 * move picks the speed, adds the scaled step since the last x and tells the delegate.
 */
#include "platform/av/DetailSlider.h"

#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace pf {

DetailSlider::DetailSlider(const Rect& frame, int64_t style)
    : Slider(frame)
    , m_style(style)
{
}

void DetailSlider::setDuration(double duration)
{
    // NaN, infinite, zero and negative durations become 0, which leaves the slider an empty range.
    m_duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    setMaximumValue(static_cast<float>(m_duration));
}

bool DetailSlider::fineScrubbingAvailableForDuration(double duration) const
{
    return m_allowsDetailScrubbing && std::isfinite(duration) && duration > 0;
}

String DetailSlider::localizedScrubSpeedText() const
{
    if (m_scrubSpeed >= hiSpeed)
        return "Hi-Speed Scrubbing";
    if (m_scrubSpeed >= halfSpeed)
        return "Half-Speed Scrubbing";
    if (m_scrubSpeed >= quarterSpeed)
        return "Quarter-Speed Scrubbing";
    return "Fine Scrubbing";
}

double DetailSlider::speedForDistance(double distance) const
{
    // Each limit belongs to the slower side: 49 is full speed, 50 half, 100 quarter and 150 fine.
    if (!m_allowsDetailScrubbing || distance < 50)
        return hiSpeed;
    if (distance < 100)
        return halfSpeed;
    if (distance < 150)
        return quarterSpeed;
    return fineSpeed;
}

bool DetailSlider::beginTrackingWithTouch(Touch& touch, const Event& event)
{
    if (!m_allowsScrubbing || !Slider::beginTrackingWithTouch(touch, event))
        return false;
    m_lastX = touch.locationInView(this).x;
    m_scrubSpeed = hiSpeed;
    if (auto delegate = m_delegate.lock())
        delegate->detailSliderTrackingDidBegin(*this);
    return true;
}

bool DetailSlider::continueTrackingWithTouch(Touch& touch, const Event& event)
{
    Point location = touch.locationInView(this);
    auto delegate = m_delegate.lock();
    double speed = speedForDistance(std::fabs(location.y - bounds().midY()));
    // Exact comparison works because speeds come from the same four constants.
    if (speed != m_scrubSpeed) {
        m_scrubSpeed = speed;
        if (delegate)
            delegate->detailSliderDidChangeScrubSpeed(*this, speed);
    }
    // The distance the thumb can cover, kept at 1 or more so that a very narrow slider does not
    // divide by zero.
    double travel
        = std::max(1.0, bounds().width() - thumbRectForBounds(bounds(), trackRectForBounds(bounds()), 0).width());
    float before = value();
    // With 300 points of travel and a 600 s duration, 30 points at half speed add 30 s.
    setValue(static_cast<float>(before + (location.x - m_lastX) / travel * (maximumValue() - minimumValue()) * speed));
    // Updated on every move, so a change of speed affects only later movement and the thumb does
    // not jump.
    m_lastX = location.x;
    if (value() != before) {
        if (delegate)
            delegate->detailSliderDidChangeValue(*this, value());
        if (isContinuous())
            sendActionsForControlEvents(ControlEventValueChanged, &event);
    }
    return true;
}

void DetailSlider::endTrackingWithTouch(Touch& touch, const Event& event)
{
    Slider::endTrackingWithTouch(touch, event);
    if (auto delegate = m_delegate.lock())
        delegate->detailSliderTrackingDidEnd(*this);
}

void DetailSlider::cancelTrackingWithEvent(const Event& event)
{
    Slider::cancelTrackingWithEvent(event);
    if (auto delegate = m_delegate.lock())
        delegate->detailSliderTrackingDidCancel(*this);
}

} // namespace pf
