/*
 * Each reload and each change of editing decides anew whether the quick scroller is attached to
 * the table. While attached, it is placed by layoutSubviews, which adds the content offset so that
 * the scroller stays put as the rows move. A drag on it travels as a value change through the
 * registered "quickScroll:" method to quickScroll, which turns the value into a content offset.
 * The scroller is created once, on first need, and kept when it is taken out of the table.
 */
#include "framework/Views/GVTableView.h"

#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/ClassRegistry.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr double quickScrollerWidth = 32;

void registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        // The superclass is looked up by name, so it is registered first unless it is already
        // there.
        if (!registry.classNamed("TableView"))
            pf::registerTableViewClass(registry);
        registry.registerClass<GVTableView>("GVTableView", "TableView", [](pf::ClassBuilder<GVTableView>& builder) {
            // The name must match the action given to addTarget in quickScroller. "v@:@" is the
            // Objective-C encoding of a method that returns nothing and takes one object; an
            // argument that is missing or not a quick scroller is ignored.
            builder.method("quickScroll:", "v@:@", [](GVTableView& table, const pf::Arguments& arguments) {
                if (auto scroller = arguments.empty() ? nullptr : arguments[0].objectAs<GVQuickScroller>())
                    table.quickScroll(*scroller);
                return pf::Value();
            });
        });
    });
}

double heightOf(const std::shared_ptr<pf::View>& view)
{
    return view ? view->frame().size.height : 0;
}

} // namespace

std::shared_ptr<GVTableView> GVTableView::create(const pf::Rect& frame, pf::TableViewStyle style)
{
    return std::make_shared<GVTableView>(frame, style);
}

GVTableView::GVTableView(const pf::Rect& frame, pf::TableViewStyle style)
    : pf::TableView(frame, style)
{
    registerClass();
}

GVTableView::GVTableView(const pf::NibCoder& coder)
    : pf::TableView(coder)
{
    registerClass();
}

std::shared_ptr<GVQuickScroller> GVTableView::quickScroller()
{
    if (!m_quickScroller) {
        m_quickScroller = GVQuickScroller::create();
        m_quickScroller->setAutoresizingMask(
            pf::ViewAutoresizingFlexibleLeftMargin | pf::ViewAutoresizingFlexibleHeight);
        // shared_from_this needs a table already owned by a shared_ptr, so this cannot run from
        // the constructors.
        m_quickScroller->addTarget(shared_from_this(), "quickScroll:", pf::ControlEventValueChanged);
    }
    return m_quickScroller;
}

int64_t GVTableView::totalRowCount() const
{
    int64_t total = 0;
    for (int64_t section = 0; section < numberOfSections(); ++section)
        total += numberOfRowsInSection(section);
    return total;
}

bool GVTableView::showsQuickScroller() const
{
    int64_t rows = totalRowCount();
    int64_t minimum = m_quickScrollerMinimumDisplayRowCount;
    // Both limits are inclusive: with a minimum of 100 and a section index limit of 500, the
    // scroller shows for 100 to 500 rows and not for 99 or 501.
    return minimum != never && rows >= minimum && !isEditing() && rows <= sectionIndexMinimumDisplayRowCount();
}

void GVTableView::updateQuickScroller()
{
    if (!showsQuickScroller()) {
        // The superview test limits the removal to a scroller that sits directly in this table.
        if (m_quickScroller && m_quickScroller->superview().get() == this)
            m_quickScroller->removeFromSuperview();
        return;
    }
    // The call creates the scroller if there is none yet. One that is newly added has no valid
    // frame until the layout requested here.
    if (auto scroller = quickScroller(); scroller->superview().get() != this) {
        addSubview(scroller);
        setNeedsLayout();
    }
}

void GVTableView::reloadData()
{
    // The table reloads first so that the rows are counted from the new data.
    pf::TableView::reloadData();
    updateQuickScroller();
}

void GVTableView::setEditing(bool editing, bool animated)
{
    // The base class goes first because showsQuickScroller asks isEditing, which must give the new
    // state.
    pf::TableView::setEditing(editing, animated);
    updateQuickScroller();
}

void GVTableView::setContentOffset(pf::Point offset)
{
    pf::TableView::setContentOffset(offset);
    if (m_quickScroller)
        bringSubviewToFront(m_quickScroller.get());
}

std::shared_ptr<pf::View> GVTableView::hitTest(pf::Point point)
{
    // A scroller taken out of the table (or hidden) must not claim the rows' right edge.
    if (m_quickScroller && m_quickScroller->superview().get() == this && !m_quickScroller->isHidden()) {
        auto hit = m_quickScroller->hitTest(m_quickScroller->convertPointFromView(point, this));
        // Only a hit on the scroller itself counts; a hit on one of its subviews falls through to
        // the table. Either way this method sets delaysContentTouches, so a value set elsewhere
        // lasts only until the next hit test.
        if (hit == m_quickScroller) {
            setDelaysContentTouches(false);
            return hit;
        }
    }
    setDelaysContentTouches(true);
    return pf::TableView::hitTest(point);
}

void GVTableView::layoutSubviews()
{
    pf::TableView::layoutSubviews();
    if (!m_quickScroller)
        return;
    double headerHeight = heightOf(tableHeaderView());
    double footerHeight = heightOf(tableFooterView());
    double top = contentInset().top;
    pf::Rect bounds = this->bounds();
    // With bounds of 320 x 480, a header of 40, a top inset of 20, a footer of 50 and an offset of
    // 100, the frame is x 288, y 160, height 370. On screen that is 160 - 100 = 60 from the top,
    // whatever the offset.
    m_quickScroller->setFrame(pf::Rect(bounds.size.width - quickScrollerWidth, headerHeight + top + contentOffset().y,
        quickScrollerWidth, bounds.size.height - (headerHeight + top) - footerHeight));
    bringSubviewToFront(m_quickScroller.get());
}

void GVTableView::quickScroll(GVQuickScroller& scroller)
{
    double value = scroller.value();
    double top = contentInset().top;
    double visible = bounds().size.height - top - heightOf(tableFooterView());
    // With 480 points of height, a top inset of 20 and a footer of 50, visible is 410; for content
    // of 2000 the value 0 gives -20 and 0.5 gives 1590 * 0.5 - 20 = 775.
    double y = (contentSize().height - visible) * value - top;
    // Content shorter than the table would give an offset above the top inset: the list stays at its top instead.
    setContentOffset({ contentOffset().x, std::fmax(y, -top) });
}
