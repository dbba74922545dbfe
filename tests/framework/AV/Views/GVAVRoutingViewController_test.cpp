/*
 * Checks the routing sheet, an action sheet that wraps a route picker and acts as its delegate.
 * Routes, picks and the debug screen start at the picker, which tells the sheet; the sheet then
 * resizes or dismisses itself and passes the route's name to the player's video view if it has a
 * player. Dismissal is animated, so the tests look at the dismissing flag first and then run the
 * main queue until the root presents nothing. Routes and animations are shared state and are reset
 * around each test.
 */
#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/AV/Views/GVAVRoutingViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using pf::MediaRoute;
using pf::MediaRouteType;
using pf::Rect;

// n wireless receivers, "Room 1" to "Room n".
std::vector<MediaRoute> rooms(size_t count)
{
    std::vector<MediaRoute> routes;
    // Counts from 1, so the route at index 1 is "Room 2".
    for (size_t index = 1; index <= count; ++index)
        routes.push_back({ pf::String::fromUTF8("Room " + std::to_string(index)), MediaRouteType::Wireless });
    return routes;
}

class GVAVRoutingViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        pf::MediaRouteController::reset();
        window = pf::Window::create(Rect(0, 0, 320, 568));
        root = pf::ViewController::create();
        window->setRootViewController(root);
    }
    void TearDown() override
    {
        // The sheet and the window are released before the main queue drains, so that work left by
        // their release runs before the shared instances are reset.
        sheet.reset();
        window.reset();
        pf::testing::runMainUntilIdle();
        pf::testing::resetSharedInstances();
        pf::testing::resetAnimations();
        pf::MediaRouteController::reset();
        pf::Clock::setReal();
    }

    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ViewController> root;
    std::shared_ptr<GVAVRoutingViewController> sheet;
};

TEST_F(GVAVRoutingViewControllerTest, MakingItSetsUpThePickerUnderAnActionSheetWithCancel)
{
    // Both ways of making the sheet have to give the same setup; the form with one argument leaves
    // mirroring out.
    struct Case {
        bool twoArguments;
        bool mirroring;
    } cases[] = { { false, false }, { true, true } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mirroring);
        sheet = test.twoArguments ? GVAVRoutingViewController::initWithType(1, test.mirroring)
                                  : GVAVRoutingViewController::initWithType(1);
        const auto& picker = sheet->routingViewController();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->style(), 0);
        EXPECT_EQ(picker->itemType(), 1);
        EXPECT_EQ(picker->includeMirroring(), test.mirroring);
        EXPECT_EQ(picker->tableCellsBackgroundColor(), pf::Color::white());
        EXPECT_EQ(picker->delegate(), sheet);
        EXPECT_EQ(sheet->contentViewController(), picker);
        EXPECT_EQ(sheet->preferredStyle(), pf::AlertControllerStyle::ActionSheet);
        ASSERT_EQ(sheet->actions().size(), 1u);
        EXPECT_EQ(sheet->actions()[0]->title(), "Cancel");
        EXPECT_EQ(sheet->actions()[0]->style(), pf::AlertActionStyle::Cancel);
        // Cancel has no handler of its own: the alert's own dismissal is all it needs.
        EXPECT_FALSE(sheet->actions()[0]->handler());
    }
}

TEST_F(GVAVRoutingViewControllerTest, TheSheetIsAsTallAsThePickerUpTo500Points)
{
    // Rows are 50 points high, so 14 routes need 700 and are held to 500, 6 need 300 and fit, and
    // 10 land exactly on the limit. One sheet runs through the cases in turn, so its height has to
    // shrink as well as grow, down to 0 with no routes.
    struct Case {
        size_t routes;
        double pickerHeight;
        double sheetHeight;
    } cases[] = { { 14, 700, 500 }, { 6, 300, 300 }, { 10, 500, 500 }, { 0, 0, 0 } };
    sheet = GVAVRoutingViewController::initWithType(0);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.routes);
        sheet->routingViewController()->setRoutes(rooms(test.routes)); // tells the sheet
        EXPECT_DOUBLE_EQ(sheet->routingViewController()->preferredContentSize().height, test.pickerHeight);
        EXPECT_EQ(sheet->computedPreferredContentSize(), (pf::Size { 320, test.sheetHeight }));
        EXPECT_EQ(sheet->preferredSize(), (pf::Size { 320, test.sheetHeight }));
        EXPECT_EQ(sheet->preferredContentSize(), sheet->preferredSize());
    }
}

TEST_F(GVAVRoutingViewControllerTest, APickDismissesTheSheetAndNamesTheVideoViewsRoute)
{
    auto player = GVAVPlayer::sharedPlayer();
    sheet = GVAVRoutingViewController::initWithType(1);
    sheet->setPlayer(player);
    sheet->routingViewController()->setRoutes(rooms(3));
    root->presentViewController(sheet, false);
    // Lays out the rows first, because the tap point below is worked out from a row's bounds.
    window->layoutIfNeeded();
    // The second row, which is "Room 2".
    auto row = sheet->routingViewController()->view()->subviews().at(1);
    auto centre = row->convertPointToView({ row->bounds().midX(), row->bounds().midY() }, window.get());
    pf::testing::TouchDriver(window).tap(centre);
    EXPECT_TRUE(sheet->isBeingDismissed()) << "dismissing, animated";
    EXPECT_EQ(player->videoView()->wavryRouteName(), "Room 2");
    // A controller made just now sees the pick, since the picked route is shared between route
    // controllers.
    EXPECT_EQ(pf::MediaRouteController::create("test")->pickedRoute().name, "Room 2");
    // The root keeps presenting the sheet until the animated dismissal ends, so the queue has to
    // run before the check.
    pf::testing::runMainUntil([&] { return !root->presentedViewController(); }, 5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(GVAVRoutingViewControllerTest, ThePickersDebugScreenDismissesTheSheet)
{
    sheet = GVAVRoutingViewController::initWithType(0);
    root->presentViewController(sheet, false);
    // Called on the picker directly; the sheet hears of it as the picker's delegate.
    sheet->routingViewController()->showWavryDebugScreen();
    EXPECT_TRUE(sheet->isBeingDismissed());
    pf::testing::runMainUntil([&] { return !root->presentedViewController(); }, 5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(GVAVRoutingViewControllerTest, APickWithoutAPlayerOnlyDismisses)
{
    sheet = GVAVRoutingViewController::initWithType(0);
    sheet->routingViewController()->setRoutes(rooms(2));
    root->presentViewController(sheet, false);
    // Picks by index without a touch or a layout. No player is set, so the pick has no video view
    // to name and must still dismiss.
    sheet->routingViewController()->pickRouteAtIndex(0);
    pf::testing::runMainUntil([&] { return !root->presentedViewController(); }, 5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

} // namespace
