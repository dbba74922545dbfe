/*
 * Merges two item groups and a title view into one item list for the base toolbar, then adjusts
 * layout and drawing around it. Changes to the groups pass through _updateItems, as does a new
 * title view from release 5.0 on; before that the title is a plain subview. A layout pass tells
 * the views the mini state, runs the base layout, measures the room left between the resulting
 * item frames, fits the title into it and places the shadow last. Drawing chooses among four
 * stored images by m_bottom and mini().
 */
#include "framework/Views/GVToolbar.h"

#include "framework/Utilities/GVPlatform.h"
#include "framework/Views/View+GVToolbar.h"

#include <algorithm>
#include <cmath>

int32_t GVToolbarItemPadding = 10;
int32_t GVToolbarItemEdgePadding = 12;
int32_t GVToolbarItemEdgePaddingBorderedPad = 7;
int32_t GVToolbarItemEdgePaddingBorderedPhone = 6;

std::shared_ptr<GVToolbar> GVToolbar::create(const pf::Rect& frame)
{
    return std::make_shared<GVToolbar>(frame);
}

GVToolbar::GVToolbar(const pf::Rect& frame)
    : pf::Toolbar(frame)
{
}

void GVToolbar::setBottom(bool bottom)
{
    m_bottom = bottom;
    setNeedsLayout();
}

void GVToolbar::setLeftItems(GVBarButtonItems items)
{
    if (items == m_leftItems)
        return;
    m_leftItems = std::move(items);
    _updateItems();
}

void GVToolbar::setRightItems(GVBarButtonItems items)
{
    if (items == m_rightItems)
        return;
    m_rightItems = std::move(items);
    _updateItems();
}

void GVToolbar::setLeftItems(GVBarButtonItems left, GVBarButtonItems right)
{
    bool changed = false;
    if (!GVBarButtonItemsEqual(left, m_leftItems)) {
        m_leftItems = std::move(left);
        changed = true;
    }
    if (!GVBarButtonItemsEqual(right, m_rightItems)) {
        m_rightItems = std::move(right);
        changed = true;
    }
    if (changed)
        _updateItems();
}

void GVToolbar::setTitleView(std::shared_ptr<pf::View> view)
{
    if (view == m_titleView)
        return;
    // Here the title is a direct subview, so the item list stays as it is and layoutSubviews gives
    // the title its frame.
    if (!isRel0500OrLater()) {
        if (m_titleView)
            m_titleView->removeFromSuperview();
        m_titleView = std::move(view);
        if (m_titleView)
            addSubview(m_titleView);
        setNeedsLayout();
        return;
    }
    m_titleView = std::move(view);
    // The old item still wraps the previous view, and _updateItems makes a new one only when this
    // is null; without the reset the list would keep the old title.
    m_titleViewBarButtonItem.reset();
    _updateItems();
}

void GVToolbar::_updateItems()
{
    std::vector<std::shared_ptr<pf::BarButtonItem>> list;
    // Copied, because the group is const and may be shared with callers; the spaces and the title
    // go into the copy only.
    if (m_leftItems)
        list = *m_leftItems;
    auto flexible = pf::BarButtonItem::createWithSystemItem(pf::BarButtonSystemItem::FlexibleSpace);
    // One space object serves on both sides of the title. Two left items, a title and one right
    // item give six entries; without a title there is one space and four entries.
    list.push_back(flexible);
    if (isRel0500OrLater() && m_titleView) {
        if (!m_titleViewBarButtonItem)
            m_titleViewBarButtonItem = pf::BarButtonItem::createWithCustomView(m_titleView);
        list.push_back(m_titleViewBarButtonItem);
        list.push_back(flexible);
    }
    if (m_rightItems)
        list.insert(list.end(), m_rightItems->begin(), m_rightItems->end());
    setItems(std::move(list), false);
}

void GVToolbar::setShadowImage(std::shared_ptr<pf::Image> image)
{
    if (image == m_shadowImage)
        return;
    m_shadowImage = std::move(image);
    if (m_shadowImage) {
        if (m_shadow)
            m_shadow->setImage(m_shadowImage);
        else {
            // The image view is made for the first image and reused for later ones, until a null
            // image removes it.
            m_shadow = std::make_shared<pf::ImageView>(m_shadowImage);
            m_shadow->setContentMode(pf::ViewContentMode::ScaleToFill);
            m_shadow->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth);
            addSubview(m_shadow);
            layoutShadow();
            // The shadow lies outside the bar's bounds, so clipping would hide it.
            setClipsToBounds(false);
        }
    } else {
        setClipsToBounds(true);
        if (m_shadow) {
            m_shadow->removeFromSuperview();
            m_shadow.reset();
        }
    }
    // A reused image view still has the old image's height; the next layout pass calls
    // layoutShadow, which corrects it.
    setNeedsLayout();
}

void GVToolbar::setBackgroundImage(
    std::shared_ptr<pf::Image> image, pf::ToolbarPosition position, pf::BarMetrics metrics)
{
    bool bottomPosition = position == pf::ToolbarPosition::Bottom;
    if (metrics != pf::BarMetrics::Default)
        (bottomPosition ? m_miniBackgroundImageBottom : m_miniBackgroundImage) = std::move(image);
    else
        (bottomPosition ? m_backgroundImageBottom : m_backgroundImage) = std::move(image);
    setNeedsDisplay();
}

// There is no fallback from one slot to another: a mini bar without a mini image gets null, and
// drawRect then treats the bar as having no image.
std::shared_ptr<pf::Image> GVToolbar::backgroundImageForToolbarPosition(
    pf::ToolbarPosition position, pf::BarMetrics metrics) const
{
    bool bottomPosition = position == pf::ToolbarPosition::Bottom;
    if (metrics != pf::BarMetrics::Default)
        return bottomPosition ? m_miniBackgroundImageBottom : m_miniBackgroundImage;
    return bottomPosition ? m_backgroundImageBottom : m_backgroundImage;
}

void GVToolbar::setBackgroundImage(std::shared_ptr<pf::Image> image)
{
    m_backgroundImage = std::move(image);
}

void GVToolbar::setMiniBackgroundImage(std::shared_ptr<pf::Image> image)
{
    m_miniBackgroundImage = std::move(image);
}

void GVToolbar::setBackgroundImageBottom(std::shared_ptr<pf::Image> image)
{
    m_backgroundImageBottom = std::move(image);
}

void GVToolbar::setMiniBackgroundImageBottom(std::shared_ptr<pf::Image> image)
{
    m_miniBackgroundImageBottom = std::move(image);
}

bool GVToolbar::mini() const
{
    return !isPortrait() && !isPad();
}

std::vector<std::shared_ptr<pf::View>> GVToolbar::_toolbarItemSubviews() const
{
    std::vector<std::shared_ptr<pf::View>> views;
    for (const auto& view : subviews()) {
        // The title is left out because it would otherwise use up the very area being measured for
        // it; the shadow is no item.
        if (view != m_shadow && view != m_titleView)
            views.push_back(view);
    }
    return views;
}

pf::Rect GVToolbar::_centerFrame()
{
    pf::Rect area = bounds();
    // Taken before the area shrinks, so each view is sorted by the bar's real centre. With bounds
    // 320 wide, a view from 0 to 60 and one starting at 270, the area becomes 60 to 270; the phone
    // inset of 6 then gives x 66 and width 198.
    double middle = area.midX();
    for (const auto& view : _toolbarItemSubviews()) {
        pf::Rect frame = view->frame();
        // Makes the order of the views irrelevant: one lying further out than the area already cut
        // no longer meets it and cannot widen it again.
        if (!frame.intersects(area))
            continue;
        if (frame.maxX() < middle) {
            double moved = frame.maxX() - area.origin.x;
            area.origin.x = frame.maxX();
            // A view that reaches or crosses the middle falls into the other branch, and the area
            // ends at its left edge.
            area.size.width -= moved;
        } else
            area.size.width = frame.minX() - area.origin.x;
    }
    // Fixed spaces have no view for the loop above to find, so their widths are taken off here.
    for (const auto& item : items()) {
        if (!item->customView() && !item->target() && item->width() > 0)
            area.size.width -= item->width();
    }
    double inset = isPad() ? GVToolbarItemEdgePaddingBorderedPad : GVToolbarItemEdgePaddingBorderedPhone;
    // The limit is 12 on a phone and 14 on a tablet with the initial paddings; exactly that much
    // gives an empty but not null rectangle.
    if (area.size.width < 2 * inset)
        return pf::Rect::null();
    return pf::Rect(area.origin.x + inset, area.origin.y, area.size.width - 2 * inset, area.size.height);
}

void GVToolbar::_updateControlMiniState()
{
    if (isPad())
        return;
    bool isMini = mini();
    // A title hosted by an item need not be a direct subview, so it is told by itself. Before
    // release 5.0 it is also in the list below and hears the state twice, so handlers must bear a
    // repeated call.
    if (m_titleView)
        View_GVToolbar::GVToolbarUpdateForMiniBarState(*m_titleView, isMini);
    // A handler may change the subviews; go through the ones there were.
    auto views = subviews();
    for (const auto& view : views)
        View_GVToolbar::GVToolbarUpdateForMiniBarState(*view, isMini);
}

void GVToolbar::layoutSubviews()
{
    // Comes before the base layout, since a handler may change its view's size.
    _updateControlMiniState();
    pf::Toolbar::layoutSubviews();
    if (m_titleView) {
        // Restores the natural size on each pass; measured from a width cut earlier, the title
        // could not grow back when room returns.
        m_titleView->sizeToFit();
        pf::Rect titleFrame = m_titleView->frame();
        // Reads the item frames, so it has to follow the base layout above.
        pf::Rect area = _centerFrame();
        bool modern = isRel0500OrLater();
        if (!modern)
            bringSubviewToFront(m_titleView.get());
        if (area.isNull()) {
            if (modern && m_titleViewBarButtonItem) {
                // Too little room: the item gives up the view and its width. A width left on an
                // item with neither view nor target would count as a fixed space in _centerFrame
                // at the next pass.
                m_titleViewBarButtonItem->setCustomView(nullptr);
                m_titleViewBarButtonItem->setWidth(0);
                pf::Toolbar::layoutSubviews();
            }
        } else {
            // With 198 available, a title 240 wide is cut to 198 and one 90 wide keeps 90.
            double width = std::min(area.size.width, titleFrame.size.width);
            if (modern) {
                if (m_titleViewBarButtonItem) {
                    // Puts the view back after a pass that had no room for it.
                    if (m_titleViewBarButtonItem->customView() != m_titleView)
                        m_titleViewBarButtonItem->setCustomView(m_titleView);
                    m_titleViewBarButtonItem->setWidth(width);
                    // The first base pass used the item's previous width, so the items are placed
                    // once more.
                    pf::Toolbar::layoutSubviews();
                }
            } else {
                pf::Rect barBounds = bounds();
                // Centred on the whole bar, but never left of the title area: 90 wide in a bar of
                // 320 gives x 115, or 156 when the area starts at 156.
                double x = std::max(area.origin.x, std::round((barBounds.size.width - width) / 2));
                double y = std::round((barBounds.size.height - titleFrame.size.height) / 2);
                m_titleView->setFrame(pf::Rect(x, y, width, titleFrame.size.height));
            }
        }
    }
    layoutShadow();
}

void GVToolbar::layoutShadow()
{
    if (!m_shadow)
        return;
    // With a shadow 3 high on a bar 44 high, y is -3 for a bottom bar and 44 otherwise.
    pf::Rect barFrame = frame();
    double height = m_shadowImage ? m_shadowImage->size().height : 0;
    // The bar's own space: its top is 0 and its bottom its height.
    double y = m_bottom ? -height : barFrame.size.height;
    m_shadow->setFrame(pf::Rect(0, y, barFrame.size.width, height));
}

void GVToolbar::drawRect(const pf::Rect& rect)
{
    auto image = backgroundImageForToolbarPosition(m_bottom ? pf::ToolbarPosition::Bottom : pf::ToolbarPosition::Any,
        mini() ? pf::BarMetrics::Compact : pf::BarMetrics::Default);
    if (!image) {
        // Without an image, a translucent bar draws nothing here unless its style is
        // BlackTranslucent; the remaining cases use the base drawing.
        if (isTranslucent() && barStyle() != pf::BarStyle::BlackTranslucent)
            return;
        pf::Toolbar::drawRect(rect);
        return;
    }
    pf::Rect target = rect;
    pf::Size size = image->size();
    if (target.size.height != size.height) {
        // Bottom edges stay aligned and the excess goes upwards: an image 49 high in a rectangle
        // from 0 to 44 is drawn from -5 to 44.
        if (m_bottom) {
            target.origin.y = target.maxY() - size.height;
            target.size.height = size.height;
        } else if (mini()) {
            // The lower edge stays put here too, with 2 points of extra height: an image 44 high
            // in a rectangle from 0 to 32 is drawn from -14 to 32. A bar that is neither bottom
            // nor mini stretches the image to the rectangle's height.
            target.origin.y -= size.height - target.size.height + 2;
            target.size.height = size.height + 2;
        }
    }
    // A wider image keeps its width and runs past the right edge; a narrower one is stretched.
    if (size.width > target.size.width)
        target.size.width = size.width;
    image->drawInRect(target, pf::BlendMode::Normal, 1);
}
