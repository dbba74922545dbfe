/*
 * Drives an action sheet through its layout, picking and dismissal inside a window of 320 by 568
 * points. The usual path is to add actions, show the sheet over a root controller and then pick an
 * action, either directly or by its title. Handlers write into a shared list, and what they write
 * tells whether the sheet was still up when they ran. Time is virtual, so a dismissal can be run
 * to its end without real waiting.
 */
#include "platform/ui/AlertController.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using pf::AlertAction;
using pf::AlertActionStyle;
using pf::AlertController;
using pf::Clock;
using pf::Rect;

class AlertControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 320, 568));
        root = pf::ViewController::create();
        window->setRootViewController(root);
        alert = AlertController::create(pf::String(), pf::String());
    }
    void TearDown() override
    {
        // The alert and the window are let go before the queue is drained, so work that their
        // going leaves behind runs while the fixture and the virtual clock are still there.
        alert.reset();
        window.reset();
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        Clock::setReal();
    }

    // Adds an action whose handler notes its title, with what the sheet looked like when it ran.
    std::shared_ptr<AlertAction> add(const char* title, AlertActionStyle style = AlertActionStyle::Default)
    {
        auto action = AlertAction::create(title, style, [this](AlertAction& picked) {
            // The suffix is how the tests check the order of events: an expected plain "Go" fails
            // if the handler ran while the root was still presenting something.
            ran.push_back(picked.title().utf8() + (root->presentedViewController() ? " while shown" : ""));
        });
        alert->addAction(action);
        return action;
    }

    // Gives the row's frame in window coordinates, so rows from different groups can be compared.
    // It needs the sheet to be in the window and laid out, so call it after show().
    Rect inWindow(const AlertAction& action)
    {
        auto row = alert->viewForAction(action);
        return row->convertRectToView(row->bounds(), window.get());
    }

    void show()
    {
        root->presentViewController(alert, false);
        // Forces the layout now; the row frames are read straight afterwards, with no turn of the
        // main loop in between.
        window->layoutIfNeeded();
    }

    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ViewController> root;
    std::shared_ptr<AlertController> alert;
    std::vector<std::string> ran;
};

TEST_F(AlertControllerTest, TheSheetStacksItsActionsInOrderWithTheCancelGroupAtTheBottom)
{
    auto first = add("First");
    // Added between the two others on purpose: its place at the bottom has to come from its style,
    // not from the order of adding.
    auto cancel = add("Cancel", AlertActionStyle::Cancel);
    auto second = add("Second", AlertActionStyle::Destructive);
    show();
    EXPECT_EQ(alert->modalPresentationStyle(), pf::ModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(root->view()->window(), window) << "the presenter stays under the sheet";
    Rect cancelRow = inWindow(*cancel);
    // The margin is 8 points on the sides and the bottom, so the cancel row ends at 560 and is 304
    // wide.
    EXPECT_DOUBLE_EQ(cancelRow.maxY(), 568 - 8);
    EXPECT_DOUBLE_EQ(cancelRow.size.width, 320 - 16);
    EXPECT_DOUBLE_EQ(inWindow(*second).maxY(), cancelRow.minY() - 8) << "the groups stand 8 points apart";
    EXPECT_LT(inWindow(*first).maxY(), inWindow(*second).minY()) << "the order they were added in";
    // A row takes 57 points and the seam takes half a point of that, leaving 56.5.
    EXPECT_DOUBLE_EQ(inWindow(*first).size.height, 56.5) << "a seam under every row but the last";
}

TEST_F(AlertControllerTest, APickedActionRunsItsHandlerOnceTheSheetIsGone)
{
    add("Stay");
    add("Go");
    show();
    // By the time this returns the handler has run and the view has left the window, so no further
    // turn of the queue is needed before the checks.
    ASSERT_TRUE(pf::testing::tapAlertAction(*alert, "Go"));
    EXPECT_EQ(ran, (std::vector<std::string> { "Go" }));
    EXPECT_EQ(alert->view()->window(), nullptr);
    EXPECT_FALSE(pf::testing::tapAlertAction(*alert, "Stay")) << "a sheet that is gone takes no taps";
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(AlertControllerTest, ASecondTapWhileTheSheetLeavesIsIgnored)
{
    auto go = add("Go");
    auto other = add("Other");
    show();
    // Calls pickAction directly instead of the tap helper, because the second pick has to arrive
    // while the first one's dismissal is still under way.
    alert->pickAction(go);
    alert->pickAction(other);
    pf::testing::runMainUntil([&] { return !root->presentedViewController(); }, 5);
    EXPECT_EQ(ran, (std::vector<std::string> { "Go" }));
}

TEST_F(AlertControllerTest, TappingATitleTheSheetDoesNotHaveRunsNothing)
{
    add("Go");
    show();
    EXPECT_FALSE(pf::testing::tapAlertAction(*alert, "Elsewhere"));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(root->presentedViewController(), alert);
}

TEST_F(AlertControllerTest, ASheetNobodyPresentsRunsAPickAtOnce)
{
    auto go = add("Go");
    // With no presentation to wind down, the handler runs inside this call, so the list can be
    // checked without running the main queue.
    alert->pickAction(go);
    alert->pickAction(AlertAction::create(
        "Stranger", AlertActionStyle::Default, [this](AlertAction&) { ran.push_back("stranger"); }));
    EXPECT_EQ(ran, (std::vector<std::string> { "Go" })) << "only the sheet's own actions";
}

TEST_F(AlertControllerTest, TheContentViewIsAsTallAsTheSheetAsksWithinTheWindow)
{
    // A sheet height of 0 means no wish of its own, so the content's height counts. In the last
    // case 900 does not fit: 568 - 20 - 130 leaves 418 points. The half point taken off in the
    // check is the seam between the content and the first row.
    struct Case {
        double sheetHeight;
        double contentHeight;
        double shown;
    } cases[] = {
        { 0, 120, 120 }, // the content's own wish
        { 200, 700, 200 }, // the sheet's preferred size wins
        { 0, 900, 568 - 20 - (57 + 8 + 57 + 8) }, // the window's height less the rows, margins and top clearance
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.sheetHeight);
        // Each case needs its own sheet; add() and show() work on whatever the alert member holds
        // at the time.
        alert = AlertController::create(pf::String(), pf::String());
        add("Pick");
        add("Cancel", AlertActionStyle::Cancel);
        auto content = pf::ViewController::create();
        content->setPreferredContentSize({ 300, test.contentHeight });
        alert->setContentViewController(content);
        alert->setPreferredContentSize({ 300, test.sheetHeight });
        show();
        EXPECT_EQ(content->parentViewController(), alert);
        Rect shown = content->view()->convertRectToView(content->view()->bounds(), window.get());
        EXPECT_DOUBLE_EQ(shown.size.height, test.shown - 0.5);
        EXPECT_DOUBLE_EQ(shown.maxY() + 0.5, inWindow(*alert->actions()[0]).minY()) << "above the actions";
        // Without animation, so the root is free to present the next case's sheet.
        alert->dismissViewControllerAnimated(false);
    }
}

} // namespace
