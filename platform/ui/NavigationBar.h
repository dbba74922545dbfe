#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/BarAppearance.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace pf {

class Label;
class Toolbar;

// A bar, 44 points high by default, that shows the top item of its stack of navigation items: the left items from
// the left edge, the right items at the right edge and the title view (or a label with the title) centred between
// them, laid out as a toolbar lays out its items. It draws its background image for its position and metrics (the
// image for position any when the position has none), else a plain light fill. Main thread only.
class NavigationBar : public View {
public:
    static constexpr double defaultHeight = 44;

    static std::shared_ptr<NavigationBar> create(const Rect& frame = {});
    explicit NavigationBar(const Rect& frame = {});

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return m_items; }
    std::shared_ptr<NavigationItem> topItem() const;
    // The item under the top one, or null.
    std::shared_ptr<NavigationItem> backItem() const;
    // The animated flag asks for a slide, which is not drawn.
    void pushNavigationItem(const std::shared_ptr<NavigationItem>&, bool animated);
    // Null when only one item (or none) is left: the bottom item stays.
    std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated);

    BarPosition barPosition() const { return m_position; }
    void setBarPosition(BarPosition);
    virtual void setBackgroundImage(std::shared_ptr<Image>, BarPosition, BarMetrics);
    virtual std::shared_ptr<Image> backgroundImageForBarPosition(BarPosition, BarMetrics) const;
    const std::shared_ptr<Image>& shadowImage() const { return m_shadowImage; }
    void setShadowImage(std::shared_ptr<Image> image) { m_shadowImage = std::move(image); }
    BarMetrics barMetrics() { return barMetricsForHeight(bounds().size.height); }

    // The views that show the top item's bar button items and title are in this subview.
    const std::shared_ptr<Toolbar>& itemRow();

    Size sizeThatFits(Size) override;
    void layoutSubviews() override;
    void drawRect(const Rect&) override;
    String className() const override { return "NavigationBar"; }

private:
    std::vector<std::shared_ptr<NavigationItem>> m_items;
    std::shared_ptr<Toolbar> m_row;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<BarButtonItem> m_titleItem;
    BarPosition m_position { BarPosition::Any };
    std::map<std::pair<BarPosition, BarMetrics>, std::shared_ptr<Image>> m_backgroundImages;
    std::shared_ptr<Image> m_shadowImage;
};

} // namespace pf
