#pragma once

#include "framework/Views/GVQuickScroller.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>

// A table view that shows a quick scroller along its right edge once it holds at least
// quickScrollerMinimumDisplayRowCount rows (and is not editing, and its section index would not show); dragging
// on the scroller scrolls the content to the same fraction. Off until a minimum row count is set. Main thread only.
class GVTableView : public pf::TableView {
public:
    static constexpr int64_t never = INT64_MAX;

    // initWithFrame:style:.
    static std::shared_ptr<GVTableView> create(
        const pf::Rect& frame = {}, pf::TableViewStyle = pf::TableViewStyle::Plain);
    explicit GVTableView(const pf::Rect& frame = {}, pf::TableViewStyle = pf::TableViewStyle::Plain);
    // initWithCoder:, for a nib's builder.
    explicit GVTableView(const pf::NibCoder&);

    // Created on first call: resizing in height and in its left margin, its value changes sent to quickScroll.
    std::shared_ptr<GVQuickScroller> quickScroller();
    bool hasQuickScroller() const { return static_cast<bool>(m_quickScroller); }
    // The rows of all sections.
    int64_t totalRowCount() const;

    // A new value takes effect at the next reload or change of editing.
    int64_t quickScrollerMinimumDisplayRowCount() const { return m_quickScrollerMinimumDisplayRowCount; }
    void setQuickScrollerMinimumDisplayRowCount(int64_t count) { m_quickScrollerMinimumDisplayRowCount = count; }

    // The table's own, then the scroller is shown or taken away.
    void reloadData() override;
    void setEditing(bool editing, bool animated) override;
    // The table's own, then a scroller comes to the front.
    void setContentOffset(pf::Point) override;
    // The scroller, while it shows, takes the touches on it, and the table then hands them on without delay;
    // everything else is the table's own hit test, delaying content touches again.
    std::shared_ptr<pf::View> hitTest(pf::Point) override;
    // Keeps the scroller fixed on screen at the right edge, between the header and the footer.
    void layoutSubviews() override;
    // Scrolls the content to the scroller's value as a fraction of what can scroll.
    void quickScroll(GVQuickScroller&);

    pf::String className() const override { return "GVTableView"; }

private:
    void updateQuickScroller();
    bool showsQuickScroller() const;

    int64_t m_quickScrollerMinimumDisplayRowCount { never };
    std::shared_ptr<GVQuickScroller> m_quickScroller;
};
