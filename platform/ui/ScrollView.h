#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace pf {

class ScrollView;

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
// scroll into, the scroll-indicator flags and the state of a drag or a settle.
class ScrollView : public View {
public:
    using View::View;

    Point contentOffset() { return bounds().origin; }
    // Announced to key-value observers of "contentOffset"; tells the delegate it scrolled.
    virtual void setContentOffset(Point);
    // Animated, the offset moves on the clock and the delegate hears did-end-scrolling-animation at the end.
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
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounces) { m_alwaysBounceVertical = bounces; }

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

    String className() const override { return "ScrollView"; }

protected:
    bool m_tracking { false };
    bool m_dragging { false };
    bool m_decelerating { false };

private:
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
};

} // namespace pf
