#pragma once

#include "platform/ui/Control.h"

#include <memory>

namespace pf {

class ScrollView;

// A pull-to-refresh control that sits just above the top of a scroll view's content. While it refreshes inside a
// scroll view it holds itself open by adding its height to the scroll view's top content inset, and it takes that
// back when refreshing ends or when it leaves the scroll view, so the owner's own inset is never lost. Only code
// starts and ends refreshing here: headless, nobody pulls. Main thread only.
class RefreshControl : public Control {
public:
    static constexpr double height = 60;

    static std::shared_ptr<RefreshControl> create();
    RefreshControl();

    bool isRefreshing() const { return m_refreshing; }
    void beginRefreshing();
    void endRefreshing();

    // The top inset this control adds to its scroll view at this moment: its height while it refreshes inside one,
    // else 0.
    double addedTopInset() const { return m_addedTopInset; }

    void willMoveToSuperview(View*) override;
    void didMoveToSuperview() override;
    String className() const override { return "RefreshControl"; }

private:
    ScrollView* scrollView() const;
    // Adds or takes back the inset so that what is added matches `wanted`.
    void holdInset(double wanted);

    bool m_refreshing { false };
    double m_addedTopInset { 0 };
};

} // namespace pf
