/*
 * Follows the centre of the fingers in window space and turns its path into a translation, a
 * velocity and gesture states. The translation is the current centre minus a start centre plus a
 * carried offset; whenever fingers join or leave, rebase() moves the start and folds the distance
 * so far into the offset. Conversion to a view's space happens only when a caller asks or sets a
 * translation.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

    // A vector in the window as seen in a view's bounds space.
    Point vectorInView(Point vector, const GestureRecognizer& recognizer, View* view)
    {
        auto own = recognizer.view();
        auto window = own ? own->window() : nullptr;
        if (!view || !window || view == window.get())
            return vector;
        // Converting both ends and subtracting cancels the view's position and keeps its scale and
        // rotation. For an unscaled view at (100, 50), the vector (10, 0) maps to (-90, -50) minus
        // (-100, -50), again (10, 0).
        Point origin = view->convertPointFromView({ 0, 0 }, window.get());
        Point end = view->convertPointFromView(vector, window.get());
        return { end.x - origin.x, end.y - origin.y };
    }

} // namespace

Point PanGestureRecognizer::centroid(const TouchSet& leavingOut) const
{
    Point sum;
    size_t count = 0;
    for (const auto& touch : touches()) {
        if (std::find(leavingOut.begin(), leavingOut.end(), touch) != leavingOut.end())
            continue;
        Point point = touch->locationInView(nullptr);
        sum.x += point.x;
        sum.y += point.y;
        ++count;
    }
    if (!count)
        return locationInView(nullptr);
    return { sum.x / double(count), sum.y / double(count) };
}

Point PanGestureRecognizer::translationInWindow() const
{
    // Once the touches are gone, the last recorded centre stands in, so the translation can still
    // be read.
    Point now = touches().empty() ? m_last : centroid();
    return { now.x - m_start.x + m_offset.x, now.y - m_start.y + m_offset.y };
}

void PanGestureRecognizer::rebase(Point translation, Point newCentre)
{
    m_start = newCentre;
    m_offset = translation;
    m_last = newCentre;
}

Point PanGestureRecognizer::translationInView(View* view) const
{
    return vectorInView(translationInWindow(), *this, view);
}

void PanGestureRecognizer::setTranslation(Point translation, View* view)
{
    // The inverse of vectorInView, by linearity: map the unit axes and solve.
    Point unitX = vectorInView({ 1, 0 }, *this, view);
    Point unitY = vectorInView({ 0, 1 }, *this, view);
    double determinant = unitX.x * unitY.y - unitY.x * unitX.y;
    Point inWindow = translation;
    // A view scaled by 2 gives unit vectors of 0.5 and a determinant of 0.25, so 10 points in the
    // view become 20 in the window. A collapsed axis has no inverse; the translation is then taken
    // as window points.
    if (std::fabs(determinant) > 1e-12) {
        inWindow = { (translation.x * unitY.y - unitY.x * translation.y) / determinant,
            (unitX.x * translation.y - translation.x * unitX.y) / determinant };
    }
    Point now = touches().empty() ? m_last : centroid();
    rebase(inWindow, now);
}

Point PanGestureRecognizer::velocityInView(View* view) const
{
    return vectorInView(m_velocity, *this, view);
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    bool first = numberOfTouches() == touches.size();
    if (state() == GestureRecognizerState::Possible && numberOfTouches() > m_maximumTouches) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    if (first) {
        rebase({ 0, 0 }, centroid());
        m_lastTime = event.timestamp();
        m_velocity = {};
        return;
    }
    // Measure without the new fingers, then restart from the centre with them. After a move from x
    // 90 to 100, a finger landing at 200 puts the centre at 150, and the translation stays 10.
    Point before = centroid(touches);
    Point translation { before.x - m_start.x + m_offset.x, before.y - m_start.y + m_offset.y };
    rebase(translation, centroid());
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    Point now = centroid();
    double elapsed = event.timestamp() - m_lastTime;
    // Events with the same timestamp keep the earlier velocity, which avoids a division by zero.
    if (elapsed > 0)
        m_velocity = { (now.x - m_last.x) / elapsed, (now.y - m_last.y) / elapsed };
    m_last = now;
    m_lastTime = event.timestamp();
    if (state() == GestureRecognizerState::Possible) {
        Point moved = translationInWindow();
        // The comparison is strict: a move of (6, 8) is exactly 10 and does not begin, while (8,
        // 8) does.
        if (numberOfTouches() >= m_minimumTouches && std::hypot(moved.x, moved.y) > hysteresis)
            setState(GestureRecognizerState::Began);
        return;
    }
    setState(GestureRecognizerState::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    bool going = state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed;
    // The ending touches are still counted here; the min keeps the unsigned subtraction from
    // wrapping.
    size_t left = numberOfTouches() - std::min(numberOfTouches(), touches.size());
    if (left == 0) {
        m_last = centroid();
        setState(going ? GestureRecognizerState::Ended : GestureRecognizerState::Failed);
        return;
    }
    if (going && left < m_minimumTouches) {
        m_last = centroid();
        setState(GestureRecognizerState::Ended);
        return;
    }
    // Read this before rebase() overwrites the start and offset it is computed from.
    Point translation = translationInWindow();
    rebase(translation, centroid(touches));
    m_lastTime = event.timestamp();
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    bool going = state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed;
    setState(going ? GestureRecognizerState::Cancelled : GestureRecognizerState::Failed);
}

void PanGestureRecognizer::reset()
{
    m_start = m_offset = m_last = m_velocity = {};
    m_lastTime = 0;
}

} // namespace pf
