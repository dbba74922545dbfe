#pragma once

#include "platform/ui/View.h"

namespace pf {

// A view whose bounds origin is the scroll offset over a content of its own size. As far as tables need it: the
// offset, the content size and the scroll-indicator flags (recorded; nothing draws them).
class ScrollView : public View {
public:
    using View::View;

    Point contentOffset() { return bounds().origin; }
    // Announced to key-value observers of "contentOffset".
    virtual void setContentOffset(Point);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size) { m_contentSize = size; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    virtual void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalScrollIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    virtual void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }

    String className() const override { return "ScrollView"; }

private:
    Size m_contentSize;
    bool m_showsHorizontalScrollIndicator { true };
    bool m_showsVerticalScrollIndicator { true };
};

} // namespace pf
