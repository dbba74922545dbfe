/*
 * Checks the geometry of a split view controller, and how its popover variant moves the left
 * controller between the column and a popover. The layout depends on the status bar orientation,
 * the view's size and the stored distances, so the helpers keep device, screen and window in step.
 * The popover variant also depends on the device idiom and needs a delegate before it appears. Its
 * delegate logs each callback as a short string, which lets the tests compare whole sequences.
 * Device settings outlive a test and are therefore restored after each one.
 */
#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/GVSplitPopViewController.h"
#include "framework/View Controllers/GVSplitViewController.h"
#include "framework/Views/GVPopoverBackgroundView.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Button.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pf::InterfaceOrientation;
using pf::Rect;

// A child that turns with the device; the platform's default keeps to portrait.
class Turning : public pf::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
};

// Upside-down portrait counts as portrait here, as does any value other than the two landscape
// ones.
bool isLandscape(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

class SplitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        // Kept because makeWindow overwrites the device's main screen, which later tests would
        // otherwise inherit.
        savedScreen = pf::Device::current().mainScreen();
    }
    // Pending work runs before the window goes, and the device is restored after that. The
    // platform caches are reset once the idiom is back to Phone, so that no answer cached for a
    // tablet reaches the next test.
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(5);
        pf::testing::runMainUntilIdle();
        window.reset();
        auto& device = pf::Device::current();
        device.setMainScreen(savedScreen);
        device.setStatusBarOrientation(InterfaceOrientation::Portrait);
        device.setIdiom(pf::UserInterfaceIdiom::Phone);
        GVResetPlatformCaches();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }

    // A window of the tablet's size for the orientation, its status bar set to match.
    void makeWindow(InterfaceOrientation orientation)
    {
        auto& device = pf::Device::current();
        device.setStatusBarOrientation(orientation);
        pf::Size size = isLandscape(orientation) ? pf::Size { 1024, 768 } : pf::Size { 768, 1024 };
        // The facts are copied, changed and written back, so whatever else they hold beyond the
        // bounds stays as it was.
        pf::ScreenFacts screen = device.mainScreen();
        screen.boundsWidth = size.width;
        screen.boundsHeight = size.height;
        device.setMainScreen(screen);
        window = pf::Window::create(Rect({ 0, 0 }, size));
    }

    // Changes the orientation in place, keeping the window and its root controller, which must
    // already be set. No rotation callback is sent from here; a caller that wants a new layout
    // asks for it.
    void orient(InterfaceOrientation orientation)
    {
        pf::Device::current().setStatusBarOrientation(orientation);
        pf::Size size = isLandscape(orientation) ? pf::Size { 1024, 768 } : pf::Size { 768, 1024 };
        window->setFrame(Rect({ 0, 0 }, size));
        window->rootViewController()->view()->setFrame(window->bounds());
    }

    // Both children are set before the controller becomes the root, so they are there when it
    // first loads and lays out. Calling it again within a test moves the same two children to a
    // new split controller.
    std::shared_ptr<GVSplitViewController> showSplit(InterfaceOrientation orientation)
    {
        makeWindow(orientation);
        auto split = GVSplitViewController::create();
        split->setLeftViewController(left);
        split->setRightViewController(right);
        window->setRootViewController(split);
        return split;
    }

    struct Geometry {
        Rect left, divider, right;
    };
    // Needs a controller that has been laid out, because the divider does not exist before the
    // first layout.
    static Geometry geometry(GVSplitViewController& split)
    {
        return { split.leftContainerView()->frame(), split.dividerView()->frame(),
            split.rightContainerView()->frame() };
    }

    pf::ScreenFacts savedScreen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ViewController> left = std::make_shared<Turning>();
    std::shared_ptr<pf::ViewController> right = std::make_shared<Turning>();
};

TEST_F(SplitTest, TheLayoutFollowsTheOrientationTheDistanceAndTheDividerWidth)
{
    // The landscape defaults are a column of 216 and a divider of 1, so the right pane starts at
    // 217 and gets 1024 - 217 = 807. In portrait the column is parked left of the view and the
    // divider lies flat: a portrait distance of 44 puts it at y 44 and the right pane at 45, with
    // 1024 - 45 = 979 left. A distance of 100.7 places the divider exactly there, but the right
    // pane starts at 101, its fraction dropped.
    struct Case {
        const char* name;
        InterfaceOrientation orientation;
        std::function<void(GVSplitViewController&)> adjust;
        Rect left, divider, right;
    } cases[] = {
        { "landscape defaults", InterfaceOrientation::LandscapeLeft, nullptr, Rect(0, 0, 216, 768),
            Rect(216, 0, 1, 768), Rect(217, 0, 807, 768) },
        { "portrait first", InterfaceOrientation::Portrait, nullptr, Rect(-320, 0, 320, 0), Rect(0, 0, 768, 1),
            Rect(0, 1, 768, 1023) },
        { "a distance wider than the view", InterfaceOrientation::LandscapeRight,
            [](GVSplitViewController& split) {
                // The view is narrowed to 768 first, and the distance of 1000 is then held to that
                // width, so the divider starts at 768.
                split.view()->setFrame(Rect(0, 0, 768, 768));
                split.setDistance(1000);
            },
            Rect(0, 0, 768, 768), Rect(768, 0, 1, 768), Rect(769, 0, -1, 768) },
        { "a negative distance", InterfaceOrientation::LandscapeLeft,
            [](GVSplitViewController& split) { split.setDistance(-50); }, Rect(0, 0, 0, 768), Rect(0, 0, 1, 768),
            Rect(1, 0, 1023, 768) },
        { "a negative divider width", InterfaceOrientation::LandscapeLeft,
            [](GVSplitViewController& split) {
                // The width setter only stores its value, so the layout has to be called by hand.
                // A width of -4 counts as 0, and the right pane begins at 216, where the column
                // ends.
                split.setDividerWidth(-4);
                split._layout();
            },
            Rect(0, 0, 216, 768), Rect(216, 0, 0, 768), Rect(216, 0, 808, 768) },
        { "a fractional distance", InterfaceOrientation::LandscapeLeft,
            [](GVSplitViewController& split) { split.setDistance(100.7); }, Rect(0, 0, 100.7, 768),
            Rect(100.7, 0, 1, 768), Rect(101, 0, 923, 768) },
        { "portrait band", InterfaceOrientation::Portrait,
            [](GVSplitViewController& split) { split.setPortraitDistance(44); }, Rect(-320, 0, 320, 0),
            Rect(0, 44, 768, 1), Rect(0, 45, 768, 979) },
        { "portrait ignoring the distance", InterfaceOrientation::Portrait,
            [](GVSplitViewController& split) {
                // Setting the distance afterwards is a real change and so lays out with the flag
                // in force: the divider stays at y 0 instead of moving to 44.
                split.setIgnoresDistanceInPortrait(true);
                split.setPortraitDistance(44);
            },
            Rect(-320, 0, 320, 0), Rect(0, 0, 768, 1), Rect(0, 1, 768, 1023) },
        { "portrait side by side", InterfaceOrientation::Portrait,
            [](GVSplitViewController& split) {
                // With the left view shown in portrait, the portrait distance is used as the
                // column's width, and the divider stands upright instead of lying flat.
                split.setShowLeftViewInPortrait(true);
                split.setPortraitDistance(2000);
            },
            Rect(0, 0, 1024, 0), Rect(1024, 0, 1, 1024), Rect(1025, 0, -257, 1024) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto split = showSplit(c.orientation);
        if (c.adjust)
            c.adjust(*split);
        Geometry g = geometry(*split);
        // Of the left rectangle only the origin and the width are compared, so the heights given
        // for it in the table are not checked.
        EXPECT_EQ(g.left.origin, c.left.origin);
        EXPECT_EQ(g.left.size.width, c.left.size.width);
        EXPECT_EQ(g.divider, c.divider);
        EXPECT_EQ(g.right, c.right);
        // Each child fills its container, whatever size the container was given.
        EXPECT_EQ(left->view()->frame(), split->leftContainerView()->bounds());
        EXPECT_EQ(right->view()->frame(), split->rightContainerView()->bounds());
    }
}

TEST_F(SplitTest, PortraitAfterLandscapeHidesTheColumnByItsLastWidth)
{
    // Starting in landscape gives the column a width of 216, and portrait then parks it at x -216.
    // A controller first laid out in portrait parks it at -320 instead, as the table of layouts
    // above shows.
    auto split = showSplit(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(split->leftContainerView()->frame().size.width, 216);
    orient(InterfaceOrientation::Portrait);
    split->_layout();
    EXPECT_EQ(split->leftContainerView()->frame().origin.x, -216);
    EXPECT_EQ(split->rightContainerView()->frame(), Rect(0, 1, 768, 1023));
    EXPECT_EQ(split->dividerView()->frame(), Rect(0, 0, 768, 1));
}

TEST_F(SplitTest, TheDistanceSettersLayOutOnlyOnARealChange)
{
    auto split = showSplit(InterfaceOrientation::Portrait);
    // A frame changed behind the controller's back shows whether a setter laid out again.
    split->rightContainerView()->setFrame(Rect(5, 5, 5, 5));
    // 216 is the default distance, so nothing changes and the planted frame survives.
    split->setDistance(216);
    EXPECT_EQ(split->rightContainerView()->frame(), Rect(5, 5, 5, 5)) << "the same distance";
    split->setPortraitDistance(2.220446049250313e-16);
    EXPECT_EQ(split->rightContainerView()->frame(), Rect(5, 5, 5, 5)) << "a change within the epsilon";
    // The portrait distance is still 0 in effect, and 3e-16 lies just above the epsilon of about
    // 2.22e-16, so this one lays out and replaces the planted frame.
    split->setPortraitDistance(3e-16);
    EXPECT_EQ(split->rightContainerView()->frame().origin, pf::Point(0, 1));
    split->rightContainerView()->setFrame(Rect(5, 5, 5, 5));
    // Portrait does not place the panes by this distance, but a change of it lays out all the
    // same.
    split->setDistance(300);
    EXPECT_EQ(split->rightContainerView()->frame().origin, pf::Point(0, 1));
    split->rightContainerView()->setFrame(Rect(5, 5, 5, 5));
    // Color and width take effect at the next layout, so the planted frame must still be there
    // after both calls.
    split->setDividerColor(pf::Color::black());
    split->setDividerWidth(3);
    EXPECT_EQ(split->rightContainerView()->frame(), Rect(5, 5, 5, 5)) << "other setters only store";
}

TEST_F(SplitTest, WithDidLayoutSubviewsOnlyTheLayoutPassLaysOut)
{
    makeWindow(InterfaceOrientation::LandscapeLeft);
    auto split = GVSplitViewController::create();
    // The flag has to be set before the controller becomes the root, since loading and appearing
    // would otherwise lay out. That is why showSplit is not used here.
    split->setUsesDidLayoutSubviews(true);
    split->setLeftViewController(left);
    window->setRootViewController(split);
    EXPECT_FALSE(split->dividerView()) << "neither loading nor appearing laid out";
    // Marking the view and then running the window's pass is what creates the divider. The right
    // container gets its frame too, although no right controller was set.
    split->view()->setNeedsLayout();
    window->layoutIfNeeded();
    ASSERT_TRUE(split->dividerView());
    EXPECT_EQ(split->rightContainerView()->frame(), Rect(217, 0, 807, 768));
}

TEST_F(SplitTest, ChildrenAreReplacedAndTakeTheEditingState)
{
    auto split = showSplit(InterfaceOrientation::LandscapeLeft);
    // Editing reaches the child already in place, and the controller also remembers it: the
    // replacement set below starts out editing without another call.
    split->setEditing(true, false);
    EXPECT_TRUE(left->isEditing());
    auto other = pf::ViewController::create();
    split->setLeftViewController(other);
    EXPECT_FALSE(left->view()->superview()) << "the old view left";
    EXPECT_FALSE(left->parentViewController());
    EXPECT_TRUE(other->isEditing());
    EXPECT_EQ(other->parentViewController(), split);
    EXPECT_EQ(other->view()->superview(), split->leftContainerView());
    // Null is accepted and empties the column, taking the last child's view out of it.
    split->setLeftViewController(nullptr);
    EXPECT_FALSE(other->view()->superview());
}

TEST_F(SplitTest, TheDividerHidesDuringARotation)
{
    auto split = showSplit(InterfaceOrientation::LandscapeLeft);
    split->viewDidAppear(false);
    // The rotation callbacks are called directly, so the window keeps its size and only the
    // divider's visibility is tested.
    split->willRotateToInterfaceOrientation(InterfaceOrientation::Portrait, 0.4);
    EXPECT_TRUE(split->dividerView()->isHidden());
    split->didRotateFromInterfaceOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_FALSE(split->dividerView()->isHidden());
    // Set once the first rotation has ended and the divider is visible again, so the second
    // rotation shows the effect of the flag alone.
    split->setShowDividerDuringRotation(true);
    split->willRotateToInterfaceOrientation(InterfaceOrientation::Portrait, 0.4);
    EXPECT_FALSE(split->dividerView()->isHidden());
}

// Stands in for the application: it supplies the bar item and logs the calls in order. Fill in
// customView or barView before the controller enters portrait, because the item is made from them
// at that moment.
class Delegate : public GVSplitPopViewControllerDelegate {
public:
    pf::InterfaceOrientation currentInterfaceOrientation() override { return orientation; }
    std::shared_ptr<pf::BarButtonItem> addBarButtonItemForPopover(GVSplitPopViewController&) override
    {
        log.push_back("add");
        item = pf::BarButtonItem::createWithCustomView(customView);
        // An item without a custom view is given barView, which showSplitPop has put in the
        // window.
        if (!customView)
            item->setBarView(barView);
        return item;
    }
    void removeBarButtonItemForPopover(
        GVSplitPopViewController&, const std::shared_ptr<pf::BarButtonItem>& removed) override
    {
        // Compared with the item handed out last, so the log tells whether the controller gave
        // back that same one.
        log.push_back(removed == item ? "remove" : "remove another");
    }
    void splitPopViewControllerDidSwitchToPopover(GVSplitPopViewController&, bool popover) override
    {
        log.push_back(popover ? "switched to popover" : "switched to split");
    }
    void splitPopViewControllerShowingPopover(GVSplitPopViewController&, bool showing) override
    {
        log.push_back(showing ? "showing" : "hidden");
    }
    // A fixed answer that does not follow the device; showSplitPop sets it to match, and a later
    // rotation leaves it unchanged.
    pf::InterfaceOrientation orientation { InterfaceOrientation::Portrait };
    std::shared_ptr<pf::BarButtonItem> item;
    std::shared_ptr<pf::View> customView;
    std::shared_ptr<pf::View> barView;
    std::vector<std::string> log;
};

class SplitPopTest : public SplitTest {
protected:
    std::shared_ptr<GVSplitPopViewController> showSplitPop(InterfaceOrientation orientation, bool pad)
    {
        // The idiom is set and the caches are reset before the controller is made, so that it
        // cannot act on an earlier test's idiom.
        pf::Device::current().setIdiom(pad ? pf::UserInterfaceIdiom::Pad : pf::UserInterfaceIdiom::Phone);
        GVResetPlatformCaches();
        makeWindow(orientation);
        delegate->orientation = orientation;
        delegate->barView = pf::View::create(Rect(0, 0, 60, 44));
        window->addSubview(delegate->barView);
        auto split = GVSplitPopViewController::create();
        // Must come before the controller becomes the window's root, because viewWillAppear raises
        // without a delegate.
        split->setDelegate(delegate);
        split->setPopoverContentSize({ 320, 600 });
        split->setLeftViewController(left);
        split->setRightViewController(right);
        window->setRootViewController(split);
        // The root view enters the window after barView and would cover it, so barView is brought
        // forward again.
        window->bringSubviewToFront(delegate->barView.get());
        return split;
    }
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(SplitPopTest, ATabletInPortraitMovesTheLeftControllerIntoAPopoverThatTheBarItemOpens)
{
    auto split = showSplitPop(InterfaceOrientation::Portrait, true);
    EXPECT_EQ(split->style(), 1);
    EXPECT_TRUE(split->popoverMode());
    ASSERT_TRUE(split->popover());
    EXPECT_EQ(split->popover()->contentViewController(), left);
    EXPECT_EQ(split->popover()->popoverBackgroundStyle(), 1) << "the clear style";
    EXPECT_EQ(split->popover()->popoverContentSize(), pf::Size(320, 600));
    // The left controller belongs to one place at a time: once it is the popover's content, the
    // split no longer holds it or is its parent.
    EXPECT_FALSE(split->leftViewController());
    EXPECT_FALSE(left->parentViewController());
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "add", "switched to popover" }));
    ASSERT_EQ(split->barButtonPopSource(), delegate->item);
    // Sent through the item itself, which shows that the controller has wired the item's action to
    // open the popover.
    delegate->item->sendAction();
    EXPECT_TRUE(split->popover()->isPopoverVisible());
    EXPECT_EQ(left->view()->superview(), split->popover()->popoverView());
    EXPECT_EQ(delegate->log.back(), "showing");
}

TEST_F(SplitPopTest, RotatingATabletToLandscapeWithThePopoverShownPutsTheContentBackInTheColumn)
{
    auto split = showSplitPop(InterfaceOrientation::Portrait, true);
    split->onPopoverButtonClick(delegate->item);
    // Held here because the controller lets go of its popover on rotation, and the checks below
    // still need to ask whether it is visible.
    auto popover = split->popover();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    delegate->log.clear();
    // The delegate goes on reporting portrait, so the switch follows the orientation being rotated
    // to. Advancing 0.5 seconds passes the end of the 0.4 second rotation.
    ASSERT_TRUE(pf::testing::rotate(*window, InterfaceOrientation::LandscapeLeft, 0.4));
    pf::Clock::advance(0.5);
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(split->popoverMode());
    EXPECT_FALSE(split->popover());
    EXPECT_FALSE(split->barButtonPopSource());
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(split->leftViewController(), left);
    EXPECT_EQ(left->parentViewController(), split);
    EXPECT_EQ(left->view()->superview(), split->leftContainerView()) << "moved back before the popover went";
    EXPECT_EQ(split->leftContainerView()->frame(), Rect(0, 0, 216, 768));
    // The popover was visible, yet no "hidden" is logged: closing it by rotation is reported
    // through the mode switch alone.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "remove", "switched to split" }));
}

TEST_F(SplitPopTest, APhoneInPortraitWiresTheItemButOpensNothing)
{
    // Set before the controller is shown, since the delegate builds its item during that call. A
    // button is a control, so the touch action goes on the button and the item's own action stays
    // empty.
    delegate->customView = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    auto split = showSplitPop(InterfaceOrientation::Portrait, false);
    // Popover mode and the popover itself are separate things: a phone in portrait enters the mode
    // but gets no popover.
    EXPECT_TRUE(split->popoverMode());
    EXPECT_FALSE(split->popover());
    EXPECT_EQ(split->leftViewController(), left) << "nothing moves on a phone";
    auto button = std::dynamic_pointer_cast<pf::Control>(delegate->customView);
    ASSERT_EQ(button->actionsForTarget(split.get(), pf::ControlEventTouchUpInside),
        std::vector<pf::String> { "onPopoverButtonClick:" });
    EXPECT_TRUE(delegate->item->action().isEmpty()) << "a control's item is wired through the control";
}

TEST_F(SplitPopTest, ForceSplitKeepsTheColumnAndAMissingDelegateRaises)
{
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
    GVResetPlatformCaches();
    makeWindow(InterfaceOrientation::Portrait);
    auto split = GVSplitPopViewController::create();
    // A tablet in portrait would normally enter popover mode, so the flag must be set before the
    // mode is worked out.
    split->setForceSplit(true);
    split->setupModeForOrientation(InterfaceOrientation::Portrait);
    EXPECT_FALSE(split->popoverMode());
    try {
        // No delegate was set on purpose. Working out the mode above managed without one, and it
        // is appearing that raises.
        split->viewWillAppear(false);
        ADD_FAILURE() << "no delegate";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.reason(), pf::String("GVSplitPopViewController needs delegate set"));
    }
}

TEST_F(SplitPopTest, ThePopoverTakesTheBackgroundClassTheStyleAndTheEditingState)
{
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
    GVResetPlatformCaches();
    makeWindow(InterfaceOrientation::Portrait);
    auto split = GVSplitPopViewController::create();
    split->setDelegate(delegate);
    // Style and background class are set before the mode switch, because that is when the popover
    // is made and takes them over.
    split->setStyle(0);
    auto background = GVPopoverBackgroundView::registeredClass();
    ASSERT_TRUE(background);
    split->setPopoverBackgroundViewClass(background);
    split->setLeftViewController(left);
    // The mode is set up from the orientation passed in, without showing the controller or
    // rotating the window. Upside-down portrait leads to a popover just as upright portrait does.
    split->setupModeForOrientation(InterfaceOrientation::PortraitUpsideDown);
    ASSERT_TRUE(split->popover());
    EXPECT_EQ(split->popover()->popoverBackgroundStyle(), 0) << "only style 1 clears the background";
    EXPECT_EQ(split->popover()->popoverBackgroundViewClass(), background);
    // The left controller is not a child of the split at this point, so editing has to reach it
    // through the popover.
    split->setEditing(true, false);
    EXPECT_TRUE(left->isEditing()) << "the popover's content edits with the container";
    split->setupModeForOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(split->leftViewController(), left);
    EXPECT_FALSE(split->popover());
}

TEST_F(SplitPopTest, ATapOutsideThePopoverTellsTheDelegateItIsHidden)
{
    auto split = showSplitPop(InterfaceOrientation::Portrait, true);
    // The item passed in may be null; the popover still opens.
    split->onPopoverButtonClick(nullptr);
    ASSERT_TRUE(split->popover()->isPopoverVisible());
    // Dismissal by a tap is reported as "hidden", unlike dismissal by rotation, and the left
    // controller stays in the popover's care because the mode does not change.
    split->popover()->tappedOutside();
    EXPECT_EQ(delegate->log.back(), "hidden");
    EXPECT_TRUE(split->popoverMode()) << "still in popover mode";
}

} // namespace
