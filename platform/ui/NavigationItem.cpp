/*
 * Stores what a bar shows and, after each setter, tells the bar that holds the item to lay out
 * again.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/NavigationBar.h"

namespace pf {

std::shared_ptr<NavigationItem> NavigationItem::create(const String& title)
{
    auto item = std::make_shared<NavigationItem>();
    item->m_title = title;
    return item;
}

void NavigationItem::changed()
{
    // The weak link is empty before a push, after a pop and once the bar is gone; a change is then
    // just stored.
    if (auto bar = m_bar.lock())
        bar->setNeedsLayout();
}

void NavigationItem::setTitle(const String& title)
{
    m_title = title;
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    m_leftItems = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    m_rightItems = std::move(items);
    changed();
}

} // namespace pf
