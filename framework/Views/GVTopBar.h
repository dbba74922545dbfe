#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/BarAppearance.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

// A group of bar button items, held as one object so that a bar can tell "the same group" from "a group of the
// same items". Null stands for no group.
using GVBarButtonItems = std::shared_ptr<const std::vector<std::shared_ptr<pf::BarButtonItem>>>;

inline GVBarButtonItems GVBarButtonItemsMake(std::vector<std::shared_ptr<pf::BarButtonItem>> items)
{
    return std::make_shared<const std::vector<std::shared_ptr<pf::BarButtonItem>>>(std::move(items));
}

// Equal when both hold the same items in the same order; a null group is equal to nothing.
bool GVBarButtonItemsEqual(const GVBarButtonItems&, const GVBarButtonItems&);

// What a bar with a left group, a centred title view and a right group offers, so that a controller drives a
// toolbar and a navigation bar alike.
class GVTopBar {
public:
    virtual ~GVTopBar() = default;

    virtual bool bottom() const = 0;
    virtual void setBottom(bool) = 0;
    virtual GVBarButtonItems leftItems() const = 0;
    virtual void setLeftItems(GVBarButtonItems) = 0;
    virtual std::shared_ptr<pf::View> titleView() const = 0;
    virtual void setTitleView(std::shared_ptr<pf::View>) = 0;
    virtual GVBarButtonItems rightItems() const = 0;
    virtual void setRightItems(GVBarButtonItems) = 0;
    virtual std::shared_ptr<pf::Image> shadowImage() const = 0;
    virtual void setShadowImage(std::shared_ptr<pf::Image>) = 0;
    // setLeftItems:rightItems:
    virtual void setLeftItems(GVBarButtonItems left, GVBarButtonItems right) = 0;
    virtual void setBackgroundImage(std::shared_ptr<pf::Image>, pf::ToolbarPosition, pf::BarMetrics) = 0;
    virtual std::shared_ptr<pf::Image> backgroundImageForToolbarPosition(pf::ToolbarPosition, pf::BarMetrics) const = 0;
};
