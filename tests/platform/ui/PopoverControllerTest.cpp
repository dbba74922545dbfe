/*
 * Checks a popover presented straight from a rectangle or a bar item: the side of the anchor it
 * takes, its exact frame and arrow offset, and what its delegate hears when it goes away. The
 * fixture puts an anchor view in a 768 x 1024 window under a virtual clock and gives one popover
 * 200 x 300 content and a delegate that counts calls. Tests present it, read the resulting views
 * at once, then tap or dismiss. The expected frames are worked out by hand from content size,
 * insets and arrow height, so changing one of those moves the numbers.
 */
#include "platform/ui/PopoverController.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using pf::PopoverController;
using pf::Rect;

// Counts both callbacks, so a test can tell a refused dismissal (asked 1, dismissed 0) from a
// touch that never raised the question (both 0).
class Watcher : public pf::PopoverControllerDelegate {
public:
    bool popoverControllerShouldDismissPopover(PopoverController&) override
    {
        ++asked;
        return allow;
    }
    void popoverControllerDidDismissPopover(PopoverController&) override { ++dismissed; }
    bool allow { true };
    int asked { 0 }, dismissed { 0 };
};

class PopoverControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        window = pf::Window::create(Rect(0, 0, 768, 1024));
        anchor = pf::View::create(Rect(100, 100, 40, 40));
        window->addSubview(anchor);
        content = pf::ViewController::create();
        popover = PopoverController::create(content);
        popover->setPopoverContentSize({ 200, 300 });
        watcher = std::make_shared<Watcher>();
        popover->setDelegate(watcher);
    }
    void TearDown() override
    {
        // The popover goes before the window it may still be showing in, and queued work runs out
        // while the clock is still virtual.
        popover.reset();
        window.reset();
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::View> anchor;
    std::shared_ptr<pf::ViewController> content;
    std::shared_ptr<PopoverController> popover;
    std::shared_ptr<Watcher> watcher;
};

TEST_F(PopoverControllerTest, TheArrowTakesTheFirstAllowedDirectionThatFits)
{
    // The direction is where the arrow points, so Up puts the popover below its anchor. Up and
    // Down give 216 x 329: 200 + 2 * 8 wide, 300 + 2 * 8 + 13 high. Left and Right add the 13 to
    // the width instead: 229 x 316. The second case rejects Up because 940 + 329 = 1269 passes
    // 1024, and lands at 900 - 329 = 571. In the third, centring on the anchor gives y 120 - 158 =
    // -38, which is moved to 0.
    struct Case {
        Rect anchor;
        uint64_t mask;
        uint64_t chosen;
        Rect frame; // in the window: content 200 x 300, insets 8, arrow 13
    } cases[] = {
        { Rect(100, 100, 40, 40), pf::PopoverArrowDirectionAny, pf::PopoverArrowDirectionUp, Rect(12, 140, 216, 329) },
        { Rect(100, 900, 40, 40), pf::PopoverArrowDirectionAny, pf::PopoverArrowDirectionDown,
            Rect(12, 571, 216, 329) },
        { Rect(100, 100, 40, 40), pf::PopoverArrowDirectionLeft, pf::PopoverArrowDirectionLeft,
            Rect(140, 0, 229, 316) },
        { Rect(700, 500, 40, 40), pf::PopoverArrowDirectionLeft | pf::PopoverArrowDirectionRight,
            pf::PopoverArrowDirectionRight, Rect(471, 362, 229, 316) },
        // Nothing fits: the first direction of the mask.
        { Rect(0, 0, 768, 1024), pf::PopoverArrowDirectionDown | pf::PopoverArrowDirectionLeft,
            pf::PopoverArrowDirectionDown, Rect(276, -329, 216, 329) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        anchor->setFrame(c.anchor);
        // Animated, yet checked without moving the clock: the frame and the view tree must be
        // final when the call returns.
        popover->presentPopoverFromRect(anchor->bounds(), anchor, c.mask, true);
        EXPECT_TRUE(popover->isPopoverVisible());
        EXPECT_EQ(popover->popoverArrowDirection(), c.chosen);
        ASSERT_TRUE(popover->popoverView());
        EXPECT_EQ(popover->popoverView()->frame(), c.frame);
        EXPECT_EQ(popover->backgroundView()->arrowDirection(), c.chosen);
        EXPECT_EQ(content->view()->superview(), popover->popoverView());
        EXPECT_EQ(content->view()->frame().size, pf::Size(200, 300));
        popover->dismissPopoverAnimated(false);
    }
    EXPECT_EQ(watcher->dismissed, 0) << "a dismissal asked for is not reported";
}

TEST_F(PopoverControllerTest, TheArrowOffsetPointsAtTheAnchorFromTheCentre)
{
    anchor->setFrame(Rect(10, 100, 20, 20));
    popover->presentPopoverFromRect(anchor->bounds(), anchor, pf::PopoverArrowDirectionUp, false);
    // The popover is kept inside the window: 216 wide from x 0, centre 108; the anchor's centre is at 20.
    EXPECT_EQ(popover->popoverView()->frame().origin.x, 0);
    // 20 - 108 = -88: a negative offset puts the arrow left of the popover's centre.
    EXPECT_EQ(popover->backgroundView()->arrowOffset(), -88);
    // 8 is the side inset; 21 is the arrow's 13 plus the top inset of 8.
    EXPECT_EQ(content->view()->frame().origin, pf::Point(8, 21)) << "below the arrow";
}

TEST_F(PopoverControllerTest, ATapOutsideDismissesAndTellsTheDelegate)
{
    popover->presentPopoverFromRect(anchor->bounds(), anchor, pf::PopoverArrowDirectionAny, false);
    pf::testing::TouchDriver touches(window);
    // The popover covers x 12 to 228 and y 140 to 469, so this point is outside it and off the
    // anchor too.
    touches.tap({ 600, 900 });
    EXPECT_EQ(watcher->asked, 1);
    EXPECT_EQ(watcher->dismissed, 1);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(content->view()->superview());
    EXPECT_EQ(window->subviews().size(), 1u) << "only the anchor is left";
}

TEST_F(PopoverControllerTest, ADelegateMayKeepThePopoverAndPassThroughViewsTakeTheirOwnTouches)
{
    auto passthrough = pf::View::create(Rect(500, 800, 100, 100));
    window->insertSubviewAt(passthrough, 0);
    popover->presentPopoverFromRect(anchor->bounds(), anchor, pf::PopoverArrowDirectionAny, false);
    // The list is set with the popover already up, so it has to be consulted when a touch arrives,
    // not only when presenting.
    popover->setPassthroughViews({ passthrough });
    pf::testing::TouchDriver touches(window);
    touches.tap({ 550, 850 });
    EXPECT_EQ(watcher->asked, 0) << "the pass-through view got the touch";
    watcher->allow = false;
    touches.tap({ 300, 900 });
    EXPECT_EQ(watcher->asked, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(watcher->dismissed, 0);
}

TEST_F(PopoverControllerTest, DismissalLeavesAContentViewThatWasMovedElsewhere)
{
    popover->presentPopoverFromRect(anchor->bounds(), anchor, pf::PopoverArrowDirectionAny, false);
    auto elsewhere = pf::View::create(Rect(0, 0, 50, 50));
    window->addSubview(elsewhere);
    // A view has one parent, so this takes the content out of the popover. Dismissal may detach
    // the content only while the popover still holds it.
    elsewhere->addSubview(content->view());
    popover->dismissPopoverAnimated(false);
    EXPECT_EQ(content->view()->superview(), elsewhere);
}

TEST_F(PopoverControllerTest, ABarItemPresentsFromItsViewAndAViewWithoutAWindowRaises)
{
    auto item = pf::BarButtonItem::create();
    // The item has no view yet, so there is nothing to point at.
    EXPECT_THROW(popover->presentPopoverFromBarButtonItem(*item, pf::PopoverArrowDirectionAny, false), pf::Exception);
    item->setBarView(anchor);
    popover->presentPopoverFromBarButtonItem(*item, pf::PopoverArrowDirectionAny, false);
    EXPECT_EQ(popover->popoverView()->frame().origin.y, 140);
    EXPECT_THROW(popover->presentPopoverFromRect(Rect(), pf::View::create(), pf::PopoverArrowDirectionAny, false),
        pf::Exception);
    // An empty direction mask raises even though the anchor itself is in a window.
    EXPECT_THROW(popover->presentPopoverFromRect(Rect(), anchor, 0, false), pf::Exception);
}

} // namespace
