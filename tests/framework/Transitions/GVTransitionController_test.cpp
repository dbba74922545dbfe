/*
 * Checks the slide-up presentation and slide-down dismissal that the controller supplies as a
 * transitioning delegate. The fixture gives a presented controller this delegate and lets four
 * handlers write timestamped lines into one event list. Tests present or dismiss, move the virtual
 * clock with settle, and compare the events, the frames or rendered pictures. The animator made at
 * presentation is used again at dismissal, so a dismissal with no presentation before it gets none
 * and falls back on the platform.
 */
#include "framework/Transitions/GVTransitionController.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"

#include <gtest/gtest.h>

namespace {

using pf::Clock;
using pf::Rect;
using pf::View;
using pf::ViewController;

class GVTransitionControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        // The main screen belongs to the whole process, so a copy of its facts is kept for
        // TearDown to put back. At scale 1 a golden picture of the window has one pixel for each
        // point.
        saved = pf::Device::current().mainScreen();
        pf::ScreenFacts facts = saved;
        facts.boundsWidth = 80;
        facts.boundsHeight = 120;
        facts.scale = 1;
        pf::Device::current().setMainScreen(facts);
        window = pf::Window::create(Rect(0, 0, 80, 120));
        presenter = ViewController::create();
        presenter->view()->setBackgroundColor(pf::Color::rgb(0.2, 0.4, 0.8));
        window->setRootViewController(presenter);
        presented = ViewController::create();
        presented->view()->setBackgroundColor(pf::Color::rgb(0.95, 0.5, 0.2));
        auto stripe = View::create(Rect(10, 10, 60, 12));
        stripe->setBackgroundColor(pf::Color::white());
        presented->view()->addSubview(stripe);
        controller = GVTransitionController::create();
        // std::to_string prints six decimals, hence expected lines such as "willOpen @0.000000".
        controller->setWillOpenHandler([this] { events.push_back("willOpen @" + std::to_string(Clock::media())); });
        controller->setDidOpenHandler([this] { events.push_back("didOpen @" + std::to_string(Clock::media())); });
        controller->setWillCloseHandler([this] { events.push_back("willClose @" + std::to_string(Clock::media())); });
        controller->setDidCloseHandler([this] { events.push_back("didClose @" + std::to_string(Clock::media())); });
        presented->setTransitioningDelegate(controller);
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        window.reset();
        pf::Device::current().setMainScreen(saved);
        pf::testing::resetAnimations();
        Clock::setReal();
    }
    // Takes a length of time, counted from now. The queue runs first so that a slide just asked
    // for starts at the present time, and again to deliver the endings the step made due.
    void settle(double seconds)
    {
        pf::testing::runMainUntilIdle();
        Clock::advance(seconds);
        pf::testing::runMainUntilIdle();
    }

    pf::ScreenFacts saved;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<ViewController> presented;
    std::shared_ptr<GVTransitionController> controller;
    std::vector<std::string> events;
};

TEST_F(GVTransitionControllerTest, PresentationSlidesUpAndDismissalSlidesDownWithTheHandlersAround)
{
    controller->setDuration(0.3);
    presenter->presentViewController(presented, true);
    ASSERT_TRUE(controller->animator());
    EXPECT_TRUE(controller->animator()->appearing());
    EXPECT_EQ(controller->animator()->delegate(), controller);
    EXPECT_EQ(events, (std::vector<std::string> { "willOpen @0.000000" }));
    EXPECT_EQ(presented->view()->frame(), Rect(0, 0, 80, 120)) << "the context's final frame";
    // The slide ends at 0.3 but the clock goes on to 1.0, so the dismissal below starts at 1.0 and
    // ends at 1.3.
    settle(1);
    EXPECT_EQ(events, (std::vector<std::string> { "willOpen @0.000000", "didOpen @0.300000" }));
    EXPECT_TRUE(presented->view()->transform().isIdentity());

    auto animator = controller->animator();
    presented->dismissViewControllerAnimated(true);
    EXPECT_EQ(controller->animator(), animator) << "the dismissal reuses the presentation's animator";
    EXPECT_FALSE(animator->appearing());
    settle(0.15);
    // m42 is the vertical shift: 0.15 of 0.3 s is half the way, and half of the height of 120 is
    // 60.
    auto shown = std::get<pf::Transform3D>(presented->view()->layer().presentationValue("transform"));
    EXPECT_NEAR(shown.m42, 60, 1e-6) << "half of its own height down, half way through";
    settle(1);
    EXPECT_EQ(events.back(), "didClose @1.300000");
    EXPECT_EQ(events[2], "willClose @1.000000");
    EXPECT_TRUE(presented->view()->transform().isIdentity()) << "restored, so that it can be presented again";
    EXPECT_EQ(presented->view()->superview(), nullptr);
    EXPECT_EQ(presenter->view()->superview(), window) << "the presenting view is back in the window";
}

TEST_F(GVTransitionControllerTest, GoldenPresentationHalfWayThroughItsSlide)
{
    controller->setDuration(0.3);
    presenter->presentViewController(presented, true);
    settle(0.15);
    auto render = pf::testing::renderPresentation(*window);
    ASSERT_TRUE(render);
    EXPECT_TRUE(voxlet::testing::matchesGolden(
        *render, voxlet::testing::goldenFolder("framework/Transitions") + "/presentation-at-0.15-of-0.3.png"));
    // Rendered at the same moment as the picture above, but from the model values instead of those
    // in flight, so it shows the end position while the slide is half way.
    auto model = pf::testing::renderWindow(*window);
    EXPECT_TRUE(voxlet::testing::matchesGolden(
        *model, voxlet::testing::goldenFolder("framework/Transitions") + "/presentation-model.png"))
        << "the model is already at the end";
}

TEST_F(GVTransitionControllerTest, UnanimatedTransitionsRunTheSameStepsAtOnce)
{
    // The clock is not moved in this test, so stamps of 0 on both events show that the steps need
    // a run of the queue but no time.
    presenter->presentViewController(presented, false);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string> { "willOpen @0.000000", "didOpen @0.000000" }));
    presented->dismissViewControllerAnimated(false);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(GVTransitionControllerTest, CustomStyleTakesThePresentersFrame)
{
    // An origin of 20 and a height of 100 set this apart from the full 80 x 120 screen, so a
    // full-screen frame could not pass the check.
    presenter->view()->setFrame(Rect(0, 20, 80, 100));
    presented->setModalPresentationStyle(pf::ModalPresentationStyle::Custom);
    presenter->presentViewController(presented, false);
    EXPECT_EQ(presented->view()->frame(), Rect(0, 20, 80, 100));
}

TEST_F(GVTransitionControllerTest, DurationReachesTheStoredAnimatorAndZeroMeansPointFour)
{
    presenter->presentViewController(presented, true);
    auto animator = controller->animator();
    // An empty context is enough, because the answer comes from the animator's stored duration,
    // which no one has set yet.
    pf::TransitionContext context;
    EXPECT_EQ(animator->transitionDuration(context), 0.4);
    // 0.39 and then 0.02 more bracket the end at 0.4: one event, willOpen, before it and two at
    // 0.41.
    settle(0.39);
    EXPECT_EQ(events.size(), 1u) << "still sliding at 0.39 s";
    settle(0.02);
    EXPECT_EQ(events.size(), 2u);
    controller->setDuration(0.7);
    EXPECT_EQ(animator->duration(), 0.7);
    EXPECT_EQ(animator->transitionDuration(context), 0.7);
}

TEST_F(GVTransitionControllerTest, DismissalWithoutAPresentationRunsThePlatformsSlideAndNoHandler)
{
    EXPECT_EQ(controller->animationControllerForDismissedController(*presented), nullptr);
    auto other = std::make_shared<pf::ViewController>();
    presenter->presentViewController(other, false);
    // The delegate is attached after presenting, so the controller made no animator for this one
    // and has none to offer at dismissal.
    other->setTransitioningDelegate(controller);
    other->dismissViewControllerAnimated(true);
    settle(1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(GVTransitionControllerTest, AReleasedControllerReceivesNoNotices)
{
    presenter->presentViewController(presented, true);
    // The animator is held here so that it outlives the controller. Its link back does not keep
    // the controller alive, which is why it reads null once the fixture lets go, and the slide
    // ends with nobody to tell.
    auto animator = controller->animator();
    presented->setTransitioningDelegate(std::weak_ptr<pf::ViewControllerTransitioningDelegate>());
    events.clear();
    controller.reset();
    EXPECT_EQ(animator->delegate(), nullptr);
    settle(1);
    EXPECT_TRUE(events.empty());
}

} // namespace
