/*
 * Shows a row of bar items, each through its custom view, a button made for it, or nothing but
 * empty room for a space. Setting items only drops the views of those that left; layoutSubviews
 * then creates missing views, refreshes the buttons from their items, shares spare width among the
 * flexible spaces and places everything from left to right. The map from item to view carries
 * views from one layout to the next and is keyed by plain pointers, so it must hold only items
 * that m_items keeps alive.
 */
#include "platform/ui/Toolbar.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

    // The states whose looks refreshItemButton copies from the item to its button.
    constexpr uint64_t itemButtonStates[]
        = { ControlStateNormal, ControlStateHighlighted, ControlStateDisabled, ControlStateSelected };
    constexpr double itemButtonHeight = 30;
    constexpr double itemButtonTitlePadding = 5;

    // The button a bar makes for a titled or system item: its taps become the item's action.
    class BarItemButton : public Button {
    public:
        explicit BarItemButton(const std::shared_ptr<BarButtonItem>& item)
            : m_item(item)
        {
        }
        // The selector and target are ignored: whatever the button is asked to send becomes the
        // item's own action. A tap after the item is gone does nothing.
        void sendAction(const String&, const ObjectRef&, const Event*) override
        {
            if (auto item = m_item.lock())
                item->sendAction();
        }
        String className() const override { return "BarItemButton"; }

    private:
        // Weak, so that a button does not keep its item alive.
        std::weak_ptr<BarButtonItem> m_item;
    };

    String systemItemTitle(BarButtonSystemItem item)
    {
        switch (item) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Add:
            return "+";
        default:
            return String();
        }
    }

} // namespace

std::shared_ptr<Toolbar> Toolbar::create(const Rect& frame)
{
    return std::make_shared<Toolbar>(frame);
}

Toolbar::Toolbar(const Rect& frame)
    : View(frame)
{
    // Items that need more room than the bar has run on past its right edge, where clipping cuts
    // them off.
    setClipsToBounds(true);
}

// Items present both before and after keep their view. The old items are still held by m_items
// while the pointers are compared, so a new item cannot share an address with one that left.
void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    std::map<const BarButtonItem*, std::shared_ptr<View>> kept;
    for (const auto& item : items) {
        auto found = m_itemViews.find(item.get());
        if (found != m_itemViews.end())
            kept.insert(*found);
    }
    for (const auto& [item, view] : m_itemViews) {
        // A custom view may have been moved to another parent in the meantime; then it is no
        // longer this bar's to remove.
        if (!kept.count(item) && view->superview().get() == this)
            view->removeFromSuperview();
    }
    m_itemViews = std::move(kept);
    m_items = std::move(items);
    setNeedsLayout();
    // Layout is asked for at once because item views are made there, and viewForItem finds none
    // for a new item until then.
    layoutIfNeeded();
}

// Null for an item not in the bar, and for spaces, which have no view.
std::shared_ptr<View> Toolbar::viewForItem(const BarButtonItem& item) const
{
    auto found = m_itemViews.find(&item);
    return found == m_itemViews.end() ? nullptr : found->second;
}

void Toolbar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    setNeedsDisplay();
}

void Toolbar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    setNeedsDisplay();
}

void Toolbar::setBackgroundImage(std::shared_ptr<Image> image, ToolbarPosition position, BarMetrics metrics)
{
    storeLook(m_backgroundImages, std::pair { position, metrics }, std::move(image));
    setNeedsDisplay();
}

std::shared_ptr<Image> Toolbar::backgroundImageForToolbarPosition(ToolbarPosition position, BarMetrics metrics) const
{
    return findLook(m_backgroundImages, std::pair { position, metrics });
}

Size Toolbar::sizeThatFits(Size size)
{
    return { size.width, defaultHeight };
}

// Runs on each layout for new and kept buttons alike, so changes to an item's title, enabled state
// or looks reach its button then.
void Toolbar::refreshItemButton(Button& button, const BarButtonItem& item)
{
    // A system item's fixed title takes precedence over the item's own.
    String title = item.systemItem() ? systemItemTitle(*item.systemItem()) : item.title();
    button.setTitle(title, ControlStateNormal);
    button.setEnabled(item.isEnabled());
    BarMetrics metrics = barMetrics();
    for (uint64_t state : itemButtonStates) {
        button.setBackgroundImage(item.backgroundImageForState(state, metrics), state);
        auto attributes = item.titleTextAttributesForState(state);
        // An absent attribute is passed on as no value, so a colour set for this state earlier
        // does not linger.
        button.setTitleColor(attributes ? attributes->textColor : std::nullopt, state);
        button.setTitleShadowColor(attributes ? attributes->textShadowColor : std::nullopt, state);
    }
    // The button takes its font and shadow offset without a state, so the normal state's
    // attributes supply them.
    if (auto normal = item.titleTextAttributesForState(ControlStateNormal)) {
        if (normal->font)
            button.setTitleFont(*normal->font);
        if (normal->textShadowOffset)
            button.titleLabel()->setShadowOffset(*normal->textShadowOffset);
    }
}

// A custom view takes precedence over everything else. Spaces and items with neither title nor
// system item get null, which layout treats as empty room.
std::shared_ptr<View> Toolbar::makeItemView(const BarButtonItem& item)
{
    if (item.customView())
        return item.customView();
    if (item.isSpace() || (item.title().isEmpty() && !item.systemItem()))
        return nullptr;
    // The item must already be owned by a shared pointer, or shared_from_this throws. The const
    // cast is needed because the button later calls the item's non-const action.
    auto owner = std::static_pointer_cast<BarButtonItem>(const_cast<BarButtonItem&>(item).shared_from_this());
    auto button = std::make_shared<BarItemButton>(owner);
    // The button is its own target: registering it makes a tap reach the sendAction override,
    // which forwards to the item.
    button->addTarget(button, "barItemTapped:", ControlEventTouchUpInside);
    return button;
}

// A positive width set on the item wins, whatever its view. Without a view, a negative width
// counts as 0. Otherwise a custom view keeps its frame's width, and a button whose content
// measures 31.2 gets 32 plus 5 on each side, so 42.
double Toolbar::itemWidth(const BarButtonItem& item, View* view)
{
    if (item.width() > 0 || !view)
        return std::max(0.0, item.width());
    if (item.customView())
        return view->frame().size.width;
    double width = std::ceil(view->sizeThatFits({ 0, 0 }).width);
    return width + 2 * itemButtonTitlePadding;
}

void Toolbar::layoutSubviews()
{
    Rect area = bounds();
    struct Placed {
        std::shared_ptr<View> view;
        double width;
        bool flexible;
    };
    std::vector<Placed> placed;
    std::map<const BarButtonItem*, std::shared_ptr<View>> views;
    for (const auto& item : m_items) {
        std::shared_ptr<View> view;
        auto found = m_itemViews.find(item.get());
        // A stored view no longer fits when the item's custom view was exchanged, or when the item
        // lost it and now needs a button.
        bool stale = found == m_itemViews.end()
            || (item->customView() ? found->second != item->customView()
                                   : (!dynamic_cast<BarItemButton*>(found->second.get())));
        if (!stale)
            view = found->second;
        else {
            if (found != m_itemViews.end() && found->second->superview().get() == this)
                found->second->removeFromSuperview();
            view = makeItemView(*item);
        }
        // The refresh has to come before the width is measured below, as title and font decide the
        // width.
        if (auto* button = dynamic_cast<BarItemButton*>(view.get()))
            refreshItemButton(*button, *item);
        if (view) {
            views[item.get()] = view;
            item->setBarView(view);
        }
        bool flexible = item->systemItem() == BarButtonSystemItem::FlexibleSpace;
        // A flexible space counts as 0 for now and gets its share once the fixed widths are known.
        // Items without a view are recorded too, since they still take up room.
        placed.push_back({ view, flexible ? 0 : itemWidth(*item, view.get()), flexible });
    }
    // Views of items that left, or custom views taken from their item.
    for (const auto& [item, view] : m_itemViews) {
        // Views are compared, not items, because a custom view may have passed from one item to
        // another and must then stay.
        bool stillShown = std::any_of(views.begin(), views.end(), [&](auto& entry) { return entry.second == view; });
        if (!stillShown && view->superview().get() == this)
            view->removeFromSuperview();
    }
    m_itemViews = std::move(views);

    // The empty case is handled apart because size() - 1 on an unsigned zero would wrap round.
    double used = 2 * edgePadding + (placed.empty() ? 0 : itemPadding * double(placed.size() - 1));
    size_t flexibleCount = 0;
    for (const auto& entry : placed) {
        used += entry.width;
        flexibleCount += entry.flexible ? 1 : 0;
    }
    // Were the edge padding 6 and the item padding 10, a bar 320 wide with items of 40 and 60
    // around one flexible space would use 12 + 20 + 100 = 132, leaving 188 for the space. When the
    // items do not fit, the share is 0, not negative.
    double share = flexibleCount ? std::max(0.0, (area.size.width - used) / double(flexibleCount)) : 0;

    double x = area.origin.x + edgePadding;
    double height = area.size.height;
    View* previous = nullptr;
    for (auto& entry : placed) {
        double width = entry.flexible ? share : entry.width;
        if (entry.view) {
            double viewHeight = entry.view->frame().size.height;
            if (dynamic_cast<BarItemButton*>(entry.view.get())) {
                auto* button = static_cast<Button*>(entry.view.get());
                auto background = button->backgroundImageForState(ControlStateNormal);
                // A button is as high as its normal background image, or 30 without one, but no
                // higher than the bar. Custom views keep their own height.
                viewHeight = std::min(background ? background->size().height : itemButtonHeight, height);
            }
            // Centred and rounded to whole points: a height of 30 in a bar of 44 starts at 7. A
            // custom view of 50 starts at -3 and sticks out equally above and below.
            entry.view->setFrame(Rect(x, area.origin.y + std::round((height - viewHeight) / 2), width, viewHeight));
            // Only views not yet in the bar are inserted, just above the previous item's view or
            // at the very back for the first, so new views stack in item order.
            if (entry.view->superview().get() != this) {
                if (previous)
                    insertSubviewAbove(entry.view, previous);
                else
                    insertSubviewAt(entry.view, 0);
            }
            previous = entry.view.get();
        }
        // Advances for items without a view too, which is how spaces push the following items
        // along.
        x += width + itemPadding;
    }
}

void Toolbar::drawRect(const Rect& rect)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    // A background image replaces the fill and the line at the top entirely.
    if (auto image = backgroundImageForToolbarPosition(ToolbarPosition::Any, barMetrics())) {
        image->drawInRect(bounds());
        return;
    }
    // Either the translucent flag or the black translucent style is enough to halve the opacity.
    double alpha = m_translucent || m_barStyle == BarStyle::BlackTranslucent ? 0.5 : 1;
    Color fill = m_barStyle == BarStyle::Default ? Color::rgb(0.76, 0.79, 0.83, alpha) : Color::grey(0.1, alpha);
    context->setFillColor(fill);
    context->fillRect(rect);
    context->setFillColor(m_barStyle == BarStyle::Default ? Color::grey(0.55) : Color::grey(0));
    // The line along the top edge is placed from the bounds, not from the rect to redraw, so a
    // partial redraw does not move it.
    context->fillRect(Rect(bounds().origin.x, bounds().origin.y, bounds().size.width, 1));
}

} // namespace pf
