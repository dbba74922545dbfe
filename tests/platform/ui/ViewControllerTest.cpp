/*
 * Checks the life of a view controller: loading and unloading its view, appearance calls,
 * containment, presentation and rotation. LoggingController turns the callbacks it overrides into
 * lines of a shared log, and most checks compare that log in exact order. The fixture replaces the
 * device's screen, system version and orientation and restores them afterwards, since the device
 * object outlives a test. Transitions are finished by the test through ManualAnimator or by
 * advancing the virtual clock.
 */
#include "platform/ui/ViewController.h"

#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Application.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using pf::Clock;
using pf::InterfaceOrientation;
using pf::Rect;
using pf::View;
using pf::ViewController;

// Writes every call it gets into a shared log, under its name.
class LoggingController : public ViewController {
public:
    // The parameters share their names with the members; inside the parentheses the parameter is
    // meant, so the member is set from it.
    LoggingController(std::vector<std::string>& log, std::string name, const pf::String& nib = pf::String())
        : ViewController(nib)
        , log(log)
        , name(std::move(name))
    {
    }
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewDidUnload() override { note("viewDidUnload"); }
    void viewWillAppear(bool animated) override { note("viewWillAppear", animated); }
    void viewDidAppear(bool animated) override { note("viewDidAppear", animated); }
    void viewWillDisappear(bool animated) override { note("viewWillDisappear", animated); }
    void viewDidDisappear(bool animated) override { note("viewDidDisappear", animated); }
    // The line is written before the base class runs, so whatever the base call sets off is logged
    // after it. The parent is null when the child is leaving.
    void willMoveToParentViewController(ViewController* parent) override
    {
        note(parent ? "willMoveToParent" : "willMoveToParent nil");
        ViewController::willMoveToParentViewController(parent);
    }
    void didMoveToParentViewController(ViewController* parent) override
    {
        note(parent ? "didMoveToParent" : "didMoveToParent nil");
        ViewController::didMoveToParentViewController(parent);
    }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override
    {
        // Being asked is logged as well, so a test can see which controllers the platform
        // consults.
        note("shouldAutorotate");
        return true;
    }
    void willRotateToInterfaceOrientation(InterfaceOrientation o, double) override
    {
        note("willRotate " + std::to_string(int(o)));
    }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation o, double) override
    {
        // Adds the layer's width at the moment of the call, which shows whether layout has already
        // taken the new size. std::to_string prints six decimals, so 60 reads 60.000000.
        note("willAnimateRotation " + std::to_string(int(o)) + " in context "
            + std::to_string(view()->layer().bounds().size.width));
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation o) override
    {
        note("didRotate from " + std::to_string(int(o)));
    }

    // Appends YES or NO only when a flag is given; calls without one, such as viewDidLoad, leave
    // the line bare.
    void note(const std::string& what, std::optional<bool> animated = std::nullopt)
    {
        log.push_back(name + " " + what + (animated ? (*animated ? " YES" : " NO") : ""));
    }
    // Refers to the fixture's vector, so a controller must not write after the fixture is gone.
    std::vector<std::string>& log;
    std::string name;
};

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        savedScreen = pf::Device::current().mainScreen();
        savedVersion = pf::Device::current().systemVersion();
        savedOrientation = pf::Device::current().statusBarOrientation();
        // Works on a copy, so savedScreen keeps the values that TearDown puts back.
        pf::ScreenFacts facts = savedScreen;
        // The small 40 by 60 screen appears again in expected frames, such as the default view
        // size and the slide's starting offset.
        facts.boundsWidth = 40;
        facts.boundsHeight = 60;
        facts.scale = 1;
        pf::Device::current().setMainScreen(facts);
        // Appearance calls are forwarded to children at this version; a test that needs the older
        // behaviour lowers it itself.
        pf::Device::current().setSystemVersion("7.0");
        pf::Device::current().setStatusBarOrientation(InterfaceOrientation::Portrait);
        window = pf::Window::create(Rect(0, 0, 40, 60));
    }
    void TearDown() override
    {
        // The window goes first, so that work set off by its release is drained by the next call
        // while clock and device are still the test's.
        window.reset();
        pf::testing::runMainUntilIdle();
        // A registered factory can capture locals of its test by reference, and those are gone by
        // now, so it must not stay for a later test to load.
        pf::NibRegistry::reset();
        pf::Device::current().setMainScreen(savedScreen);
        pf::Device::current().setSystemVersion(savedVersion);
        pf::Device::current().setStatusBarOrientation(savedOrientation);
        pf::testing::resetAnimations();
        Clock::setReal();
    }

    std::shared_ptr<LoggingController> make(const std::string& name, const pf::String& nib = pf::String())
    {
        return std::make_shared<LoggingController>(log, name, nib);
    }

    pf::ScreenFacts savedScreen;
    pf::String savedVersion;
    InterfaceOrientation savedOrientation {};
    std::shared_ptr<pf::Window> window;
    std::vector<std::string> log;
};

using Lines = std::vector<std::string>;

TEST_F(ViewControllerTest, ViewLoadsFromItsNibOnFirstUseAndUnloadsOffScreenOnAMemoryWarning)
{
    std::shared_ptr<View> outlet;
    // The factory returns the root view and hands the inner one out through the captured variable,
    // which then serves to check the lookup by tag.
    pf::NibRegistry::registerNib("Card", [&](ViewController& owner) {
        auto root = View::create(Rect(0, 0, 20, 30));
        outlet = View::create(Rect(1, 1, 5, 5));
        outlet->setTag(42);
        root->addSubview(outlet);
        return root;
    });
    auto controller = make("card", "Card");
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    EXPECT_EQ(view->frame(), Rect(0, 0, 20, 30));
    EXPECT_EQ(view->viewWithTag(42), outlet);
    EXPECT_EQ(controller->view(), view) << "loaded once";

    window->addSubview(view);
    // Being inside a window is what keeps the view here; the controller itself was not made the
    // window's root.
    pf::Application::sharedApplication()->receiveMemoryWarning();
    EXPECT_TRUE(controller->isViewLoaded()) << "a view on screen stays";
    view->removeFromSuperview();
    // The local pointer still holds the view, so what this checks is that the controller lets go
    // of its view, not that the view is destroyed.
    pf::Application::sharedApplication()->receiveMemoryWarning();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(log, (Lines { "card viewDidLoad", "card viewDidUnload" }));

    auto plain = ViewController::create("NoSuchNib");
    EXPECT_EQ(plain->view()->frame(), Rect(0, 0, 40, 60)) << "without a registered nib: the screen's size";
}

// Nested begin and end calls must collapse into one pair of callbacks, and a child takes part only
// if its view lies inside the parent's view.
TEST_F(ViewControllerTest, AppearanceCallsComeInPairsAndReachChildrenInsideTheView)
{
    auto parent = make("parent");
    auto inside = make("inside");
    auto outside = make("outside");
    parent->addChildViewController(inside);
    inside->didMoveToParentViewController(parent.get());
    parent->addChildViewController(outside);
    parent->view()->addSubview(inside->view());
    outside->view(); // loaded, but not inside the parent's view
    // Drops the loading and containment lines, which would otherwise come ahead of the appearance
    // calls.
    log.clear();

    // The first argument says the view is appearing, the second that it is animated. The repeated
    // begin and the repeated end add no lines.
    parent->beginAppearanceTransition(true, true);
    parent->beginAppearanceTransition(true, true);
    parent->endAppearanceTransition();
    parent->endAppearanceTransition();
    EXPECT_EQ(log,
        (Lines { "parent viewWillAppear YES", "inside viewWillAppear YES", "parent viewDidAppear YES",
            "inside viewDidAppear YES" }));
}

TEST_F(ViewControllerTest, BelowReleaseFiveThePlatformForwardsNothing)
{
    // The child's view is placed inside the parent's, so at the fixture's 7.0 it would be told
    // too; only the version makes the difference.
    pf::Device::current().setSystemVersion("4.3");
    auto parent = make("parent");
    auto child = make("child");
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    log.clear();
    parent->beginAppearanceTransition(true, false);
    parent->endAppearanceTransition();
    EXPECT_EQ(log, (Lines { "parent viewWillAppear NO", "parent viewDidAppear NO" }));
}

// Adding a child announces the move but does not finish it: didMoveToParent for the new parent is
// left to the container, so the child still counts as moving in.
TEST_F(ViewControllerTest, ContainmentMovesAChildBetweenParents)
{
    auto first = make("first");
    auto second = make("second");
    auto child = make("child");
    first->addChildViewController(child);
    EXPECT_TRUE(child->isMovingToParentViewController());
    // Adding the child to the parent it already has changes nothing and writes no line.
    first->addChildViewController(child);
    // Moving straight to another parent first tells the child it has left the old one, hence the
    // nil line, and then announces the new one.
    second->addChildViewController(child);
    EXPECT_EQ(log, (Lines { "child willMoveToParent", "child didMoveToParent nil", "child willMoveToParent" }));
    EXPECT_TRUE(first->childViewControllers().empty());
    ASSERT_EQ(second->childViewControllers().size(), 1u);
    EXPECT_EQ(child->parentViewController(), second);
    // The test holds the only lasting reference to this parent, so the reset destroys it and the
    // child's pointer must read null.
    second.reset();
    EXPECT_EQ(child->parentViewController(), nullptr) << "the parent is not retained by its child";
}

// An animator that places the presented view at the context's final frame and finishes when the test says so.
class ManualAnimator : public pf::AnimatedTransitioning {
public:
    double transitionDuration(pf::TransitionContext&) override { return 0.5; }
    void animateTransition(pf::TransitionContext& context) override
    {
        // Keeps the context alive after this method returns, so the test can look at it and
        // complete it later. The next transition replaces it.
        running = std::static_pointer_cast<pf::TransitionContext>(context.shared_from_this());
        auto to = context.toViewController();
        // An empty final frame gives no place to put the view, so it is then left where it is.
        if (context.finalFrameForViewController(*to).size.width > 0) {
            to->view()->setFrame(context.finalFrameForViewController(*to));
            context.containerView()->addSubview(to->view());
        }
    }
    // Gathers one entry per finished transition, which reveals a completion that is reported
    // twice.
    void animationEnded(bool completed) override { ended.push_back(completed); }
    std::shared_ptr<pf::TransitionContext> running;
    std::vector<bool> ended;
};

// Hands out the same animator for presenting and dismissing, so running and ended follow both
// transitions in turn.
class AnimatorVendor : public pf::ViewControllerTransitioningDelegate {
public:
    std::shared_ptr<pf::AnimatedTransitioning> animationControllerForPresentedController(
        ViewController&, ViewController&, ViewController&) override
    {
        return animator;
    }
    std::shared_ptr<pf::AnimatedTransitioning> animationControllerForDismissedController(ViewController&) override
    {
        return animator;
    }
    std::shared_ptr<ManualAnimator> animator = std::make_shared<ManualAnimator>();
};

TEST_F(ViewControllerTest, PresentationRunsThroughTheDelegatesAnimatorAndContext)
{
    auto root = make("root");
    window->setRootViewController(root);
    auto sheet = make("sheet");
    auto vendor = std::make_shared<AnimatorVendor>();
    sheet->setTransitioningDelegate(vendor);
    log.clear();
    int completions = 0;
    root->presentViewController(sheet, true, [&] { ++completions; });
    ASSERT_TRUE(vendor->animator->running);
    // This reference is good only while running holds the context; the dismissal stores a new one
    // there, so the test takes a second reference for it.
    auto& context = *vendor->animator->running;
    EXPECT_EQ(context.fromViewController(), root);
    EXPECT_EQ(context.toViewController(), sheet);
    EXPECT_TRUE(context.isAnimated());
    EXPECT_EQ(context.presentationStyle(), pf::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(context.containerView()->superview(), window);
    EXPECT_TRUE(sheet->isBeingPresented());
    EXPECT_EQ(completions, 0);
    context.completeTransition(true);
    // A second completion must be ignored: the counter stays at 1 and the log gets no extra pair.
    context.completeTransition(true);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(sheet->isBeingPresented());
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), root);
    // Full screen covers the presenter, so root disappears. The sheet's call comes before root's
    // in both the will and the did phase, and the dismissal keeps that order.
    EXPECT_EQ(log,
        (Lines { "sheet viewDidLoad", "sheet viewWillAppear YES", "root viewWillDisappear YES",
            "sheet viewDidAppear YES", "root viewDidDisappear YES" }));

    log.clear();
    // Even without animation the dismissal goes through the animator. The flag shows up in
    // isAnimated and in the NO of the logged lines.
    sheet->dismissViewControllerAnimated(false);
    auto& dismissal = *vendor->animator->running;
    EXPECT_EQ(dismissal.fromViewController(), sheet);
    EXPECT_FALSE(dismissal.isAnimated());
    EXPECT_EQ(dismissal.finalFrameForViewController(*sheet), Rect()) << "the dismissed view leaves";
    dismissal.completeTransition(true);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->view()->superview(), nullptr);
    // Two transitions give two entries, although the first was completed twice.
    EXPECT_EQ(vendor->animator->ended, (std::vector<bool> { true, true }));
    EXPECT_EQ(log,
        (Lines { "sheet viewWillDisappear NO", "root viewWillAppear NO", "sheet viewDidDisappear NO",
            "root viewDidAppear NO" }));
}

TEST_F(ViewControllerTest, CustomStyleLeavesThePresenterOnScreenWithoutAppearanceCalls)
{
    auto root = make("root");
    window->setRootViewController(root);
    auto sheet = make("sheet");
    // With this style the presenter stays visible behind the sheet, so it neither leaves the
    // window nor hears that it disappears.
    sheet->setModalPresentationStyle(pf::ModalPresentationStyle::Custom);
    log.clear();
    root->presentViewController(sheet, false);
    EXPECT_EQ(log, (Lines { "sheet viewDidLoad", "sheet viewWillAppear NO", "sheet viewDidAppear NO" }));
    EXPECT_EQ(root->view()->superview(), window);
}

TEST_F(ViewControllerTest, PlatformSlideWithoutAnimatorEndsAfterItsDuration)
{
    auto root = make("root");
    window->setRootViewController(root);
    auto sheet = make("sheet");
    bool done = false;
    root->presentViewController(sheet, true, [&] { done = true; });
    // Gives queued main-loop work its turn before time moves.
    pf::testing::runMainUntilIdle();
    Clock::advance(0.15);
    EXPECT_FALSE(done);
    // Reads the value on its way during the animation; the model transform would not show the
    // progress. m42 is the vertical shift, and 30 is half of the 60 point screen height.
    auto shown = std::get<pf::Transform3D>(sheet->view()->layer().presentationValue("transform"));
    EXPECT_NEAR(shown.m42, 30, 1e-6) << "half way up from one screen height below";
    // Together 0.35 seconds have passed, which takes the slide beyond its end and runs the
    // completion.
    Clock::advance(0.2);
    EXPECT_TRUE(done);
}

TEST_F(ViewControllerTest, RotationSendsItsCallsAroundAnAnimatedLayoutPass)
{
    auto root = make("root");
    auto child = make("child");
    root->addChildViewController(child);
    // Loading the view here also puts its viewDidLoad line before the log is cleared, instead of
    // in the middle of the rotation.
    child->view(); // 40 wide, and not resized by its parent
    window->setRootViewController(root);
    log.clear();
    ASSERT_TRUE(pf::testing::rotate(*window, InterfaceOrientation::LandscapeLeft, 0.3));
    EXPECT_EQ(pf::Device::current().statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(window->bounds().size, (pf::Size { 60, 40 })) << "the screen's sides swap";
    EXPECT_EQ(root->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(child->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_FALSE(root->view()->layer().animationKeys().empty()) << "the layout pass ran inside the context";
    // Only the root is asked for permission, then the calls go parent first. The numbers are the
    // enum values, 3 for the new orientation and 1 for the old. Root already measures 60 when its
    // animation call comes, so layout has taken the new size by then.
    Lines expected { "root shouldAutorotate", "root willRotate 3", "child willRotate 3",
        "root willAnimateRotation 3 in context 60.000000", "child willAnimateRotation 3 in context 40.000000" };
    EXPECT_EQ(log, expected);
    // The log is not cleared, so the second comparison also proves that didRotate came after the
    // 0.3 seconds and not before.
    pf::testing::runMainUntilIdle();
    Clock::advance(0.3);
    expected.push_back("root didRotate from 1");
    expected.push_back("child didRotate from 1");
    EXPECT_EQ(log, expected);
}

TEST_F(ViewControllerTest, RefusedOrientationChangesNothing)
{
    // A plain controller, because LoggingController agrees to any orientation while the default
    // refuses this one.
    auto root = ViewController::create();
    window->setRootViewController(root);
    EXPECT_FALSE(pf::testing::rotate(*window, InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(pf::Device::current().statusBarOrientation(), InterfaceOrientation::Portrait);
    // The counter is read first and compared by difference, because SetUp does not reset it.
    size_t before = pf::testing::attemptRotationCount();
    ViewController::attemptRotationToDeviceOrientation();
    EXPECT_EQ(pf::testing::attemptRotationCount(), before + 1);
}

} // namespace
