/*
 * Swaps methods of registered classes at run time for wrappers that log the call, then checks that
 * ordinary C++ calls on the controllers pass through them and still get the built-in behaviour.
 * Both tests take the same path: build a window and controllers, decorate an operation by class
 * and selector name, call the public method, and compare the fixture's log with the expected
 * selectors. The fixture runs on a virtual clock, and its teardown drains pending work before it
 * resets the runtime.
 */
#include "framework/Transitions/GVSlideTransition.h"
#include "framework/View Controllers/GVPopupController.h"
#include "framework/View Controllers/GVSegmentedViewController.h"
#include "framework/View Controllers/GVViewController.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pf::Rect;
using pf::ViewController;

class RuntimeDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
    }
    // Work already queued runs first, then the clock moves on by 5 so that delayed work falls due,
    // and the second drain runs that. The wrappers hold a plain pointer to this fixture's log, so
    // none may run after the fixture is gone.
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(5);
        pf::testing::runMainUntilIdle();
        pf::testing::resetRuntime();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }

    // Wraps the class's operation: logs, then runs what was there before.
    void decorate(const char* className, const char* selector)
    {
        auto cls = pf::ClassRegistry::shared().classNamed(className);
        ASSERT_TRUE(cls) << className;
        // The old implementation is known only once the new one is installed, so the wrapper
        // captures this shared cell and the assignment below fills it afterwards.
        auto previous = std::make_shared<pf::Implementation>();
        auto* lines = &log;
        std::string name = selector;
        *previous = cls->setMethodImplementation(selector,
            pf::makeImplementation([previous, lines, name](pf::Object* receiver, const pf::Arguments& arguments) {
                lines->push_back(name);
                return (**previous)(receiver, arguments);
            }));
        ASSERT_TRUE(*previous) << selector;
    }

    std::vector<std::string> log;
};

TEST_F(RuntimeDispatchTest, ADecorationWrapsTheQueuingStepOfEveryBaseController)
{
    auto window = pf::Window::create(Rect(0, 0, 100, 100));
    auto parent = GVViewController::create();
    window->setRootViewController(parent);
    auto from = ViewController::create(), to = ViewController::create();
    parent->view()->addSubview(from->view());
    ViewController_gv_ViewControllerContaining::gv_addChildViewController(*parent, from);
    // The call under test is the public method without the underscore. A log entry therefore shows
    // that it reaches this inner operation through the runtime and not by a direct C++ call.
    decorate("GVViewController", "_transitionFromViewController:toViewController:transition:reverse:");

    auto queued = parent->transitionFromViewController(from, to, GVSlideTransition::transition(), false);
    EXPECT_EQ(log, (std::vector<std::string> { "_transitionFromViewController:toViewController:transition:reverse:" }));
    ASSERT_TRUE(queued) << "the previous implementation still queues it";
    EXPECT_EQ(queued->toViewController(), to);

    // Emptied so that the count below covers the segmented controller alone. Only GVViewController
    // was decorated, so its one entry has to come through inheritance.
    log.clear();
    auto segmented = GVSegmentedViewController::create();
    segmented->setViewControllers({ ViewController::create(), ViewController::create() });
    segmented->view();
    segmented->setSelectedIndex(1);
    EXPECT_EQ(log.size(), 1u) << "the subclass inherits the decorated operation";
}

TEST_F(RuntimeDispatchTest, APopupsPresentationAndDismissalGoThroughTheRuntimeAndItsMaskReadsByKey)
{
    auto window = pf::Window::create(Rect(0, 0, 100, 100));
    auto parent = ViewController::create();
    window->setRootViewController(parent);
    auto popups = GVPopupController::create();
    decorate("GVPopupController", "presentPopupViewController:parent:dimmedView:animated:");
    decorate("GVPopupController", "dismissPopupViewControllerAnimated:");
    popups->presentPopupViewController(ViewController::create(), parent, parent->view(), false);
    // Read while the popup is still presented, before the dismissal below. The lookup by key must
    // give the same button as the C++ accessor.
    auto mask = pf::ClassRegistry::shared().valueForKey(*popups, "_mask").objectAs<pf::Button>();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask, popups->mask());
    bool completed = false;
    popups->dismissPopupViewControllerAnimated(false, [&] { completed = true; });
    // Nothing runs the main queue in between, so an unanimated dismissal has to call its
    // completion before it returns.
    EXPECT_TRUE(completed) << "the completion reaches the built-in dismissal";
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "presentPopupViewController:parent:dimmedView:animated:", "dismissPopupViewControllerAnimated:" }));
}

} // namespace
