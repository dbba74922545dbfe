/*
 * Turns a time into an animated value without reading a clock or changing the animation. The time
 * since the begin time is shifted by the phase, folded into one iteration, and eased into a
 * progress. That progress goes to a basic or keyframe animation, which interpolates between its
 * values and falls back on the value beneath where its own are missing. A result of no progress
 * means that the animation shows nothing at that time.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace pf {

TimingFunction TimingFunction::named(Name name)
{
    switch (name) {
    case Name::Linear:
        return { 0, 0, 1, 1 };
    case Name::EaseIn:
        return { 0.42, 0, 1, 1 };
    case Name::EaseOut:
        return { 0, 0, 0.58, 1 };
    case Name::EaseInEaseOut:
        return { 0.42, 0, 0.58, 1 };
    case Name::Default:
        break;
    }
    return { 0.25, 0.1, 0.25, 1 };
}

// Only x is clamped: outside 0...1 the curve could turn back in time and give one progress several
// answers. A y outside the range is kept and lets the eased value overshoot.
TimingFunction::TimingFunction(double x1, double y1, double x2, double y2)
    : m_x1(std::clamp(x1, 0.0, 1.0))
    , m_y1(y1)
    , m_x2(std::clamp(x2, 0.0, 1.0))
    , m_y2(y2)
{
}

void TimingFunction::controlPoints(double& x1, double& y1, double& x2, double& y2) const
{
    x1 = m_x1;
    y1 = m_y1;
    x2 = m_x2;
    y2 = m_y2;
}

double TimingFunction::evaluate(double progress) const
{
    // Written as a negation so that NaN also ends here and gives 0.
    if (!(progress > 0))
        return 0;
    if (progress >= 1)
        return 1;
    // One coordinate of the cubic whose end points are 0 and 1; the term for the start point is
    // zero and so left out.
    auto bezier = [](double a, double b, double s) {
        double inverse = 1 - s;
        return 3 * inverse * inverse * s * a + 3 * inverse * s * s * b + s * s * s;
    };
    // x(s) rises monotonically for control x in 0...1, so bisection finds the parameter of the progress.
    double low = 0, high = 1, s = progress;
    // Sixty halvings narrow the interval to about the limit of a double, so the loop is bounded
    // even if the tolerance is never met.
    for (int i = 0; i < 60; ++i) {
        s = (low + high) / 2;
        double x = bezier(m_x1, m_x2, s);
        if (std::fabs(x - progress) < 1e-12)
            break;
        (x < progress ? low : high) = s;
    }
    return bezier(m_y1, m_y2, s);
}

double Animation::effectiveDuration() const
{
    if (std::isnan(m_duration) || m_duration < 0)
        return 0;
    return m_duration == 0 ? defaultDuration : m_duration;
}

double Animation::activeDuration() const
{
    if (m_repeatCount >= repeatForever || std::isinf(m_repeatCount))
        return std::numeric_limits<double>::infinity();
    double iterations = m_repeatCount > 0 ? m_repeatCount : 1;
    double cycle = effectiveDuration() * (m_autoreverses ? 2 : 1);
    return cycle * iterations;
}

// In an active interval of 2 s with an offset of 0.5, time 1.8 becomes 2.3 and wraps to 0.3. Times
// before the start or past the end come back unshifted, so the fill mode still sees them as
// outside.
double Animation::phasedTime(double timeSinceBegin) const
{
    if (m_timeOffset == 0 || !std::isfinite(m_timeOffset) || !(timeSinceBegin >= 0))
        return timeSinceBegin;
    double active = activeDuration();
    if (!(timeSinceBegin < active))
        return timeSinceBegin;
    double shifted = timeSinceBegin + m_timeOffset;
    if (std::isinf(active)) {
        // A forever animation has no end to wrap at; a negative phase wraps at its cycle instead.
        double cycle = effectiveDuration() * (m_autoreverses ? 2 : 1);
        // With a cycle of 1 s, -0.3 becomes 0.7. An exact multiple gives a full cycle, which the
        // caller's own fmod brings back to 0.
        if (shifted < 0 && cycle > 0)
            shifted = std::fmod(shifted, cycle) + cycle;
        return std::fmax(shifted, 0.0);
    }
    if (!(active > 0))
        return timeSinceBegin;
    double wrapped = std::fmod(shifted, active);
    return wrapped < 0 ? wrapped + active : wrapped;
}

std::optional<double> Animation::progressAt(double timeSinceBegin) const
{
    timeSinceBegin = phasedTime(timeSinceBegin);
    double duration = effectiveDuration();
    double active = activeDuration();
    double raw;
    if (std::isnan(timeSinceBegin))
        return std::nullopt;
    if (timeSinceBegin < 0) {
        if (m_fillMode != FillMode::Backwards && m_fillMode != FillMode::Both)
            return std::nullopt;
        raw = 0;
    } else if (timeSinceBegin >= active) {
        if (m_fillMode != FillMode::Forwards && m_fillMode != FillMode::Both)
            return std::nullopt;
        // The held value is where the last iteration stopped. Without reversing, 2.5 repeats hold
        // 0.5 and 2 repeats hold 1; with reversing, 2 repeats end back at 0, and 2.75 repeats are
        // halfway back, 2 - 1.5 = 0.5.
        double iterations = m_repeatCount > 0 ? m_repeatCount : 1;
        double whole;
        double fraction = std::modf(iterations, &whole);
        if (fraction == 0)
            raw = m_autoreverses ? 0 : 1;
        else if (m_autoreverses)
            raw = fraction < 0.5 ? fraction * 2 : 2 - fraction * 2;
        else
            raw = fraction;
    } else if (duration <= 0) {
        // Reached only by an endless animation with a negative or NaN duration, since a finite one
        // has an active interval of 0 and has already ended. It also keeps the division below from
        // a zero duration.
        raw = 1;
    } else {
        double cycle = duration * (m_autoreverses ? 2 : 1);
        double local = std::fmod(timeSinceBegin, cycle);
        // Mirrors the way back: with a duration of 1, local time 1.3 reads as 0.7. Easing comes
        // after this, so the return retraces the same curve.
        if (m_autoreverses && local > duration)
            local = cycle - local;
        raw = local / duration;
    }
    return m_timingFunction ? m_timingFunction->evaluate(raw) : raw;
}

AnimationValue BasicAnimation::valueAt(double progress, const AnimationValue& beneath) const
{
    using namespace animation_values;
    AnimationValue from = m_fromValue;
    AnimationValue to = m_toValue;
    bool hasFrom = !isNone(from), hasTo = !isNone(to), hasBy = !isNone(m_byValue);
    // With one end given, by supplies the other; with both given, by is ignored.
    if (hasFrom && !hasTo)
        to = hasBy ? add(from, m_byValue) : beneath;
    else if (!hasFrom && hasTo)
        from = hasBy ? subtract(to, m_byValue) : beneath;
    else if (!hasFrom && !hasTo) {
        if (!hasBy)
            return beneath;
        // Additive by-only runs from nothing to by; the caller adds it to what lies beneath.
        if (isAdditive())
            return interpolate(subtract(m_byValue, m_byValue), m_byValue, progress);
        from = beneath;
        to = add(beneath, m_byValue);
    }
    return interpolate(from, to, progress);
}

AnimationValue KeyframeAnimation::valueAt(double progress, const AnimationValue& beneath) const
{
    size_t count = m_values.size();
    if (count == 0)
        return beneath;
    if (count == 1)
        return m_values.front();
    std::vector<double> times;
    if (m_keyTimes.size() == count) {
        double floor = 0;
        // The running maximum keeps the times in ascending order: 0, 0.6, 0.4, 1 becomes 0, 0.6,
        // 0.6, 1. NaN takes the time before it.
        for (double time : m_keyTimes) {
            double t = std::isnan(time) ? floor : std::clamp(time, 0.0, 1.0);
            floor = std::max(floor, t);
            times.push_back(floor);
        }
    } else {
        // Three values land at 0, 0.5 and 1. The single-value case has returned above, so the
        // divisor is at least 1.
        for (size_t i = 0; i < count; ++i)
            times.push_back(double(i) / double(count - 1));
    }
    if (progress < times.front())
        return m_values.front();
    // The last key time at or before the progress starts the segment.
    size_t segment = 0;
    for (size_t i = 0; i < count; ++i) {
        if (times[i] <= progress)
            segment = i;
    }
    if (segment + 1 >= count)
        return m_values.back();
    double span = times[segment + 1] - times[segment];
    if (!(span > 0))
        return m_values[segment + 1];
    double local = (progress - times[segment]) / span;
    // Eases within the segment only; segments past the end of the list stay linear.
    if (segment < m_timingFunctions.size())
        local = m_timingFunctions[segment].evaluate(local);
    return animation_values::interpolate(m_values[segment], m_values[segment + 1], local);
}

} // namespace pf
