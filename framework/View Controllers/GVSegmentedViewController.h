#pragma once

#include "framework/View Controllers/GVViewController.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <limits>
#include <vector>

class GVSegmentedViewController;

// A child that offers a table view, whose pull-down the header follows.
class GVSegmentedViewContentController {
public:
    virtual ~GVSegmentedViewContentController() = default;
    virtual std::shared_ptr<pf::TableView> tableView() = 0;
};

class GVSegmentedViewControllerDelegate {
public:
    virtual ~GVSegmentedViewControllerDelegate() = default;
    // Missing means YES.
    virtual std::optional<bool> segmentedViewControllerShouldSelectViewController(
        GVSegmentedViewController&, pf::ViewController&)
    {
        return std::nullopt;
    }
    virtual void segmentedViewControllerDidSelectViewController(GVSegmentedViewController&, pf::ViewController&) { }
};

// Shows one of several children at a time in a content view, under an optional header, and switches by index, at
// once or through the base controller's transition queue. A delegate may veto a selection and hears of each one.
// When the shown child offers a table view, the header follows that table's pull-down. Main thread only.
class GVSegmentedViewController : public GVViewController {
public:
    static constexpr int64_t noSelection = std::numeric_limits<int64_t>::max();

    GVSegmentedViewController();
    ~GVSegmentedViewController() override;
    static std::shared_ptr<GVSegmentedViewController> create();

    int64_t selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int64_t index) { setSelectedIndex(index, false); }
    void setSelectedIndex(int64_t index, bool animated);
    void setSelectedIndexWithTransition(int64_t index, const std::shared_ptr<GVViewControllerTransition>& transition)
    {
        setSelectedIndexWithTransitionForce(index, transition, false);
    }
    // The one selection path.
    void setSelectedIndexWithTransitionForce(
        int64_t index, const std::shared_ptr<GVViewControllerTransition>& transition, bool force);
    const std::vector<std::shared_ptr<pf::ViewController>>& viewControllers() const { return m_viewControllers; }
    // Reconciles the children, then selects index 0 without asking the delegate.
    void setViewControllers(const std::vector<std::shared_ptr<pf::ViewController>>&);
    void selectDefaultIndex();
    const std::shared_ptr<GVViewControllerTransition>& defaultTransition() const { return m_defaultTransition; }
    void setDefaultTransition(std::shared_ptr<GVViewControllerTransition> transition)
    {
        m_defaultTransition = std::move(transition);
    }
    std::shared_ptr<GVSegmentedViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVSegmentedViewControllerDelegate>& delegate) { m_delegate = delegate; }
    const std::shared_ptr<pf::View>& contentView() const { return m_contentView; }
    const std::shared_ptr<pf::View>& headerView() const { return m_headerView; }
    void setHeaderView(const std::shared_ptr<pf::View>&);
    double headerHeight() const { return m_headerHeight; }
    void setHeaderHeight(double);
    std::shared_ptr<pf::ViewController> selectedViewController() const
    {
        return viewControllerAtIndex(m_selectedIndex);
    }
    std::shared_ptr<pf::ViewController> viewControllerAtIndex(int64_t) const;
    // The table whose offset the header follows, while it lives.
    std::shared_ptr<pf::TableView> observedTableView() const { return m_observedTableView.lock(); }

    bool shouldSelectViewController(const std::shared_ptr<pf::ViewController>&, bool force);
    void didSelectViewController(const std::shared_ptr<pf::ViewController>&);
    void showViewController(const std::shared_ptr<pf::ViewController>&, bool sendAppearanceMessages);

    void loadView() override;
    void releaseViews() override;
    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override;
    void setEditing(bool editing, bool animated) override;

    pf::String className() const override { return "GVSegmentedViewController"; }

private:
    class OffsetObserver;
    void addHeaderView();
    void stopObservingTable();
    void tableOffsetChanged(pf::TableView&);

    int64_t m_selectedIndex { noSelection };
    std::vector<std::shared_ptr<pf::ViewController>> m_viewControllers;
    std::shared_ptr<GVViewControllerTransition> m_defaultTransition;
    std::weak_ptr<GVSegmentedViewControllerDelegate> m_delegate;
    std::shared_ptr<pf::View> m_contentView;
    std::shared_ptr<pf::View> m_headerView;
    double m_headerHeight { 0 };
    std::weak_ptr<pf::TableView> m_observedTableView;
    std::shared_ptr<OffsetObserver> m_offsetObserver;
};
