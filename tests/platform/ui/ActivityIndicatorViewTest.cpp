/*
 * Checks the spinner's size, colour, visibility and rotation against a virtual clock, so an angle
 * can be read at an exact instant. The fixture switches the clock before it builds the window, and
 * on the way out it clears the animations and drains the main queue before real time returns.
 * Animation state is shared between tests, which is why it is reset at both ends.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using pf::ActivityIndicatorView;
using Style = pf::ActivityIndicatorView::Style;

class ActivityIndicatorViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(pf::Rect(0, 0, 320, 480));
    }
    void TearDown() override
    {
        pf::testing::resetAnimations();
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }

    // Declared before the window, so it is destroyed after it and the screen outlasts the window.
    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
};

TEST_F(ActivityIndicatorViewTest, SizeAndColourFollowTheStyle)
{
    struct Case {
        Style style;
        double side;
        pf::Color color;
    } cases[] = {
        { Style::WhiteLarge, 37, pf::Color::white() },
        { Style::White, 20, pf::Color::white() },
        { Style::Gray, 20, pf::Color::grey(0.5) },
    };
    for (const Case& c : cases) {
        auto spinner = ActivityIndicatorView::create(c.style);
        EXPECT_EQ(spinner->frame().size, pf::Size(c.side, c.side)) << int(c.style);
        EXPECT_EQ(spinner->intrinsicContentSize(), pf::Size(c.side, c.side)) << int(c.style);
        EXPECT_EQ(spinner->color(), c.color) << int(c.style);
    }
    auto spinner = ActivityIndicatorView::create(Style::White);
    spinner->setColor(pf::Color::red());
    EXPECT_EQ(spinner->color(), pf::Color::red()) << "a set colour wins over the style's";
    spinner->setFrame(pf::Rect(100, 100, 20, 20));
    spinner->setStyle(Style::WhiteLarge);
    // The 20 point frame at (100, 100) has its centre at (110, 110). Half of 37 is 18.5, so the
    // new origin is 110 - 18.5 = 91.5 on both axes.
    EXPECT_EQ(spinner->frame(), pf::Rect(91.5, 91.5, 37, 37)) << "a new style keeps the centre";
}

TEST_F(ActivityIndicatorViewTest, StartingShowsAndSpinsStoppingHidesUnlessToldNotTo)
{
    auto spinner = ActivityIndicatorView::create(Style::Gray);
    window->addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden()) << "a stopped spinner starts hidden";

    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    // A quarter of a one second turn is a quarter of 2π, hence π/2 below.
    pf::Clock::advance(0.25);
    double angle = std::get<double>(spinner->layer().presentationValue("transform.rotation.z"));
    EXPECT_NEAR(angle, std::numbers::pi / 2, 1e-6) << "a turn a second";
    // Ten more turns pass, so an animation with a finite repeat count of ten or less would be gone
    // by now.
    pf::Clock::advance(10);
    EXPECT_TRUE(spinner->layer().animationForKey("spin")) << "spins until stopped";

    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->layer().animationForKey("spin"));

    spinner->setHidesWhenStopped(false);
    // The spinner is already stopped here, so the setter itself has to bring it back into view
    // without waiting for another start or stop.
    EXPECT_FALSE(spinner->isHidden()) << "no longer hiding shows the stopped spinner";
    spinner->startAnimating();
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->valueForKey("animating").boolValue(), false);
}

} // namespace
