#pragma once

#include "framework/Views/GVTopBar.h"
#include "platform/ui/NavigationBar.h"

#include <memory>

// A navigation bar that offers the top-bar face: the groups and the title view are its top navigation item's, the
// shadow image its own, and the background images are kept per bar position and metrics with the toolbar's
// position values. Main thread only.
class GVNavigationBar : public pf::NavigationBar, public GVTopBar {
public:
    // initWithFrame: also pushes, without animation, an item titled "".
    static std::shared_ptr<GVNavigationBar> create(const pf::Rect& frame = {});
    explicit GVNavigationBar(const pf::Rect& frame = {});

    // Stored only.
    bool bottom() const override { return m_bottom; }
    void setBottom(bool bottom) override { m_bottom = bottom; }
    GVBarButtonItems leftItems() const override;
    void setLeftItems(GVBarButtonItems) override;
    std::shared_ptr<pf::View> titleView() const override;
    void setTitleView(std::shared_ptr<pf::View>) override;
    GVBarButtonItems rightItems() const override;
    void setRightItems(GVBarButtonItems) override;
    void setLeftItems(GVBarButtonItems left, GVBarButtonItems right) override;
    std::shared_ptr<pf::Image> shadowImage() const override { return pf::NavigationBar::shadowImage(); }
    void setShadowImage(std::shared_ptr<pf::Image> image) override { pf::NavigationBar::setShadowImage(image); }
    void setBackgroundImage(std::shared_ptr<pf::Image>, pf::ToolbarPosition, pf::BarMetrics) override;
    std::shared_ptr<pf::Image> backgroundImageForToolbarPosition(pf::ToolbarPosition, pf::BarMetrics) const override;
    using pf::NavigationBar::setBackgroundImage;

    pf::String className() const override { return "GVNavigationBar"; }

private:
    bool m_bottom { false };
};
