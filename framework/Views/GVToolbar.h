#pragma once

#include "framework/Views/GVTopBar.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Toolbar.h"

#include <cstdint>
#include <memory>

// Paddings of the framework's bars. Code may change them at run time; the toolbar reads the two bordered values
// at every layout.
extern int32_t GVToolbarItemPadding; // 10, between items
extern int32_t GVToolbarItemEdgePadding; // 12, at the bar's edges
extern int32_t GVToolbarItemEdgePaddingBorderedPad; // 7, each side of the title area on a tablet
extern int32_t GVToolbarItemEdgePaddingBorderedPhone; // 6, each side of the title area on a phone

// The library screens' bar: its item list is the left group, a flexible space, the title view (from release 5.0
// on, hosted by an item; before, a subview it places itself) with another flexible space, and the right group. It
// centres the title view in the room the groups leave, draws its own background images (separate looks for a
// bottom bar and for the mini bar of a phone in landscape), can hang a shadow image outside its edge, and tells its
// subviews when it is mini. Main thread only.
class GVToolbar : public pf::Toolbar, public GVTopBar {
public:
    static std::shared_ptr<GVToolbar> create(const pf::Rect& frame = {});
    explicit GVToolbar(const pf::Rect& frame = {});

    bool bottom() const override { return m_bottom; }
    // Requests layout.
    void setBottom(bool) override;
    GVBarButtonItems leftItems() const override { return m_leftItems; }
    // Another group object is stored and the item list rebuilt; the same object changes nothing.
    void setLeftItems(GVBarButtonItems) override;
    std::shared_ptr<pf::View> titleView() const override { return m_titleView; }
    void setTitleView(std::shared_ptr<pf::View>) override;
    GVBarButtonItems rightItems() const override { return m_rightItems; }
    void setRightItems(GVBarButtonItems) override;
    // Replaces each group that differs in content (a null group always differs) and rebuilds the list once.
    void setLeftItems(GVBarButtonItems left, GVBarButtonItems right) override;
    std::shared_ptr<pf::Image> shadowImage() const override { return m_shadowImage; }
    void setShadowImage(std::shared_ptr<pf::Image>) override;

    // Compact metrics with position bottom set miniBackgroundImageBottom, compact with any other position
    // miniBackgroundImage, default with bottom backgroundImageBottom, default otherwise backgroundImage.
    void setBackgroundImage(std::shared_ptr<pf::Image>, pf::ToolbarPosition, pf::BarMetrics) override;
    std::shared_ptr<pf::Image> backgroundImageForToolbarPosition(pf::ToolbarPosition, pf::BarMetrics) const override;
    const std::shared_ptr<pf::Image>& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(std::shared_ptr<pf::Image>);
    const std::shared_ptr<pf::Image>& miniBackgroundImage() const { return m_miniBackgroundImage; }
    void setMiniBackgroundImage(std::shared_ptr<pf::Image>);
    const std::shared_ptr<pf::Image>& backgroundImageBottom() const { return m_backgroundImageBottom; }
    void setBackgroundImageBottom(std::shared_ptr<pf::Image>);
    const std::shared_ptr<pf::Image>& miniBackgroundImageBottom() const { return m_miniBackgroundImageBottom; }
    void setMiniBackgroundImageBottom(std::shared_ptr<pf::Image>);

    // A phone whose status bar is not in a portrait orientation; asked on every read.
    bool mini() const;

    void layoutSubviews() override;
    void drawRect(const pf::Rect&) override;
    // Places the shadow view, when there is one, just outside the bar's edge: above a bottom bar, below any other.
    void layoutShadow();

    // The title area: the bounds less what the item views and fixed spaces take, inset by the bordered padding on
    // each side; the null rectangle when too little is left.
    pf::Rect _centerFrame();
    std::vector<std::shared_ptr<pf::View>> _toolbarItemSubviews() const;
    // The view that shows the shadow image; null without one.
    const std::shared_ptr<pf::ImageView>& shadowView() const { return m_shadow; }
    // From release 5.0 on, the item that hosts the title view; null until the item list needs one.
    const std::shared_ptr<pf::BarButtonItem>& titleViewBarButtonItem() const { return m_titleViewBarButtonItem; }

    pf::String className() const override { return "GVToolbar"; }

private:
    void _updateItems();
    void _updateControlMiniState();

    bool m_bottom { false };
    GVBarButtonItems m_leftItems;
    std::shared_ptr<pf::View> m_titleView;
    GVBarButtonItems m_rightItems;
    std::shared_ptr<pf::BarButtonItem> m_titleViewBarButtonItem;
    std::shared_ptr<pf::Image> m_backgroundImage;
    std::shared_ptr<pf::Image> m_miniBackgroundImage;
    std::shared_ptr<pf::Image> m_backgroundImageBottom;
    std::shared_ptr<pf::Image> m_miniBackgroundImageBottom;
    std::shared_ptr<pf::Image> m_shadowImage;
    std::shared_ptr<pf::ImageView> m_shadow;
};
