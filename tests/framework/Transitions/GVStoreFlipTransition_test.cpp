/*
 * Checks the box-like flip between two controllers on a virtual clock: pictures at chosen moments,
 * the direction and length of the turn, and the case where neither face can be captured. The
 * fixture puts the OLD face into the parent's view and adopts it as a child, so that a transition
 * can start from it. Tests hand the parent a flip and then look at the transition object it
 * returns, not at the one they passed in. The duration multiplier in the environment, the image
 * manifest and the clock reach beyond one test, so set-up and tear-down both deal with them.
 */
#include "framework/Transitions/GVStoreFlipTransition.h"
#include "framework/View Controllers/GVViewController.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/ui/Label.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScopedMainScreen.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using pf::Clock;
using pf::Rect;
using pf::View;
using pf::ViewController;
namespace containing = ViewController_gv_ViewControllerContaining;

class GVStoreFlipTransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A multiplier inherited from the shell would stretch the turn and shift the moments the
        // tests look at.
        unsetenv("TRANSITION_DURATION_MULTIPLIER");
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        pf::Image::clearNamedCache();
        Clock::setVirtual();
        pf::testing::resetAnimations();
        screen.emplace(pf::Size(160, 120));
        window = pf::Window::create(Rect(0, 0, 160, 120));
        window->setBackgroundColor(pf::Color::rgb(0.1, 0.1, 0.15));
        parent = GVViewController::create();
        window->setRootViewController(parent);
        parent->view()->setFrame(Rect(0, 0, 160, 120));
        parent->view()->setBackgroundColor(pf::Color::rgb(0.1, 0.1, 0.15));
        from = face("OLD", pf::Color::rgb(0.85, 0.3, 0.25));
        to = face("NEW", pf::Color::rgb(0.25, 0.45, 0.85));
        parent->view()->addSubview(from->view());
        containing::gv_addChildViewController(*parent, from);
        pf::testing::runMainUntilIdle();
    }
    void TearDown() override
    {
        // The last transition has to finish before the window goes. The multiplier is removed as
        // well, because one test sets it and leaves it set.
        advanceTo(Clock::media() + 5);
        unsetenv("TRANSITION_DURATION_MULTIPLIER");
        window.reset();
        screen.reset();
        pf::testing::resetAnimations();
        Clock::setReal();
        pf::ImageManifest::setPath(pf::String());
        pf::Image::clearNamedCache();
    }
    // A face with a word on its left, so a mirrored face would show.
    static std::shared_ptr<ViewController> face(const char* word, pf::Color color)
    {
        auto controller = ViewController::create();
        controller->view()->setFrame(Rect(20, 20, 120, 80));
        controller->view()->setBackgroundColor(color);
        auto label = std::make_shared<pf::Label>(Rect(6, 6, 80, 24));
        label->setText(word);
        label->setTextColor(pf::Color::white());
        controller->view()->addSubview(label);
        return controller;
    }
    void advanceTo(double time)
    {
        pf::testing::runMainUntilIdle();
        Clock::advance(time - Clock::media());
        pf::testing::runMainUntilIdle();
    }

    std::optional<ScopedMainScreen> screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVViewController> parent;
    std::shared_ptr<ViewController> from, to;
};

TEST_F(GVStoreFlipTransitionTest, TheBoxTurnsHalfARevolutionShowingOnlyTheFacesTowardsTheViewer)
{
    auto flip = GVStoreFlipTransition::transition();
    // The parent answers with the transition it runs under a more general type; the cast holds
    // because a flip was passed in. The sides of the box have to be read from this object.
    auto running
        = std::static_pointer_cast<GVStoreFlipTransition>(parent->transitionFromViewController(from, to, flip, false));
    // A tenth of a millisecond, with the queue run before and after, gets the transition under
    // way, so the box exists. The picture times below carry the same offset.
    advanceTo(0.0001);
    ASSERT_TRUE(running->leftSide());
    const std::string folder = voxlet::testing::goldenFolder("framework/Transitions");
    for (double fraction : { 0.0, 0.25, 0.75 }) {
        advanceTo(0.0001 + fraction);
        auto render = pf::testing::renderPresentation(*window);
        ASSERT_TRUE(render);
        char name[64];
        std::snprintf(name, sizeof name, "/store-flip-at-%.2f.png", fraction);
        EXPECT_TRUE(voxlet::testing::matchesGolden(*render, folder + name)) << fraction;
    }
    advanceTo(2);
    EXPECT_EQ(to->view()->superview(), parent->view());
    EXPECT_EQ(to->view()->frame(), Rect(20, 20, 120, 80));
    EXPECT_FALSE(from->view()->superview());
    EXPECT_FALSE(running->leftSide()) << "the box is taken down";
}

TEST_F(GVStoreFlipTransitionTest, TheSideDecidesTheTurnAndTheDurationCoversAllEightAnimations)
{
    struct Case {
        int32_t side;
        const char* multiplier;
        double sign;
        double ends;
    };
    // Side 1 turns one way, 0 the other, and 7 turns like 0. The multiplier of 2 stretches one
    // second to two. Rows without a multiplier do not unset it, so the row that sets one has to
    // come last.
    const Case cases[] = { { 1, nullptr, 1, 1.0 }, { 0, nullptr, -1, 1.0 }, { 7, "2", -1, 2.0 } };
    std::shared_ptr<ViewController> current = from, next = to;
    for (const auto& test : cases) {
        if (test.multiplier)
            setenv("TRANSITION_DURATION_MULTIPLIER", test.multiplier, 1);
        double start = Clock::media();
        std::optional<double> ended;
        bool finished = false;
        auto flip = GVStoreFlipTransition::transition();
        flip->setFlipSide(test.side);
        // The completion writes to locals of this round by reference, so it must have run before
        // the round ends; waiting until start + 3 covers the longest turn of 2 s.
        flip->setCompletion([&](bool done) {
            ended = Clock::media() - start;
            finished = done;
        });
        auto running = std::static_pointer_cast<GVStoreFlipTransition>(
            parent->transitionFromViewController(current, next, flip, false));
        advanceTo(start + 0.0001 + test.ends / 2);
        ASSERT_TRUE(running->fromViewContainer());
        auto shown = std::get<pf::Transform3D>(running->fromViewContainer()->layer().presentationValue("transform"));
        // Half way through half a revolution is a quarter turn. The entries m13 and m31 carry the
        // sine of a turn about y, plus or minus 1 here, so they change sign with the direction;
        // the cosine entries would be 0 both ways and tell nothing.
        pf::Transform3D quarter = pf::Transform3D::makeRotation(test.sign * std::numbers::pi / 2, 0, 1, 0);
        EXPECT_NEAR(shown.m13, quarter.m13, 1e-6) << "side " << test.side;
        EXPECT_NEAR(shown.m31, quarter.m31, 1e-6) << "side " << test.side;
        advanceTo(start + 3);
        ASSERT_TRUE(ended) << "side " << test.side;
        EXPECT_NEAR(*ended, test.ends, 1e-3) << "side " << test.side;
        EXPECT_TRUE(finished);
        // The controller just shown is now the child, so the next round has to start from it.
        std::swap(current, next);
    }
}

TEST_F(GVStoreFlipTransitionTest, AFaceWithoutSnapshotGetsNoAnimationAndHoldsNothingOpen)
{
    // A zero-sized outgoing view gives no snapshot, and the incoming view takes its frame, so neither face has a
    // carrier: only the walls turn.
    from->view()->setFrame(Rect(20, 20, 0, 0));
    auto flip = GVStoreFlipTransition::transition();
    flip->setUseSnapshots(true);
    std::optional<double> ended;
    flip->setCompletion([&](bool) { ended = Clock::media(); });
    auto running
        = std::static_pointer_cast<GVStoreFlipTransition>(parent->transitionFromViewController(from, to, flip, false));
    advanceTo(0.1);
    EXPECT_FALSE(running->fromViewContainer());
    EXPECT_FALSE(running->toViewContainer());
    EXPECT_TRUE(running->leftSide());
    advanceTo(3);
    ASSERT_TRUE(ended);
    // The walls keep the transition going for its full second, and the completion still arrives
    // although both faces are missing.
    EXPECT_NEAR(*ended, 1.0001, 1e-3);
}

} // namespace
