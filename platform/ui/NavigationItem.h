#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace pf {

class NavigationBar;

// What a navigation bar shows while this item is on top: a title or a title view in the middle, and groups of bar
// button items at the left and the right. Each change asks the bar that holds the item (not retained) for layout.
// Main thread only.
class NavigationItem : public Object {
public:
    static std::shared_ptr<NavigationItem> create(const String& title = String());

    const String& title() const { return m_title; }
    void setTitle(const String&);
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View>);
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return m_leftItems; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>>, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return m_rightItems; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>>, bool animated = false);

    std::shared_ptr<NavigationBar> navigationBar() const { return m_bar.lock(); }
    String className() const override { return "NavigationItem"; }

private:
    friend class NavigationBar;
    void changed();

    String m_title;
    std::shared_ptr<View> m_titleView;
    std::vector<std::shared_ptr<BarButtonItem>> m_leftItems;
    std::vector<std::shared_ptr<BarButtonItem>> m_rightItems;
    std::weak_ptr<NavigationBar> m_bar;
};

} // namespace pf
