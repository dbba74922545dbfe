/*
 * Checks the flip of a small image into a controller's view and back, on a virtual clock so that
 * moments can be compared with fixed numbers. The fixture builds a 320 x 320 window and one flip
 * of one second, whose delegate writes timestamped lines into a log. Two tests open the flip in
 * the root view, move time with advanceTo and then read the log, the view tree or a rendered
 * picture. The last one needs no animation and asks the flip where it would place given frames.
 */
#include "framework/Transitions/GVFlipTransitionController.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScopedMainScreen.h"
#include "tests/support/Swatch.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using pf::Clock;
using pf::Rect;
using pf::ViewController;
using Log = std::vector<std::string>;

class StageLog : public GVFlipTransitionDelegate {
public:
    void flipTransitionDidReachHalfOpen(GVFlipTransitionController&) override { note("half open"); }
    void flipTransitionDidOpen(GVFlipTransitionController&) override { note("open"); }
    void flipTransitionDidReachHalfClosed(GVFlipTransitionController&) override { note("half closed"); }
    void flipTransitionDidClose(GVFlipTransitionController&) override { note("closed"); }
    Log lines;

private:
    // Two decimals are enough to tell the stages apart and hide tiny clock differences: 0.5001 is
    // logged as 0.50.
    void note(const char* stage)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s @%.2f", stage, Clock::media());
        lines.push_back(text);
    }
};

class GVFlipTransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        screen.emplace(pf::Size(320, 320));
        window = pf::Window::create(Rect(0, 0, 320, 320));
        root = ViewController::create();
        window->setRootViewController(root);
        root->view()->setFrame(Rect(0, 0, 320, 320));
        root->view()->setBackgroundColor(pf::Color::rgb(0.9, 0.9, 0.85));
        end = ViewController::create();
        end->view()->setBackgroundColor(pf::Color::rgb(0.2, 0.5, 0.3));
        auto label = std::make_shared<pf::Label>(Rect(10, 10, 120, 24));
        label->setText("NOTE");
        label->setTextColor(pf::Color::white());
        end->view()->addSubview(label);
        flip = GVFlipTransitionController::create();
        flip->setStartImage(voxlet::testing::swatch(pf::Color::rgb(0.8, 0.3, 0.2), pf::Size(60, 40)));
        flip->setStartFrame(Rect(30, 30, 60, 40));
        flip->setEndFrame(Rect(60, 80, 200, 160));
        flip->setEndViewController(end);
        flip->setDuration(1);
        log = std::make_shared<StageLog>();
        flip->setDelegate(log);
    }
    void TearDown() override
    {
        // Five seconds outlast a one-second turn, so a flip left running ends while its window and
        // screen are still there.
        advanceTo(Clock::media() + 5);
        flip.reset();
        window.reset();
        screen.reset();
        pf::testing::resetAnimations();
        Clock::setReal();
    }
    // Takes a moment on the clock, not a length of time: from 0.3, advanceTo(1.2) steps 0.9. The
    // queue runs first so that waiting work starts at the old time, and again so that what fell
    // due is delivered.
    void advanceTo(double time)
    {
        pf::testing::runMainUntilIdle();
        Clock::advance(time - Clock::media());
        pf::testing::runMainUntilIdle();
    }

    std::optional<ScopedMainScreen> screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<ViewController> root, end;
    std::shared_ptr<GVFlipTransitionController> flip;
    std::shared_ptr<StageLog> log;
};

TEST_F(GVFlipTransitionTest, TheStagesComeAtTheHalvesAndAnOpenCardClosesOnATouch)
{
    flip->openInView(root->view());
    pf::testing::TouchDriver touches(window);
    advanceTo(0.3);
    touches.tap(pf::Point(300, 300));
    // At 1.2 the card has been open for 0.2 s. The closing touch below comes at that moment, which
    // puts its stages at 1.2 + 0.5 = 1.70 and 1.2 + 1 = 2.20.
    advanceTo(1.2);
    EXPECT_EQ(log->lines, (Log { "half open @0.50", "open @1.00" })) << "a touch while opening changes nothing";
    EXPECT_EQ(end->view()->superview(), flip->flipView()->rootView()) << "the live view stands in the card";
    EXPECT_EQ(flip->flipView()->rootView()->bounds().size, pf::Size(200, 160));

    touches.tap(pf::Point(300, 300));
    EXPECT_FALSE(end->view()->superview()) << "closing starts from a fresh image";
    advanceTo(3);
    EXPECT_EQ(log->lines, (Log { "half open @0.50", "open @1.00", "half closed @1.70", "closed @2.20" }));
    EXPECT_FALSE(flip->view()->superview()) << "the owner takes the flip away";
}

TEST_F(GVFlipTransitionTest, TheCardAtThreeQuartersOfOpeningShowsTheEndFaceUnmirrored)
{
    flip->openInView(root->view());
    advanceTo(0.75);
    auto render = pf::testing::renderPresentation(*window);
    ASSERT_TRUE(render);
    EXPECT_TRUE(voxlet::testing::matchesGolden(
        *render, voxlet::testing::goldenFolder("framework/Transitions") + "/card-flip-at-0.75-of-opening.png"));
}

TEST_F(GVFlipTransitionTest, TheEndFrameKeepsItsMarginsInTheContainersBounds)
{
    // A container whose frame does not start at the origin: the margins are kept in its bounds.
    auto container = pf::View::create(Rect(100, 50, 400, 300));
    struct Case {
        Rect in, out;
    };
    // Worked for a 400 x 300 container: a right edge may reach 400 - 36 = 364, so a width of 50
    // gives x = 314; a bottom edge may reach 300 - 12 = 288, so a height of 50 gives y = 238. For
    // the oversized frame the same sums give 364 - 500 = -136 and 288 - 400 = -112. The
    // container's own origin of (100, 50) enters none of them.
    const Case cases[] = {
        { Rect(380, 100, 50, 50), Rect(314, 100, 50, 50) }, // past the right margin of 36
        { Rect(10, 100, 50, 50), Rect(26, 100, 50, 50) }, // before the left margin of 26
        { Rect(26, 100, 50, 50), Rect(26, 100, 50, 50) }, // exactly on the lines
        { Rect(314, 100, 50, 50), Rect(314, 100, 50, 50) },
        { Rect(100, 5, 50, 50), Rect(100, 26, 50, 50) }, // above 12: placed at 26
        { Rect(100, 280, 50, 50), Rect(100, 238, 50, 50) }, // past the bottom margin of 12
        { Rect(0, 0, 500, 400), Rect(-136, -112, 500, 400) }, // right and bottom win
    };
    for (const auto& test : cases)
        EXPECT_EQ(flip->modifyRect(test.in, *container), test.out)
            << test.in.origin.x << ", " << test.in.origin.y << " " << test.in.size.width;
}

} // namespace
