/*
 * Switches between child controllers by index and keeps an optional header above the shown one.
 * Changes of the child list and of the index both end in setSelectedIndexWithTransitionForce,
 * which checks the choice, moves the table observation, stores the index and then swaps the views.
 * Views are placed in m_contentView, which loadView makes, so a selection or header set earlier is
 * kept and laid out at that point. Offset changes of the observed table come back through
 * OffsetObserver and move the header.
 */
#include "framework/View Controllers/GVSegmentedViewController.h"

#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/runtime/ClassRegistry.h"

#include <algorithm>
#include <mutex>

namespace containing = ViewController_gv_ViewControllerContaining;

namespace {

const char* const contentOffsetKey = "contentOffset";

} // namespace

// Hears the observed table's offset changes for the controller, which it holds weakly.
class GVSegmentedViewController::OffsetObserver : public pf::KeyValueObserver {
public:
    explicit OffsetObserver(GVSegmentedViewController& owner)
        : m_owner(owner)
    {
    }
    void observeValueForKeyPath(const pf::String& keyPath, pf::Object& object, const pf::Dictionary&, void*) override
    {
        // The sender is compared with the table observed now, so a notice from a table that has
        // since been replaced does not move the header.
        auto table = m_owner.observedTableView();
        if (keyPath == contentOffsetKey && table.get() == &object)
            m_owner.tableOffsetChanged(*table);
    }

private:
    // A plain reference, so the destructor has to end the observation through stopObservingTable.
    GVSegmentedViewController& m_owner;
};

GVSegmentedViewController::GVSegmentedViewController()
    : m_offsetObserver(std::make_shared<OffsetObserver>(*this))
{
    // Registered under its base, so that what is installed on the base's operations reaches it too.
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVSegmentedViewController>(
            "GVSegmentedViewController", "GVViewController");
    });
}

GVSegmentedViewController::~GVSegmentedViewController()
{
    m_delegate.reset();
    stopObservingTable();
}

std::shared_ptr<GVSegmentedViewController> GVSegmentedViewController::create()
{
    auto controller = std::make_shared<GVSegmentedViewController>();
    controller->initCommon();
    return controller;
}

std::shared_ptr<pf::ViewController> GVSegmentedViewController::viewControllerAtIndex(int64_t index) const
{
    // noSelection is the largest int64_t, beyond the size of any list, so looking it up gives null
    // just like a negative index.
    if (index < 0 || static_cast<uint64_t>(index) >= m_viewControllers.size())
        return nullptr;
    return m_viewControllers[static_cast<size_t>(index)];
}

void GVSegmentedViewController::setViewControllers(const std::vector<std::shared_ptr<pf::ViewController>>& controllers)
{
    if (controllers == m_viewControllers)
        return;
    // The shown child's view leaves with the old selection, so no view of a replaced list stays on screen.
    if (auto shown = selectedViewController(); shown && shown->isViewLoaded())
        shown->view()->removeFromSuperview();
    // Without this reset, selecting index 0 below would count as no change when 0 was already
    // selected. It also leaves no old child, so the new one is shown directly and not through a
    // transition.
    m_selectedIndex = noSelection;
    auto contains = [](const auto& list, const auto& controller) {
        return std::find(list.begin(), list.end(), controller) != list.end();
    };
    std::vector<std::shared_ptr<pf::ViewController>> removed;
    // Only the differences are applied. Going from [A, B] to [B, C] adds C and removes A, while B
    // keeps its parent throughout.
    for (const auto& old : m_viewControllers) {
        if (!contains(controllers, old))
            removed.push_back(old);
    }
    for (const auto& controller : controllers) {
        if (!contains(m_viewControllers, controller))
            containing::gv_addChildViewController(*this, controller);
    }
    for (const auto& old : removed)
        containing::gv_removeFromParentViewController(*old);
    m_viewControllers = controllers;
    selectDefaultIndex();
}

void GVSegmentedViewController::selectDefaultIndex()
{
    // Force skips the delegate's veto but not its didSelect call. An empty list leaves the index
    // at noSelection.
    if (!m_viewControllers.empty())
        setSelectedIndexWithTransitionForce(0, nullptr, true);
}

void GVSegmentedViewController::setSelectedIndex(int64_t index, bool animated)
{
    setSelectedIndexWithTransition(index, animated ? m_defaultTransition : nullptr);
}

void GVSegmentedViewController::setSelectedIndexWithTransitionForce(
    int64_t index, const std::shared_ptr<GVViewControllerTransition>& transition, bool force)
{
    // Choosing the current index again ends here, so the delegate is neither asked nor told.
    if (index == m_selectedIndex)
        return;
    auto next = viewControllerAtIndex(index);
    auto old = selectedViewController();
    int64_t previous = m_selectedIndex;
    // An index outside the list gives a null child, which is refused even with force, and the old
    // selection stays.
    if (!shouldSelectViewController(next, force))
        return;
    // After the veto, so a refused child's table never takes the header from the one still shown.
    if (auto content = std::dynamic_pointer_cast<GVSegmentedViewContentController>(next)) {
        // The former table is let go even when the new child's tableView is null; the header then
        // follows no table.
        stopObservingTable();
        if (auto table = content->tableView()) {
            // Must be stored before the observer is added: the Initial option sends a notice
            // during registration, and the observer ignores it unless this table is already the
            // observed one.
            m_observedTableView = table;
            pf::addObserver(*table, m_offsetObserver, contentOffsetKey,
                pf::KeyValueObservingOptionNew | pf::KeyValueObservingOptionInitial);
        }
    }
    // Set before the views are swapped, because showViewController ignores its argument and shows
    // whatever is selected.
    m_selectedIndex = index;
    // The first selection and any selection under a header are swapped at once, and the transition
    // passed in is not used. If the view is not loaded yet, loadView shows the child later.
    if (!old || m_headerView) {
        if (isViewLoaded())
            showViewController(next, false);
        // The same controller may stand at two indexes; its view must then stay, as it has just
        // been shown.
        if (old && old != next && old->isViewLoaded())
            old->view()->removeFromSuperview();
    } else {
        // The last argument is true when moving to a lower index, as from 2 to 0.
        transitionFromViewController(old, next, transition, previous > index);
    }
    didSelectViewController(next);
}

bool GVSegmentedViewController::shouldSelectViewController(
    const std::shared_ptr<pf::ViewController>& controller, bool force)
{
    // The order of the tests matters: a null child is refused before force is looked at, and force
    // wins before the delegate is asked.
    if (!controller)
        return false;
    if (force)
        return true;
    if (auto delegate = this->delegate())
        return delegate->segmentedViewControllerShouldSelectViewController(*this, *controller).value_or(true);
    return true;
}

void GVSegmentedViewController::didSelectViewController(const std::shared_ptr<pf::ViewController>& controller)
{
    if (auto delegate = this->delegate(); delegate && controller)
        delegate->segmentedViewControllerDidSelectViewController(*this, *controller);
}

void GVSegmentedViewController::showViewController(const std::shared_ptr<pf::ViewController>&, bool)
{
    auto selected = selectedViewController();
    if (!selected || !m_contentView)
        return;
    pf::Rect frame = m_contentView->bounds();
    if (m_headerView) {
        // The child gets the space below the header: bounds of 320 by 480 with a header of 50 give
        // y = 50 and a height of 430.
        frame.origin.y += m_headerHeight;
        frame.size.height -= m_headerHeight;
    }
    selected->view()->setFrame(frame);
    m_contentView->addSubview(selected->view());
    // The child's view was added last and would otherwise lie over the header when the header
    // moves down.
    if (m_headerView)
        m_contentView->bringSubviewToFront(m_headerView.get());
}

void GVSegmentedViewController::setHeaderView(const std::shared_ptr<pf::View>& header)
{
    if (header == m_headerView)
        return;
    if (m_headerView)
        m_headerView->removeFromSuperview();
    m_headerView = header;
    if (!header)
        return;
    // The header's own height is taken only while none is set. After setHeaderHeight(60), a header
    // 44 high is laid out at 60, and a later header keeps that height too.
    if (m_headerHeight == 0)
        m_headerHeight = header->frame().size.height;
    addHeaderView();
}

void GVSegmentedViewController::setHeaderHeight(double height)
{
    if (height == m_headerHeight)
        return;
    m_headerHeight = height;
    addHeaderView();
}

void GVSegmentedViewController::addHeaderView()
{
    if (!m_contentView || !m_headerView)
        return;
    m_headerView->setFrame(pf::Rect(0, 0, m_contentView->bounds().size.width, m_headerHeight));
    m_contentView->addSubview(m_headerView);
}

void GVSegmentedViewController::loadView()
{
    auto root = pf::View::create(pf::Rect(0, 0, 320, 480));
    root->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    m_contentView = pf::View::create(root->bounds());
    m_contentView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    root->addSubview(m_contentView);
    // Needs m_contentView, made above. Does nothing without a header; one set before loading gets
    // its frame here.
    addHeaderView();
    showViewController(selectedViewController(), false);
    setView(root);
}

void GVSegmentedViewController::releaseViews()
{
    GVViewController::releaseViews();
    m_contentView = nullptr;
    // The header goes with the content view and has to be set again to be shown after a reload.
    // m_headerHeight is kept.
    m_headerView = nullptr;
}

bool GVSegmentedViewController::shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation orientation)
{
    // Every child has to agree, not just the shown one; an empty list allows every orientation.
    return std::all_of(m_viewControllers.begin(), m_viewControllers.end(),
        [&](const auto& controller) { return controller->shouldAutorotateToInterfaceOrientation(orientation); });
}

void GVSegmentedViewController::setEditing(bool editing, bool animated)
{
    if (auto selected = selectedViewController())
        selected->setEditing(editing, animated);
}

void GVSegmentedViewController::stopObservingTable()
{
    // If the table is already gone there is nothing to unregister from, and only the weak pointer
    // is cleared.
    if (auto table = m_observedTableView.lock())
        pf::removeObserver(*table, m_offsetObserver.get(), contentOffsetKey);
    m_observedTableView.reset();
}

void GVSegmentedViewController::tableOffsetChanged(pf::TableView& table)
{
    if (!m_contentView || !m_headerView)
        return;
    double y = table.contentOffset().y;
    pf::Rect frame = m_headerView->frame();
    // Pulling the table down to an offset of -30 moves the header to y = 30; at 0 or above it
    // stays at the top.
    frame.origin.y = y < 0 ? -y : 0;
    m_headerView->setFrame(frame);
}
