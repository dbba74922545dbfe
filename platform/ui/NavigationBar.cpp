/*
 * Turns the top navigation item into one flat row of toolbar items and paints the bar behind it.
 * Pushing, popping or editing an item only marks the bar for layout; layoutSubviews() then reads
 * the top item afresh and hands over the whole row, so no copy of the item's state has to be kept
 * in step. Setting the position or a background image marks the bar for display instead, and
 * drawRect() looks the image up at drawing time. The toolbar, the title label and the item that
 * wraps the title are made once and used again by each layout.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"

#include <cmath>

namespace pf {

namespace {

    // The item row draws nothing: the bar's own background shows through.
    class NavigationItemRow : public Toolbar {
    public:
        void drawRect(const Rect&) override { }
        String className() const override { return "NavigationItemRow"; }
    };

} // namespace

std::shared_ptr<NavigationBar> NavigationBar::create(const Rect& frame)
{
    return std::make_shared<NavigationBar>(frame);
}

NavigationBar::NavigationBar(const Rect& frame)
    : View(frame)
    , m_row(std::make_shared<NavigationItemRow>())
    , m_titleLabel(Label::create())
    , m_titleItem(std::make_shared<BarButtonItem>())
{
    m_row->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    m_titleLabel->setFont(Font::boldSystemFont(17));
    m_titleLabel->setTextAlignment(Label::Alignment::Center);
}

const std::shared_ptr<Toolbar>& NavigationBar::itemRow()
{
    // Added on first need: a view cannot be a superview while it is still being made.
    if (m_row->superview().get() != this)
        insertSubviewAt(m_row, 0);
    return m_row;
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const
{
    return m_items.empty() ? nullptr : m_items.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const
{
    return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2];
}

void NavigationBar::pushNavigationItem(const std::shared_ptr<NavigationItem>& item, bool)
{
    if (!item)
        return;
    // The item gets a weak link back, so its setters can ask for layout without an ownership
    // cycle. shared_from_this() needs a bar that a shared_ptr already owns, as create() gives.
    item->m_bar = std::static_pointer_cast<NavigationBar>(shared_from_this());
    m_items.push_back(item);
    setNeedsLayout();
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool)
{
    if (m_items.size() < 2)
        return nullptr;
    auto popped = m_items.back();
    m_items.pop_back();
    // Cut the link, so later changes to the popped item no longer lay this bar out.
    popped->m_bar.reset();
    setNeedsLayout();
    return popped;
}

void NavigationBar::setBarPosition(BarPosition position)
{
    m_position = position;
    setNeedsDisplay();
}

void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image, BarPosition position, BarMetrics metrics)
{
    storeLook(m_backgroundImages, std::pair { position, metrics }, std::move(image));
    setNeedsDisplay();
}

std::shared_ptr<Image> NavigationBar::backgroundImageForBarPosition(BarPosition position, BarMetrics metrics) const
{
    return findLook(m_backgroundImages, std::pair { position, metrics });
}

Size NavigationBar::sizeThatFits(Size size)
{
    return { size.width, defaultHeight };
}

void NavigationBar::layoutSubviews()
{
    itemRow()->setFrame(bounds());
    std::vector<std::shared_ptr<BarButtonItem>> row;
    auto top = topItem();
    if (top) {
        row = top->leftBarButtonItems();
        // With a title the row is left items, space, title, space, right items; without one, a
        // single space still pushes the right items to the far edge.
        auto flexible = BarButtonItem::createWithSystemItem(BarButtonSystemItem::FlexibleSpace);
        row.push_back(flexible);
        std::shared_ptr<View> title = top->titleView();
        if (!title && !top->title().isEmpty()) {
            m_titleLabel->setText(top->title());
            m_titleLabel->sizeToFit();
            title = m_titleLabel;
        }
        if (title) {
            m_titleItem->setCustomView(title);
            row.push_back(m_titleItem);
            row.push_back(flexible);
        }
        // Both calls return a reference to the same vector, which is what makes this iterator pair
        // valid.
        row.insert(row.end(), top->rightBarButtonItems().begin(), top->rightBarButtonItems().end());
    }
    m_row->setItems(std::move(row), false);
}

void NavigationBar::drawRect(const Rect& rect)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    auto image = backgroundImageForBarPosition(m_position, barMetrics());
    if (!image)
        image = backgroundImageForBarPosition(BarPosition::Any, barMetrics());
    if (image) {
        image->drawInRect(bounds());
        return;
    }
    context->setFillColor(Color::rgb(0.97, 0.97, 0.97));
    context->fillRect(rect);
    context->setFillColor(Color::grey(0.7));
    // A one-point line along the bottom edge: y is 43 for bounds 44 high from 0.
    context->fillRect(Rect(bounds().origin.x, bounds().maxY() - 1, bounds().size.width, 1));
}

} // namespace pf
