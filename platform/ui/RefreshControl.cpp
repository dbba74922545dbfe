/*
 * Keeps the scroll view's top inset in step with the refreshing state: starting, ending and both
 * superview hooks go through holdInset, which remembers what it added.
 */
#include "platform/ui/RefreshControl.h"

#include "platform/ui/ScrollView.h"

namespace pf {

std::shared_ptr<RefreshControl> RefreshControl::create()
{
    return std::make_shared<RefreshControl>();
}

RefreshControl::RefreshControl()
    : Control(Rect(0, -height, 0, height))
{
}

ScrollView* RefreshControl::scrollView() const
{
    return dynamic_cast<ScrollView*>(superview().get());
}

void RefreshControl::holdInset(double wanted)
{
    auto* scroll = scrollView();
    if (!scroll) {
        m_addedTopInset = 0;
        return;
    }
    if (wanted == m_addedTopInset)
        return;
    EdgeInsets inset = scroll->contentInset();
    // Only the difference is applied: over an owner's inset of 20, going from 0 to 60 gives 80,
    // and going back to 0 gives 20.
    inset.top += wanted - m_addedTopInset;
    m_addedTopInset = wanted;
    scroll->setContentInset(inset);
}

void RefreshControl::beginRefreshing()
{
    m_refreshing = true;
    holdInset(height);
}

void RefreshControl::endRefreshing()
{
    m_refreshing = false;
    holdInset(0);
}

void RefreshControl::willMoveToSuperview(View*)
{
    holdInset(0);
}

void RefreshControl::didMoveToSuperview()
{
    if (m_refreshing)
        holdInset(height);
}

} // namespace pf
