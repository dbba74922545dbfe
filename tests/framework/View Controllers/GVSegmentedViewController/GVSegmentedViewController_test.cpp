/*
 * Drives a segmented container through selection, transitions, a pull-down header and replacement
 * of its children. Handing over the children selects the first one, and later switches go through
 * setSelectedIndex, where the delegate may refuse. The fixture installs the container in a window
 * and attaches the delegate, but leaves the children to the tests, so that a veto, a transition or
 * a header can be set beforehand. The delegate's two logs then tell which switches were asked
 * about and which took place.
 */
#include "framework/Transitions/GVSlideTransition.h"
#include "framework/View Controllers/GVSegmentedViewController.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pf::Clock;
using pf::Rect;
using pf::ViewController;

// A child with a list of its own.
class ListChild : public ViewController, public GVSegmentedViewContentController {
public:
    std::shared_ptr<pf::TableView> tableView() override { return table; }
    std::shared_ptr<pf::TableView> table = pf::TableView::create(Rect(0, 0, 320, 400));
};

class Vetoing : public GVSegmentedViewControllerDelegate {
public:
    std::optional<bool> segmentedViewControllerShouldSelectViewController(
        GVSegmentedViewController& container, ViewController& child) override
    {
        // Logged before the answer is given, so a vetoed switch shows up here but not in selected.
        asked.push_back(indexOf(container, child));
        return allow;
    }
    void segmentedViewControllerDidSelectViewController(
        GVSegmentedViewController& container, ViewController& child) override
    {
        selected.push_back(indexOf(container, child));
    }
    // Compares by address in the container's current list; a controller that is not in it gives
    // -1.
    static int64_t indexOf(GVSegmentedViewController& container, ViewController& child)
    {
        const auto& list = container.viewControllers();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].get() == &child)
                return int64_t(i);
        }
        return -1;
    }
    bool allow { true };
    std::vector<int64_t> asked, selected;
};

class GVSegmentedViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        container = GVSegmentedViewController::create();
        window->setRootViewController(container);
        delegate = std::make_shared<Vetoing>();
        container->setDelegate(delegate);
        for (int i = 0; i < 3; ++i)
            children.push_back(std::make_shared<ListChild>());
    }
    // Five virtual seconds between two drains let running transitions end, and their follow-up
    // work run, while the window still exists.
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        Clock::advance(5);
        pf::testing::runMainUntilIdle();
        window.reset();
        pf::testing::resetAnimations();
        Clock::setReal();
    }
    std::vector<std::shared_ptr<ViewController>> list() const { return { children.begin(), children.end() }; }

    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVSegmentedViewController> container;
    std::shared_ptr<Vetoing> delegate;
    std::vector<std::shared_ptr<ListChild>> children;
};

TEST_F(GVSegmentedViewControllerTest, SelectionFollowsTheDelegateExceptWhenForced)
{
    // The veto is in place before the children arrive. Index 0 is selected all the same and
    // reported as selected, without a question to the delegate.
    delegate->allow = false;
    EXPECT_EQ(container->selectedIndex(), GVSegmentedViewController::noSelection);
    container->setViewControllers(list());
    EXPECT_EQ(container->selectedIndex(), 0) << "the default selection is forced";
    EXPECT_TRUE(delegate->asked.empty());
    EXPECT_EQ(delegate->selected, (std::vector<int64_t> { 0 }));
    EXPECT_EQ(container->observedTableView(), children[0]->table);

    struct Step {
        int64_t index;
        bool allow;
        int64_t selectedAfter;
        bool asks;
    };
    // The steps share one container, so the selection stays 0 until the last step moves it to 2.
    // Indices 7 and -1 fall outside the three children and are refused without asking the
    // delegate.
    const Step steps[] = {
        { 1, false, 0, true }, // vetoed
        { 0, true, 0, false }, // the same index: nothing at all
        { 7, true, 0, false }, // past the end: no child, refused
        { -1, true, 0, false },
        { 2, true, 2, true },
    };
    for (const auto& step : steps) {
        delegate->asked.clear();
        delegate->allow = step.allow;
        container->setSelectedIndex(step.index);
        EXPECT_EQ(container->selectedIndex(), step.selectedAfter) << "index " << step.index;
        EXPECT_EQ(!delegate->asked.empty(), step.asks) << "index " << step.index;
        if (step.index == 1)
            EXPECT_EQ(container->observedTableView(), children[0]->table) << "a veto leaves the shown list observed";
    }
    EXPECT_EQ(container->observedTableView(), children[2]->table);
    // Child 1 was never shown and child 0 was switched away from, yet both count along with child
    // 2.
    auto kids = ViewController_gv_ViewControllerContaining::gv_childViewControllers(*container);
    EXPECT_EQ(kids.size(), 3u) << "a child switched away from stays a child";
}

TEST_F(GVSegmentedViewControllerTest, SwitchesRunTheTransitionBackwardsTowardsLowerIndices)
{
    container->setDefaultTransition(GVSlideTransition::transition());
    container->setViewControllers(list());
    // The forced first selection is settled here, so the single pending transition counted below
    // belongs to the switch.
    pf::testing::runMainUntilIdle();
    container->setSelectedIndex(2, true);
    ASSERT_EQ(container->pendingTransitions().size(), 1u);
    EXPECT_FALSE(container->pendingTransitions().front()->isReverse()) << "0 to 2 runs forward";
    // One virtual second and a drain finish the transition. The second count of one, after the
    // next switch, also shows that the finished transition left the list.
    Clock::advance(1);
    pf::testing::runMainUntilIdle();
    container->setSelectedIndex(0, true);
    ASSERT_EQ(container->pendingTransitions().size(), 1u);
    EXPECT_TRUE(container->pendingTransitions().front()->isReverse()) << "2 to 0 runs backwards";
    Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(children[0]->view()->superview(), container->view()) << "a transition leaves it in the parent's view";
    EXPECT_FALSE(children[2]->view()->superview());
}

TEST_F(GVSegmentedViewControllerTest, WithAHeaderEverySwitchIsImmediateAndTheHeaderFollowsThePullDown)
{
    auto header = pf::View::create(Rect(0, 0, 320, 30));
    container->setHeaderView(header);
    container->setDefaultTransition(GVSlideTransition::transition());
    container->view();
    container->setViewControllers(list());
    EXPECT_EQ(container->headerHeight(), 30) << "taken from the header";
    // The window is 480 high and the header takes 30, so the child starts at y 30 and keeps 450.
    EXPECT_EQ(children[0]->view()->frame(), Rect(0, 30, 320, 450));
    container->setSelectedIndex(1, true);
    EXPECT_TRUE(container->pendingTransitions().empty()) << "no transition under a header";
    EXPECT_EQ(children[1]->view()->superview(), container->contentView());
    EXPECT_FALSE(children[0]->view()->superview());
    EXPECT_EQ(container->contentView()->subviews().back(), header) << "the header stays in front";

    // The header's y is the pull-down distance and does not go below 0: an offset of -30 gives 30,
    // while 40 gives 0.
    for (auto [offset, y] : { std::pair { -30.0, 30.0 }, { 0.0, 0.0 }, { 40.0, 0.0 } }) {
        children[1]->table->setContentOffset(pf::Point(0, offset));
        EXPECT_EQ(header->frame().origin.y, y) << "offset " << offset;
    }
    // Child 0 is no longer observed; otherwise its offset of -50 would put the header at y 50.
    children[0]->table->setContentOffset(pf::Point(0, -50));
    EXPECT_EQ(header->frame().origin.y, 0) << "only the shown list moves it";

    container->setHeaderHeight(30);
    container->setHeaderHeight(44);
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 44));
}

TEST_F(GVSegmentedViewControllerTest, ReplacingTheChildrenTakesTheShownViewAwayFirst)
{
    // The view is loaded first, so that handing over the children puts child 0's view in place and
    // there is something to take away.
    container->view();
    container->setViewControllers(list());
    auto shown = children[0]->view();
    ASSERT_EQ(shown->superview(), container->contentView());
    auto fresh = std::make_shared<ListChild>();
    // Child 1 is in both lists, while children 0 and 2 are dropped. The new first child is shown
    // at once.
    container->setViewControllers({ fresh, children[1] });
    EXPECT_FALSE(shown->superview());
    EXPECT_EQ(fresh->view()->superview(), container->contentView());
    auto kids = ViewController_gv_ViewControllerContaining::gv_childViewControllers(*container);
    EXPECT_EQ(std::count(kids.begin(), kids.end(), children[0]), 0) << "removed children leave";
    EXPECT_EQ(std::count(kids.begin(), kids.end(), children[2]), 0);
}

} // namespace
