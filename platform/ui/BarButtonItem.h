#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/ui/View.h"

#include <memory>

namespace pf {

// An item of a bar: a custom view or a target (held weakly) and an action sent through the application when the
// item is pressed. Its place on screen is its view's, when a bar has given it one. Main thread only.
class BarButtonItem : public Object {
public:
    static std::shared_ptr<BarButtonItem> create() { return std::make_shared<BarButtonItem>(); }
    static std::shared_ptr<BarButtonItem> createWithCustomView(const std::shared_ptr<View>& view)
    {
        auto item = create();
        item->setCustomView(view);
        return item;
    }

    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(const std::shared_ptr<View>& view) { m_customView = view; }
    ObjectRef target() const { return m_target.lock(); }
    void setTarget(const ObjectRef& target) { m_target = target; }
    const String& action() const { return m_action; }
    void setAction(const String& action) { m_action = action; }
    // The view that shows the item in its bar: the custom view, else the one a bar set (held weakly).
    std::shared_ptr<View> view() const { return m_customView ? m_customView : m_barView.lock(); }
    void setBarView(const std::shared_ptr<View>& view) { m_barView = view; }

    // The press: the action to the target with the item as sender. NO when nothing took it.
    bool press();

    String className() const override { return "BarButtonItem"; }

private:
    std::shared_ptr<View> m_customView;
    std::weak_ptr<Object> m_target;
    String m_action;
    std::weak_ptr<View> m_barView;
};

} // namespace pf
