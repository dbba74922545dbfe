/*
 * Tests a button that shows a number of seconds inside a ring and spins the ring when a press ends
 * inside it. The fixture puts the button in a window, sends touches to it and moves a virtual
 * clock by hand, so the animation can be sampled at exact moments. While the spin runs, the values
 * come from the ring's presentation layer; after it has finished, the view's own transform and
 * alpha are checked.
 */
#include "framework/Views/GVSkipBackButton.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedImageManifest.h"
#include "tests/support/ScopedMainScreen.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using pf::Rect;

// The screen and manifest are members, so they exist before SetUp makes the button, which needs
// the manifest to find its ring image. Members are destroyed in reverse order, so the fixture lets
// go of its button and window before the manifest and screen go.
class GVSkipBackButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        // The log of animation contexts is shared between tests; clearing it lets a test compare
        // the whole log or expect it to be empty.
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        button = GVSkipBackButton::create();
        button->setFrame(Rect(100, 100, 60, 44));
        window->addSubview(button);
        window->layoutAndDisplay();
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    // The ring's presented transform as (cos, sin) of its turn.
    std::pair<double, double> ringTurn() const
    {
        // An unmirrored turn by an angle has its cosine in a and its sine in b. A mirrored ring at
        // rest would give -1 for a.
        auto shown = std::get<pf::Transform3D>(button->spinningOuter()->layer().presentationValue("transform"));
        pf::AffineTransform affine = shown.affine();
        return { affine.a, affine.b };
    }

    ScopedMainScreen screen;
    ScopedImageManifest manifest;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVSkipBackButton> button;
};

TEST_F(GVSkipBackButtonTest, StartsDisabledShowingThirtyOverItsRing)
{
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->showsTouchWhenHighlighted());
    EXPECT_EQ(button->timeInterval(), 30);
    ASSERT_TRUE(button->innerLabel());
    EXPECT_EQ(button->innerLabel()->text().utf8(), "30");
    EXPECT_EQ(button->innerLabel()->alpha(), 0.45);
    ASSERT_TRUE(button->spinningOuter());
    EXPECT_TRUE(button->spinningOuter()->image()) << "the ring image is in the manifest";
    EXPECT_EQ(button->spinningOuter()->alpha(), 0.45);
    EXPECT_EQ(button->spinningOuter()->contentMode(), pf::ViewContentMode::Center);
    EXPECT_EQ(button->buttonContentFrame(), Rect(15, 5, 29, 35));
    EXPECT_EQ(button->innerLabel()->frame(), Rect(15, 5, 29, 35));
    EXPECT_EQ(button->spinningOuter()->frame(), Rect(15, 5, 29, 35));
    EXPECT_TRUE(button->innerLabel()->font().isBold());
    EXPECT_EQ(button->innerLabel()->font().pointSize(), 11);
}

TEST_F(GVSkipBackButtonTest, TheIntervalShowsItsWholeSecondsAndEnablingSetsTheAlphas)
{
    struct Case {
        double interval;
        // Fractions are cut, not rounded, so 15.9 shows 15 and 7.999 shows 7. NaN, which has no
        // whole seconds, shows 0.
        const char* shown;
    } cases[] = { { 15.9, "15" }, { 10, "10" }, { NAN, "0" }, { 7.999, "7" } };
    for (const Case& c : cases) {
        button->setTimeInterval(c.interval);
        EXPECT_EQ(button->innerLabel()->text().utf8(), c.shown) << c.interval;
    }
    button->setTimeInterval(15);
    // Text put in from outside reveals whether the setter writes to the label again.
    button->innerLabel()->setText("marker");
    button->setTimeInterval(15);
    EXPECT_EQ(button->innerLabel()->text().utf8(), "marker") << "the same interval changes nothing";

    // The button is already disabled, so disabling it again must leave the odd alpha of 0.2 alone.
    // Only the real change to enabled sets both parts to 1.
    button->spinningOuter()->setAlpha(0.2);
    button->setEnabled(false);
    EXPECT_EQ(button->spinningOuter()->alpha(), 0.2) << "the current value changes no alpha";
    button->setEnabled(true);
    EXPECT_EQ(button->innerLabel()->alpha(), 1);
    EXPECT_EQ(button->spinningOuter()->alpha(), 1);
}

TEST_F(GVSkipBackButtonTest, APressThatEndsInsideSpinsTheRingOnceForwardToTheIdentity)
{
    button->setEnabled(true);
    button->setReverseDirection(true);
    EXPECT_EQ(button->spinningOuter()->transform(), pf::AffineTransform::makeScale(-1, 1));
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 130, 120 });
    pf::Clock::advance(0.05);
    driver.up(0); // at 0.05 s: the spin starts
    double start = pf::Clock::media();
    const double pi = std::numbers::pi;
    struct Sample {
        double time;
        double angle;
        // Between 0.3 and 0.6 s the angle grows by a quarter turn and the alpha by 0.25 every 0.1
        // s; carried back, both start from zero at 0.2 s. The sine tells the direction: it is 1 at
        // the first quarter and -1 at the third. Angles 0 and 2 pi look alike, and the alpha tells
        // them apart.
        double alpha;
    } samples[] = {
        { 0.1, 0, 0 }, // the delay
        { 0.3, pi / 2, 0.25 },
        { 0.4, pi, 0.5 },
        { 0.5, 3 * pi / 2, 0.75 },
        { 0.6, 2 * pi, 1 },
    };
    for (const Sample& sample : samples) {
        // Each step goes to a time measured from the start, so rounding in one step does not add
        // up over the later ones.
        pf::Clock::advance(start + sample.time - pf::Clock::media());
        pf::testing::runMainUntilIdle();
        auto [cosine, sine] = ringTurn();
        EXPECT_NEAR(cosine, std::cos(sample.angle), 1e-6) << "at " << sample.time;
        EXPECT_NEAR(sine, std::sin(sample.angle), 1e-6) << "at " << sample.time;
        EXPECT_NEAR(button->spinningOuter()->layer().presentation()->opacity(), sample.alpha, 1e-6)
            << "at " << sample.time;
    }
    EXPECT_EQ(pf::testing::animationContextLog(), (std::vector<pf::String> { "SpinBack", "SpinBack2" }));
    pf::Clock::advance(0.1);
    pf::testing::runMainUntilIdle();
    // The last sample falls on the end of the spin, so the clock moves a little past it before the
    // final state is read. The sine of 2 pi is not exactly zero in floating point, hence the
    // tolerances below.
    EXPECT_EQ(button->spinningOuter()->transform(), pf::AffineTransform::makeRotation(2 * pi));
    EXPECT_NEAR(button->spinningOuter()->transform().a, 1, 1e-12) << "ends at the identity: the mirror is gone";
    EXPECT_NEAR(button->spinningOuter()->transform().b, 0, 1e-12);
    EXPECT_EQ(button->spinningOuter()->alpha(), 1);
}

TEST_F(GVSkipBackButtonTest, APressReleasedOutsideDoesNotSpin)
{
    button->setEnabled(true);
    // The button covers x 100 to 160 and y 100 to 144, so the drag starts inside it and ends far
    // outside.
    pf::testing::TouchDriver(window).drag({ 130, 120 }, { 300, 400 }, 2, 0.1);
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(pf::testing::animationContextLog().empty());
    EXPECT_FALSE(button->isHighlighted());
}

} // namespace
