// Below release 5.0: the load hook installs the fallback, once, for the rest of this process.
#include "ContainingLog.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace ViewController_gv_ViewControllerContaining;
using pf::ViewController;

// The suite changes the process-wide device release and class registry and never puts them back,
// so it cannot share a process with tests that expect the platform's own containment. Individual
// tests keep their state apart by making fresh controllers and starting from an empty log.
class ContainingFallback : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The order counts. The release must be set before load() runs, because the hook decides
        // by it, and the ViewController entry must exist before its methods can be exchanged and
        // before LoggedController is registered below it.
        pf::Device::current().setSystemVersion("4.3");
        pf::registerViewControllerClasses(pf::ClassRegistry::shared());
        LoggedController::registerClasses();
        load();
        load(); // a second run installs nothing more
    }
    // The log is one static list for the whole process, so lines left by an earlier test would
    // otherwise lead the sequence that the next one compares.
    void SetUp() override { LoggedController::log().clear(); }

    static std::shared_ptr<LoggedController> make(const std::string& name, bool forwards = true)
    {
        return std::make_shared<LoggedController>(name, forwards);
    }
    static const Lines& log() { return LoggedController::log(); }
};

TEST_F(ContainingFallback, EveryPlatformOperationRunsItsFallbackAndTheFallbackSelectorThePrevious)
{
    ASSERT_EQ(replacedOperations().size(), 24u);
    EXPECT_EQ(replacedOperations().front().first,
        pf::String("automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers"));
    // The list is ordered and both of its ends are pinned along with its length. Adding, dropping
    // or moving a pair at either end means changing these expectations too.
    EXPECT_EQ(replacedOperations().back(), (std::pair<pf::String, pf::String> { "dealloc", "lg_dealloc" }));
    auto entry = pf::ClassRegistry::shared().classNamed("ViewController");
    for (const auto& [platformSelector, fallbackSelector] : replacedOperations()) {
        auto platform = entry->ownMethod(platformSelector);
        auto fallback = entry->ownMethod(fallbackSelector);
        // This has to stop the test, since the next line dereferences both results.
        ASSERT_TRUE(platform && fallback) << platformSelector.utf8();
        // Equal implementations would mean that the lg_ selector leads back into the fallback
        // instead of to the code it replaced.
        EXPECT_NE(platform->implementation, fallback->implementation) << platformSelector.utf8();
    }
    // The exchanged pair of the removal: the platform selector removes, the fallback selector reaches the raising
    // original.
    auto parent = make("parent");
    auto child = make("child");
    gv_addChildViewController(*parent, child);
    // The try block stands in for EXPECT_THROW because the reason is compared as well, which
    // proves that this raise comes from the original removal and not from some other assertion.
    try {
        pf::ClassRegistry::shared().perform(*parent, "lg_gv_removeChildViewController:", { pf::Value(child) });
        ADD_FAILURE() << "the original must raise";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.reason(),
            pf::String("You should not be able to get here Pre-Rel0500 this gets swizzled with "
                       "lg_gv_removeChildViewController Post-Rel0500. It should never be called"));
    }
    // Removal by the regular route goes through the exchanged platform selector, so here it has to
    // empty the list instead of raising.
    gv_removeFromParentViewController(*child);
    EXPECT_TRUE(gv_childViewControllers(*parent).empty());
    EXPECT_TRUE(parent->childViewControllers().empty()) << "the platform's own list was never used";
}

TEST_F(ContainingFallback, AddingTwiceKeepsOneEntryAndAnotherParentLetsGoFirst)
{
    auto first = make("first");
    auto second = make("second");
    auto child = make("child");
    EXPECT_TRUE(gv_childViewControllers(*first).empty()) << "nil before the first child";
    gv_addChildViewController(*first, child);
    gv_addChildViewController(*first, child);
    EXPECT_EQ(gv_childViewControllers(*first).size(), 1u);
    EXPECT_EQ(gv_parentViewController(*child), first);
    EXPECT_TRUE(child->isMovingToParentViewController());
    // Adding sends just the "will" half of the move. The controller counts as moving until the
    // caller sends the "did" half, which is why the test does it by hand here.
    child->didMoveToParentViewController(first.get());
    EXPECT_FALSE(child->isMovingToParentViewController());

    gv_addChildViewController(*second, child);
    // The first two lines come from the first add and the explicit call above; the repeated add
    // wrote nothing. Moving to the second parent then sends both nil calls for leaving the first
    // one before the new "will" call. No closing "did" line follows, because nobody has sent it
    // yet.
    EXPECT_EQ(log(),
        (Lines { "child willMoveToParent", "child didMoveToParent", "child willMoveToParent nil",
            "child didMoveToParent nil", "child willMoveToParent" }));
    EXPECT_TRUE(gv_childViewControllers(*first).empty());
    EXPECT_EQ(gv_parentViewController(*child), second);
    EXPECT_EQ(child->parentViewController(), nullptr) << "the platform's parent stays unset";

    auto orphan = make("orphan");
    gv_removeFromParentViewController(*orphan);
    EXPECT_EQ(log().size(), 5u) << "removing a controller without a parent does nothing";
}

TEST_F(ContainingFallback, AChildOutlivingItsParentReadsNoParent)
{
    auto child = make("child");
    {
        auto parent = make("parent");
        gv_addChildViewController(*parent, child);
        // Checked inside the scope to show that the link was really there, so that the null read
        // afterwards comes from the parent's end and not from a failed add.
        ASSERT_EQ(gv_parentViewController(*child), parent);
    }
    // The block held the last outside reference to the parent. If the child's link owned its
    // parent, the parent would still be alive here and would be returned.
    EXPECT_EQ(gv_parentViewController(*child), nullptr);
}

TEST_F(ContainingFallback, HostsThatCannotHostAndSelfAdditionAreAssertionFailures)
{
    auto navigation = std::make_shared<pf::NavigationController>();
    auto tabs = pf::TabBarController::create();
    auto child = make("child");
    EXPECT_THROW(gv_addChildViewController(*navigation, child), pf::Exception);
    EXPECT_THROW(gv_addChildViewController(*tabs, child), pf::Exception);
    EXPECT_THROW(gv_addChildViewController(*child, child), pf::Exception);
    EXPECT_THROW(child->cancelBeginAppearanceTransition(), pf::Exception);
    // The child would have logged a willMoveToParent line, so an empty log shows that the refusals
    // come before any containment call is sent.
    EXPECT_TRUE(log().empty());
}

TEST_F(ContainingFallback, AppearanceReachesOnlyChildrenInsideTheViewAndRunsTheParentsOwnCalls)
{
    auto parent = make("parent");
    auto inside = make("inside");
    auto outside = make("outside");
    gv_addChildViewController(*parent, inside);
    gv_addChildViewController(*parent, outside);
    parent->view()->addSubview(inside->view());
    // Loads the outside child's view without placing it under the parent's. Its silence below is
    // then due to where the view is, not to the view being unloaded.
    outside->view();
    LoggedController::log().clear();

    // The first begin raises the transition count to 1 and sends the "will" calls. The third still
    // reports a count of 1, so repeats complain without counting up, and a single end is enough to
    // balance all three.
    parent->beginAppearanceTransition(true, true);
    parent->beginAppearanceTransition(true, true);
    testing::internal::CaptureStdout();
    parent->beginAppearanceTransition(true, true);
    std::string logged = testing::internal::GetCapturedStdout();
    parent->endAppearanceTransition();
    // The end call takes no arguments, yet "did" arrives as appearing and animated: both values
    // are remembered from the begin call. Parent lines precede those of the child, and the outside
    // child has none.
    EXPECT_EQ(log(),
        (Lines { "parent viewWillAppear YES", "inside viewWillAppear YES", "parent viewDidAppear YES",
            "inside viewDidAppear YES" }));
    EXPECT_NE(logged.find("beginAppearanceTransition Unbalance in: <parent>, appearanceTransitionCount == <1> when "
                          "it should be <0>"),
        std::string::npos)
        << logged;

    LoggedController::log().clear();
    // Starting a second transition also shows that the end above brought the count back to zero,
    // since a leftover count would have stopped the "will" calls.
    parent->beginAppearanceTransition(false, false);
    parent->endAppearanceTransition();
    EXPECT_EQ(log(),
        (Lines { "parent viewWillDisappear NO", "inside viewWillDisappear NO", "parent viewDidDisappear NO",
            "inside viewDidDisappear NO" }));
}

TEST_F(ContainingFallback, EndWithoutBeginOnlyLogs)
{
    auto controller = make("alone");
    testing::internal::CaptureStdout();
    // With no transition open the count is 0 where an end expects 1, so neither a "did" call nor
    // an exception results, just the message. The name in it comes from LoggedController's
    // description().
    controller->endAppearanceTransition();
    std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log().empty());
    EXPECT_NE(logged.find("beginAppearanceTransition Unbalance in: <alone>, appearanceTransitionCount == <0> when it "
                          "should be <1>"),
        std::string::npos)
        << logged;
}

TEST_F(ContainingFallback, WithoutForwardingTheParentStillRunsItsOwnCallsAndChildrenGetNothing)
{
    auto parent = make("parent", false);
    auto child = make("child");
    gv_addChildViewController(*parent, child);
    // The child's view is put inside the parent's so that the view condition is met. The refusal
    // to forward is then the one reason left for the child's silence.
    parent->view()->addSubview(child->view());
    LoggedController::log().clear();
    parent->viewWillAppear(false);
    parent->viewDidAppear(false);
    parent->viewDidDisappear(true);
    parent->willRotateToInterfaceOrientation(pf::InterfaceOrientation::LandscapeLeft, 0.3);
    EXPECT_EQ(log(),
        (Lines { "parent viewWillAppear NO", "parent viewDidAppear NO", "parent viewDidDisappear YES",
            "parent willRotate 3" }));
}

TEST_F(ContainingFallback, RotationAndMemoryWarningsReachEveryChildWithoutTheViewCondition)
{
    auto parent = make("parent");
    auto child = make("child"); // its view is never loaded
    gv_addChildViewController(*parent, child);
    LoggedController::log().clear();
    // The methods are called directly, without a window or a rotation driver, so nothing updates
    // the parent's own interface orientation during this test.
    parent->willRotateToInterfaceOrientation(pf::InterfaceOrientation::LandscapeRight, 0.3);
    parent->willAnimateRotationToInterfaceOrientation(pf::InterfaceOrientation::LandscapeRight, 0.3);
    parent->didRotateFromInterfaceOrientation(pf::InterfaceOrientation::Portrait);
    parent->didReceiveMemoryWarning();
    // Each call reaches the parent first and then the child. In the animation step the parent
    // still reads 1, its unchanged portrait value, while the child already reads 4: the child's
    // orientation is updated before its call is forwarded.
    EXPECT_EQ(log(),
        (Lines { "parent willRotate 4", "child willRotate 4", "parent willAnimateRotation 4 interface 1",
            "child willAnimateRotation 4 interface 4", "parent didRotate 1", "child didRotate 1",
            "parent didReceiveMemoryWarning", "child didReceiveMemoryWarning" }));
}

TEST_F(ContainingFallback, TheDriversRotationReachesChildrenOnlyThroughTheFallback)
{
    // The animation must run on virtual time so that its end can be reached by advancing the clock
    // instead of by waiting.
    pf::Clock::setVirtual();
    auto window = pf::Window::create(pf::Rect(0, 0, 40, 60));
    auto parent = make("parent");
    auto child = make("child");
    gv_addChildViewController(*parent, child);
    window->setRootViewController(parent);
    LoggedController::log().clear();
    ASSERT_TRUE(pf::testing::rotate(*window, pf::InterfaceOrientation::LandscapeLeft, 0.2));
    pf::testing::runMainUntilIdle();
    // Advancing by 0.3 passes the end of the 0.2 second rotation, after which the didRotate lines
    // are due.
    pf::Clock::advance(0.3);
    EXPECT_EQ(log(),
        (Lines { "parent willRotate 3", "child willRotate 3", "parent willAnimateRotation 3 interface 3",
            "child willAnimateRotation 3 interface 3", "parent didRotate 1", "child didRotate 1" }))
        << "each call once: the platform of this release forwards nothing itself";
    // The window goes first and the main queue is drained after it, while the clock is still
    // virtual. Animations, status bar orientation and clock are process-wide and would otherwise
    // leak into later tests.
    window.reset();
    pf::testing::runMainUntilIdle();
    pf::testing::resetAnimations();
    pf::Device::current().setStatusBarOrientation(pf::InterfaceOrientation::Portrait);
    pf::Clock::setReal();
}

TEST_F(ContainingFallback, MethodListHelpers)
{
    auto entry = pf::ClassRegistry::shared().classNamed("ViewController");
    auto list = entry->methodList();
    auto present = entry->lookUpMethod("viewWillAppear:");
    ASSERT_TRUE(present);
    EXPECT_TRUE(methodListContainsMethod(list, list.size(), &*present));
    // The count limits the search: with 0 nothing is looked at, although the method is in the
    // list.
    EXPECT_FALSE(methodListContainsMethod(list, 0, &*present));
    EXPECT_FALSE(methodListContainsMethod(list, list.size(), nullptr));
    pf::Method stranger { "noSuchOperation", nullptr, "v@:" };
    EXPECT_FALSE(methodListContainsMethod(list, list.size(), &stranger));

    // Here too the count decides. With 1 the missing second selector is never reached; with 2 it
    // is, and the failure has to name it.
    assertInstancesRespondToSelectors(*entry, { "viewWillAppear:", "noSuchOperation" }, 1);
    try {
        assertInstancesRespondToSelectors(*entry, { "viewWillAppear:", "noSuchOperation" }, 2);
        ADD_FAILURE() << "the missing selector must fail";
    } catch (const pf::Exception& exception) {
        EXPECT_NE(exception.reason().utf8().find("ViewController instances must respond to selector noSuchOperation"),
            std::string::npos);
    }
    // The selector to install from is absent from the list, so there is no method to put in place
    // and the helper raises.
    EXPECT_THROW(addMethodInPlaceOfMethodExistingMethodsCount("lg_missing", "viewWillAppear:", list, list.size()),
        pf::Exception);
}

} // namespace
