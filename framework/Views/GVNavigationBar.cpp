/*
 * Translates between item groups and the item lists of the top navigation item, holding no copy of
 * its own. Without a top item the getters give null and the setters do nothing, so a bar from the
 * bare constructor ignores items until one is pushed; create pushes one for that reason.
 */
#include "framework/Views/GVNavigationBar.h"

namespace {

GVBarButtonItems groupOf(const std::vector<std::shared_ptr<pf::BarButtonItem>>& items)
{
    return GVBarButtonItemsMake(items);
}

// A null group becomes an empty list, so setting null removes the buttons on that side.
std::vector<std::shared_ptr<pf::BarButtonItem>> itemsOf(const GVBarButtonItems& group)
{
    return group ? *group : std::vector<std::shared_ptr<pf::BarButtonItem>> {};
}

} // namespace

std::shared_ptr<GVNavigationBar> GVNavigationBar::create(const pf::Rect& frame)
{
    auto bar = std::make_shared<GVNavigationBar>(frame);
    // The item needs the bar's shared owner, which the constructor does not have yet.
    bar->pushNavigationItem(pf::NavigationItem::create(""), false);
    return bar;
}

GVNavigationBar::GVNavigationBar(const pf::Rect& frame)
    : pf::NavigationBar(frame)
{
}

GVBarButtonItems GVNavigationBar::leftItems() const
{
    auto top = topItem();
    return top ? groupOf(top->leftBarButtonItems()) : nullptr;
}

void GVNavigationBar::setLeftItems(GVBarButtonItems items)
{
    if (auto top = topItem())
        top->setLeftBarButtonItems(itemsOf(items));
}

std::shared_ptr<pf::View> GVNavigationBar::titleView() const
{
    auto top = topItem();
    return top ? top->titleView() : nullptr;
}

void GVNavigationBar::setTitleView(std::shared_ptr<pf::View> view)
{
    if (auto top = topItem())
        top->setTitleView(std::move(view));
}

GVBarButtonItems GVNavigationBar::rightItems() const
{
    auto top = topItem();
    return top ? groupOf(top->rightBarButtonItems()) : nullptr;
}

void GVNavigationBar::setRightItems(GVBarButtonItems items)
{
    if (auto top = topItem())
        top->setRightBarButtonItems(itemsOf(items));
}

// Both sides are replaced; a null for either one clears that side rather than leaving it alone.
void GVNavigationBar::setLeftItems(GVBarButtonItems left, GVBarButtonItems right)
{
    setLeftItems(std::move(left));
    setRightItems(std::move(right));
}

void GVNavigationBar::setBackgroundImage(
    std::shared_ptr<pf::Image> image, pf::ToolbarPosition position, pf::BarMetrics metrics)
{
    // The position is carried over by its number, so the two enumerations have to agree in their
    // values. The getter below casts the same way and so looks under the same key.
    pf::NavigationBar::setBackgroundImage(std::move(image), static_cast<pf::BarPosition>(position), metrics);
}

std::shared_ptr<pf::Image> GVNavigationBar::backgroundImageForToolbarPosition(
    pf::ToolbarPosition position, pf::BarMetrics metrics) const
{
    return backgroundImageForBarPosition(static_cast<pf::BarPosition>(position), metrics);
}
