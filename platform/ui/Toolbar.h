#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/BarAppearance.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace pf {

class Button;

enum class BarStyle : int64_t { Default = 0, Black = 1, BlackTranslucent = 2 };

// A bar of items, 44 points high by default. The items are placed left to right from a 12-point edge, 10 points
// apart: a view item (custom view, or the button the bar makes for a titled or system item) at its width, a fixed
// space at its width, and the flexible spaces share what is left equally (nothing when nothing is left); views are
// centred vertically. Item views are the bar's subviews, in item order; other subviews are left alone. Item
// buttons take their item's looks for the bar's metrics (compact below 44 points). The bar draws its background
// image for position any and its metrics, else a plain fill of its style (half transparent when translucent), and
// clips its subviews to its bounds.
// Main thread only.
class Toolbar : public View {
public:
    static constexpr double defaultHeight = 44;
    static constexpr double edgePadding = 12;
    static constexpr double itemPadding = 10;

    static std::shared_ptr<Toolbar> create(const Rect& frame = {});
    explicit Toolbar(const Rect& frame = {});

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    // Replaces the item list and lays out at once (the animated flag only asks for a fade, which is not drawn).
    void setItems(std::vector<std::shared_ptr<BarButtonItem>>, bool animated);
    // The view that shows the item in this bar: its custom view or the bar's button; null for spaces and items not
    // in the bar.
    std::shared_ptr<View> viewForItem(const BarButtonItem&) const;

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool);

    virtual void setBackgroundImage(std::shared_ptr<Image>, ToolbarPosition, BarMetrics);
    virtual std::shared_ptr<Image> backgroundImageForToolbarPosition(ToolbarPosition, BarMetrics) const;

    BarMetrics barMetrics() { return barMetricsForHeight(bounds().size.height); }

    Size sizeThatFits(Size) override;
    void layoutSubviews() override;
    void drawRect(const Rect&) override;
    String className() const override { return "Toolbar"; }

private:
    std::shared_ptr<View> makeItemView(const BarButtonItem&);
    void refreshItemButton(Button&, const BarButtonItem&);
    double itemWidth(const BarButtonItem&, View*);

    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    // The view each item shows in, by item.
    std::map<const BarButtonItem*, std::shared_ptr<View>> m_itemViews;
    BarStyle m_barStyle { BarStyle::Default };
    bool m_translucent { false };
    std::map<std::pair<ToolbarPosition, BarMetrics>, std::shared_ptr<Image>> m_backgroundImages;
};

} // namespace pf
