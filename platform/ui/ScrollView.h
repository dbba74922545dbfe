#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace pf {

class ScrollView;
class Touch;

namespace dispatch {
    class RunLoopTimer;
}

// What a scroll view tells about its scrolling. Every operation is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // The delegate may move *targetContentOffset; the settle runs towards what it leaves there.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point* /*targetContentOffset*/) { }
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

// A view whose bounds origin is the scroll offset over a content of its own size, with the insets the content may
// scroll into, the scroll-indicator flags and the state of a drag or a settle. Main thread only.
//
// Touches on the content (the scroll view's subviews, or the scroll view itself) go through the scroll view first
// (the window routes them, see Window::sendEvent). With delaysContentTouches the content sees a touch only once it
// has been held for contentTouchDelay, or at its end when it ends sooner; a finger that moves more than dragSlop
// points from where it went down starts a drag, which cancels the content's touches (unless the content has the
// touch already and touchesShouldCancelInContentView refuses). While dragging, the offset follows the finger on
// each axis that scrolls, past the edges only when the view bounces. At the release the delegate hears
// will-end-dragging with the release velocity (points per second of the offset) and the offset the settle would
// reach: the edge-clamped offset, carried on by a fast release. What it leaves there, clamped to the scrollable
// range of the insets as they stand after its return, is where the offset settles over settleDuration on the
// clock (decelerating, with did-end-decelerating once at the end). A target the delegate left alone is worked out
// again after its return, so insets it changed count. A touch that comes down stops a settle where it stands.
class ScrollView : public View {
public:
    static constexpr double contentTouchDelay = 0.15;
    static constexpr double dragSlop = 10;
    // Releases faster than this (points per second) carry the offset on.
    static constexpr double decelerationThreshold = 100;
    static constexpr double settleDuration = 0.5;
    static constexpr double scrollAnimationDuration = 0.3;

    static std::shared_ptr<ScrollView> create(const Rect& frame = {});
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Point contentOffset() { return bounds().origin; }
    // Announced to key-value observers of "contentOffset"; tells the delegate it scrolled.
    virtual void setContentOffset(Point);
    // Animated, the offset moves on the clock and the delegate hears did-end-scrolling-animation at the end; a
    // running settle or scrolling animation stops first.
    virtual void setContentOffsetAnimated(Point, bool animated);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size) { m_contentSize = size; }
    const EdgeInsets& contentInset() const { return m_contentInset; }
    virtual void setContentInset(const EdgeInsets& inset) { m_contentInset = inset; }
    const EdgeInsets& scrollIndicatorInsets() const { return m_scrollIndicatorInsets; }
    void setScrollIndicatorInsets(const EdgeInsets& inset) { m_scrollIndicatorInsets = inset; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    virtual void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool delays) { m_delaysContentTouches = delays; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    // Lets a bouncing view be dragged vertically when its content is too short to scroll.
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounces) { m_alwaysBounceVertical = bounces; }

    // The lowest and highest offsets a settle ends at: minus the leading insets, and the content's far edge plus its
    // inset (never below the lowest).
    Point minimumContentOffset() const;
    Point maximumContentOffset();

    // A finger is on the content (tracking), it has moved far enough to scroll (dragging), or the offset is settling
    // after the finger let go (decelerating).
    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return m_scrollDelegate.lock(); }
    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_scrollDelegate = std::move(delegate); }

    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    virtual void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalScrollIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    virtual void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }
    // Headless: the indicators are not drawn, so a flash is only counted.
    virtual void flashScrollIndicators() { m_indicatorFlashes += 1; }
    size_t scrollIndicatorFlashes() const { return m_indicatorFlashes; }

    // Whether a drag may take a touch away from content that has it already: yes, except from a control.
    virtual bool touchesShouldCancelInContentView(View*);

    // The window's side of touch routing: the touch that went down on this view's content, its moves (true once
    // it drags the view, when the window cancels the content's touches) and its end or cancellation. Only the first
    // of several fingers is tracked; the others come and go unseen.
    void trackingTouchBegan(Touch&);
    bool trackingTouchMoved(Touch&, bool contentHasTouch);
    void trackingTouchEnded(Touch&, bool cancelled);
    bool isTrackingTouch(const Touch& touch) const { return m_trackedTouch == &touch; }

    String className() const override { return "ScrollView"; }

protected:
    bool m_tracking { false };
    bool m_dragging { false };
    bool m_decelerating { false };

private:
    bool scrollsHorizontally();
    bool scrollsVertically();
    Point clampedOffset(Point);
    Point settleTarget(Point velocity);
    void endDragging(Point velocity);
    // Moves the offset to `target` over `duration` on the clock; `finished` runs after the last step.
    void moveOffset(Point target, double duration, void (ScrollView::*finished)());
    void stopMotion();
    void didFinishDecelerating();
    void didFinishScrollingAnimation();

    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_scrollIndicatorInsets;
    std::weak_ptr<ScrollViewDelegate> m_scrollDelegate;
    bool m_scrollEnabled { true };
    bool m_delaysContentTouches { true };
    bool m_bounces { true };
    bool m_alwaysBounceVertical { false };
    bool m_showsHorizontalScrollIndicator { true };
    bool m_showsVerticalScrollIndicator { true };
    size_t m_indicatorFlashes { 0 };

    // The tracked finger: where it went down (window space) over which offset, and its last two samples.
    const Touch* m_trackedTouch { nullptr };
    Point m_touchStart;
    Point m_offsetAtTouchStart;
    Point m_lastLocation;
    double m_lastTime { 0 };
    Point m_velocity;
    std::shared_ptr<dispatch::RunLoopTimer> m_motion;
};

} // namespace pf
