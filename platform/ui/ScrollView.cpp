/*
 * Scrolls by moving the origin of the view's bounds, directly, under a finger or on a timer. A
 * tracked touch becomes a drag once it passes the slop; lifting it hands a velocity to
 * endDragging, which picks a resting offset within the content's limits and starts a settle.
 * Settles and animated offsets share one timer, m_motion, so a new motion replaces the old. The
 * delegate is called in the middle of these steps, so the touch methods first take a reference
 * that keeps the view alive.
 */
#include "platform/ui/ScrollView.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/Control.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

    constexpr double motionStep = 1.0 / 60;
    // A finger that rested this long before lifting lets go without speed.
    constexpr double releaseRest = 0.05;

    double clampBetween(double value, double low, double high)
    {
        return std::min(std::max(value, low), high);
    }

} // namespace

std::shared_ptr<ScrollView> ScrollView::create(const Rect& frame)
{
    return std::make_shared<ScrollView>(frame);
}

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
}

ScrollView::~ScrollView()
{
    // Takes the timer off at once instead of leaving it to find the view gone at its next tick.
    if (m_motion)
        m_motion->invalidate();
}

void ScrollView::setContentOffset(Point offset)
{
    // Announced for observers of "contentOffset" (a header that follows a list's pull-down).
    bool observed = isObserved(*this, "contentOffset");
    // Whether anyone observes is read once, so the will and did calls stay paired even if an
    // observer comes or goes during the change.
    if (observed)
        willChangeValueForKey(*this, "contentOffset");
    Rect bounds = this->bounds();
    bounds.origin = offset;
    setBounds(bounds);
    setNeedsLayout();
    if (observed)
        didChangeValueForKey(*this, "contentOffset");
    if (auto delegate = scrollDelegate())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffsetAnimated(Point offset, bool animated)
{
    stopMotion();
    // An animated request for the current offset is set directly, so no end-of-animation call
    // follows it.
    if (!animated || offset == contentOffset()) {
        setContentOffset(offset);
        return;
    }
    moveOffset(offset, scrollAnimationDuration, &ScrollView::didFinishScrollingAnimation);
}

Point ScrollView::minimumContentOffset() const
{
    // Insets widen the range: a top inset of 60 lets the offset go up to -60.
    return { -m_contentInset.left, -m_contentInset.top };
}

Point ScrollView::maximumContentOffset()
{
    Point low = minimumContentOffset();
    Size size = bounds().size;
    // Content 1000 high in a view of 480 without insets can scroll to 520. Content 100 high would
    // give -380, so the lower limit is used and the range is a single point.
    return { std::max(low.x, m_contentSize.width + m_contentInset.right - size.width),
        std::max(low.y, m_contentSize.height + m_contentInset.bottom - size.height) };
}

bool ScrollView::scrollsHorizontally()
{
    // Insets count as content, and content that fills the view exactly does not scroll.
    return m_contentSize.width + m_contentInset.left + m_contentInset.right > bounds().size.width;
}

bool ScrollView::scrollsVertically()
{
    return (m_bounces && m_alwaysBounceVertical)
        || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > bounds().size.height;
}

Point ScrollView::clampedOffset(Point offset)
{
    Point low = minimumContentOffset();
    Point high = maximumContentOffset();
    return { clampBetween(offset.x, low.x, high.x), clampBetween(offset.y, low.y, high.y) };
}

bool ScrollView::touchesShouldCancelInContentView(View* view)
{
    // A control keeps its touch; for any other view, or null, scrolling may take it over.
    return !dynamic_cast<Control*>(view);
}

void ScrollView::trackingTouchBegan(Touch& touch)
{
    // One touch is followed at a time; further fingers are ignored until it is let go.
    if (m_trackedTouch)
        return;
    auto keep = shared_from_this();
    // Read first, because stopMotion clears the flag.
    bool wasDecelerating = m_decelerating;
    stopMotion();
    // A settle the finger stops still ends as one, so will-begin and did-end come in pairs.
    if (wasDecelerating) {
        if (auto delegate = scrollDelegate())
            delegate->scrollViewDidEndDecelerating(*this);
    }
    m_trackedTouch = &touch;
    m_tracking = true;
    // Measured outside this view's own space, which shifts with the very offset the finger is
    // changing.
    m_touchStart = touch.locationInView(nullptr);
    m_offsetAtTouchStart = contentOffset();
    m_lastLocation = m_touchStart;
    m_lastTime = touch.timestamp();
    m_velocity = {};
}

// Answers true only for a move that scrolled. The velocity is updated before a drag starts too, so
// a short flick has a speed when it is released.
bool ScrollView::trackingTouchMoved(Touch& touch, bool contentHasTouch)
{
    if (!isTrackingTouch(touch))
        return false;
    auto keep = shared_from_this();
    Point location = touch.locationInView(nullptr);
    double elapsed = touch.timestamp() - m_lastTime;
    // Moves with equal timestamps keep the last velocity, which avoids a division by zero.
    if (elapsed > 0)
        m_velocity = { (location.x - m_lastLocation.x) / elapsed, (location.y - m_lastLocation.y) / elapsed };
    m_lastLocation = location;
    m_lastTime = touch.timestamp();

    bool horizontal = scrollsHorizontally();
    bool vertical = scrollsVertically();
    // An axis that cannot scroll adds no distance, so a sideways move over a purely vertical list
    // never passes the slop.
    double dx = horizontal ? location.x - m_touchStart.x : 0;
    double dy = vertical ? location.y - m_touchStart.y : 0;
    if (!m_dragging) {
        // Scrolling switched off while the finger is down (a view that took the touch for itself) starts no drag.
        if (!isScrollEnabled() || std::hypot(dx, dy) <= dragSlop)
            return false;
        if (contentHasTouch && !touchesShouldCancelInContentView(touch.view().get())) {
            // The content keeps this touch; the view lets go of it for good.
            m_trackedTouch = nullptr;
            m_tracking = false;
            return false;
        }
        m_dragging = true;
        if (auto delegate = scrollDelegate())
            delegate->scrollViewWillBeginDragging(*this);
    }
    // Counted from where the touch began, not step by step: from offset 100, a finger 30 points
    // further down gives 70. The first drag step therefore includes the slop distance.
    Point offset = { m_offsetAtTouchStart.x - dx, m_offsetAtTouchStart.y - dy };
    // With bouncing the offset may pass the limits during the drag; endDragging brings it back.
    setContentOffset(m_bounces ? offset : clampedOffset(offset));
    return true;
}

void ScrollView::trackingTouchEnded(Touch& touch, bool cancelled)
{
    if (!isTrackingTouch(touch))
        return;
    auto keep = shared_from_this();
    // Tracking ends even if no drag began, in which case there is nothing to settle.
    m_trackedTouch = nullptr;
    m_tracking = false;
    if (!m_dragging)
        return;
    Point velocity;
    // A cancelled touch or a rested finger gets zero velocity but still goes through endDragging,
    // so an offset beyond the limits returns.
    if (!cancelled && touch.timestamp() - m_lastTime <= releaseRest) {
        // The offset moves against the finger.
        velocity = { scrollsHorizontally() ? 0 - m_velocity.x : 0, scrollsVertically() ? 0 - m_velocity.y : 0 };
    }
    endDragging(velocity);
}

Point ScrollView::settleTarget(Point velocity)
{
    Point offset = contentOffset();
    // An even slowdown from the release speed to rest over the settle covers half of speed × time.
    if (std::hypot(velocity.x, velocity.y) > decelerationThreshold) {
        // Matches the ease-out in moveOffset, whose starting speed is twice the distance over the
        // duration. If the settle took 0.4 s, 1000 points a second would add 200 points, and 2 ×
        // 200 / 0.4 is 1000 again, so the content goes on at the finger's speed unless the limits
        // cut it short.
        offset.x += velocity.x * settleDuration / 2;
        offset.y += velocity.y * settleDuration / 2;
    }
    return clampedOffset(offset);
}

void ScrollView::endDragging(Point velocity)
{
    Point proposed = settleTarget(velocity);
    Point target = proposed;
    if (auto delegate = scrollDelegate())
        delegate->scrollViewWillEndDragging(*this, velocity, &target);
    // The delegate may have changed the insets; an untouched target follows them.
    target = target == proposed ? settleTarget(velocity) : clampedOffset(target);
    m_dragging = false;
    // When the content already rests at its target, no timer starts and no decelerating calls are
    // made.
    bool willDecelerate = target != contentOffset();
    if (auto delegate = scrollDelegate())
        delegate->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate)
        return;
    moveOffset(target, settleDuration, &ScrollView::didFinishDecelerating);
    // Marks the motion as a settle. An animated offset leaves this false, so a touch that stops
    // one reports no end of deceleration.
    m_decelerating = true;
    if (auto delegate = scrollDelegate())
        delegate->scrollViewWillBeginDecelerating(*this);
}

void ScrollView::moveOffset(Point target, double duration, void (ScrollView::*finished)())
{
    if (m_motion)
        m_motion->invalidate();
    Point start = contentOffset();
    double startTime = Clock::monotonic();
    // Held weakly, so a running motion does not keep the view alive.
    std::weak_ptr<ScrollView> weakThis = std::static_pointer_cast<ScrollView>(shared_from_this());
    m_motion = dispatch::RunLoopTimer::scheduledTimer(
        motionStep, true, [weakThis, start, target, startTime, duration, finished](dispatch::RunLoopTimer& timer) {
            auto self = weakThis.lock();
            // A timer that was replaced or stopped must not move the offset again.
            if (!self || self->m_motion.get() != &timer) {
                timer.invalidate();
                return;
            }
            // Progress comes from the clock, not from counting ticks, so late ticks skip ahead
            // instead of stretching the motion.
            double t = std::min(1.0, (Clock::monotonic() - startTime) / duration);
            // The small tolerance accepts a time that rounding left just short of the end, and the
            // exact target is then set.
            if (t >= 1 - 1e-9) {
                timer.invalidate();
                self->m_motion = nullptr;
                self->setContentOffset(target);
                self->m_decelerating = false;
                ((*self).*finished)();
                return;
            }
            // Ease out: fastest at the start, at rest at the end.
            double eased = 1 - (1 - t) * (1 - t);
            // At half the time eased is 0.75, so a move from 0 to 100 stands at 75.
            self->setContentOffset({ start.x + (target.x - start.x) * eased, start.y + (target.y - start.y) * eased });
        });
}

// Ends a motion without telling the delegate; a caller that owes an end call makes it itself, as
// trackingTouchBegan does.
void ScrollView::stopMotion()
{
    if (m_motion) {
        m_motion->invalidate();
        m_motion = nullptr;
    }
    m_decelerating = false;
}

// Reached when a settle runs its full time, not when it is stopped early.
void ScrollView::didFinishDecelerating()
{
    if (auto delegate = scrollDelegate())
        delegate->scrollViewDidEndDecelerating(*this);
}

// Likewise only for an animation that reaches its target; one cut off by stopMotion ends silently.
void ScrollView::didFinishScrollingAnimation()
{
    if (auto delegate = scrollDelegate())
        delegate->scrollViewDidEndScrollingAnimation(*this);
}

} // namespace pf
