#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarAppearance.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace pf {

// The system items the framework makes; the two spaces have no view of their own.
enum class BarButtonSystemItem : int64_t {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6
};

enum class BarButtonItemStyle : int64_t { Plain = 0, Bordered = 1, Done = 2 };

// One item of a toolbar or navigation bar: a title, or a custom view, or a system item. Its target is not
// retained; a tap on the view a bar makes for a titled item sends the action to the target with the item as
// sender. Width 0 means the item's natural width. Changes reach the bar that shows the item at its next layout.
// Main thread only.
class BarButtonItem : public Object {
public:
    static std::shared_ptr<BarButtonItem> create(const String& title = String(),
        BarButtonItemStyle = BarButtonItemStyle::Plain, const ObjectRef& target = nullptr,
        const String& action = String());
    static std::shared_ptr<BarButtonItem> createWithCustomView(std::shared_ptr<View>);
    static std::shared_ptr<BarButtonItem> createWithSystemItem(
        BarButtonSystemItem, const ObjectRef& target = nullptr, const String& action = String());
    BarButtonItem() = default;

    const String& title() const { return m_title; }
    void setTitle(const String& title) { m_title = title; }
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style) { m_style = style; }
    // None for titled and custom items.
    std::optional<BarButtonSystemItem> systemItem() const { return m_systemItem; }
    bool isSpace() const;
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view) { m_customView = std::move(view); }
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    ObjectRef target() const { return m_target.lock(); }
    void setTarget(const ObjectRef& target) { m_target = target; }
    const String& action() const { return m_action; }
    void setAction(const String& action) { m_action = action; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Looks per control state; lookup is by exact state, else normal.
    void setTitleTextAttributes(std::optional<TitleTextAttributes>, uint64_t state);
    std::optional<TitleTextAttributes> titleTextAttributesForState(uint64_t state) const;
    // Backgrounds per control state and bar metrics; lookup is by exact state, else normal, in the same metrics,
    // and then the default metrics the same way.
    void setBackgroundImage(std::shared_ptr<Image>, uint64_t state, BarMetrics);
    std::shared_ptr<Image> backgroundImageForState(uint64_t state, BarMetrics) const;
    // Only what was set for exactly this state and metrics.
    std::shared_ptr<Image> ownBackgroundImage(uint64_t state, BarMetrics) const;

    // Sends the action to the target, from this item (nothing without an action).
    void sendAction();
    // The view that shows the item: its custom view, else the one the bar that shows it made (held weakly).
    std::shared_ptr<View> view() const { return m_customView ? m_customView : m_barView.lock(); }
    void setBarView(const std::shared_ptr<View>& view) { m_barView = view; }

    String className() const override { return "BarButtonItem"; }

private:
    String m_title;
    BarButtonItemStyle m_style { BarButtonItemStyle::Plain };
    std::optional<BarButtonSystemItem> m_systemItem;
    std::shared_ptr<View> m_customView;
    std::weak_ptr<View> m_barView;
    double m_width { 0 };
    std::weak_ptr<Object> m_target;
    String m_action;
    bool m_enabled { true };
    std::map<uint64_t, TitleTextAttributes> m_titleTextAttributes;
    std::map<std::pair<uint64_t, BarMetrics>, std::shared_ptr<Image>> m_backgroundImages;
};

} // namespace pf
