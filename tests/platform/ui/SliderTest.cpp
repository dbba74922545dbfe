/*
 * Checks how a slider keeps its value in range, places its thumb and turns drags into actions,
 * then how a switch reacts to taps. The fixture builds a slider whose thumb travels exactly 200
 * points, so expected values follow from simple fractions. Touches go through the driver, and the
 * actions they cause land in a journal shared by all recorders. Tests clear that journal between
 * phases to count one gesture at a time.
 */
#include "platform/ui/Slider.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        // The journal is reached through a static call and not through the fixture, so entries
        // from an earlier test would otherwise still be there.
        ActionRecorder::journal().clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        // Bounds 0 to 223: the 23-point thumb's centre runs from 11.5 to 211.5, 200 points for the whole range.
        slider = std::make_shared<pf::Slider>(Rect(0, 100, 223, 23));
        window->addSubview(slider);
        target = ActionRecorder::create("t");
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::Slider> slider;
    std::shared_ptr<ActionRecorder> target;
};

TEST_F(SliderTest, TheValueStaysWithinItsRange)
{
    slider->setMinimumValue(-1);
    slider->setMaximumValue(3);
    // The range is -1 to 3: 5 is cut to 3 and -4 is raised to -1. A value that is not a number
    // ends at the minimum, which plain comparisons would not ensure, as they are false for it.
    struct Case {
        float set, expected;
    } cases[] = { { 2, 2 }, { 5, 3 }, { -4, -1 }, { std::nanf(""), -1 } };
    for (const Case& c : cases) {
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.expected) << c.set;
    }
    slider->setValue(2);
    slider->setMaximumValue(1);
    EXPECT_EQ(slider->value(), 1) << "a lower maximum clamps the value";
}

TEST_F(SliderTest, TheThumbSitsAtItsValueAcrossTheWidenedTrack)
{
    Rect bounds = slider->bounds();
    Rect track = slider->trackRectForBounds(bounds);
    // Two points in from each end gives 223 - 4 = 219, and a 4-point track is centred at (23 - 4)
    // / 2 = 9.5.
    EXPECT_EQ(track, Rect(2, 9.5, 219, 4));
    EXPECT_EQ(slider->thumbRectForBounds(bounds, track, 0), Rect(0, 0, 23, 23));
    // The thumb's left edge goes from 0 to 200, so half the range puts it at 100.
    EXPECT_EQ(slider->thumbRectForBounds(bounds, track, 0.5), Rect(100, 0, 23, 23));
    EXPECT_EQ(slider->thumbRectForBounds(bounds, track, 1), Rect(200, 0, 23, 23));
}

TEST_F(SliderTest, ADragOnTheThumbCarriesTheValueAndSendsEachChange)
{
    slider->addTarget(target, "changed:", pf::ControlEventValueChanged);
    pf::testing::TouchDriver driver(window);
    // Grabbed 2 points right of the thumb's centre at value 0.
    driver.down(0, { 13.5, 111 });
    EXPECT_TRUE(slider->isTracking());
    // The finger moves 50 of 200 points, which adds 0.25. The 2-point grab offset is kept; placing
    // the centre under the finger would give 0.26.
    driver.move(0, { 63.5, 111 });
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    driver.move(0, { 400, 111 });
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    // The value is already at the maximum, so this step sends no action, and leaving the slider's
    // height does not end the tracking.
    driver.move(0, { 400, 140 });
    driver.up(0);
    EXPECT_EQ(ActionRecorder::journal().size(), 2u) << "one per change, none for a step that changes nothing";
    EXPECT_FALSE(slider->isTracking());

    // Not continuous: one notice at the end.
    ActionRecorder::journal().clear();
    slider->setContinuous(false);
    // Starts at the thumb's centre for value 1, where the first drag left it. Going 100 points
    // left takes off half the range.
    pf::testing::TouchDriver(window).drag({ 211.5, 111 }, { 111.5, 111 }, 4, 0.4);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_EQ(ActionRecorder::journal().size(), 1u);
}

TEST_F(SliderTest, ATouchOffTheThumbDoesNotTrack)
{
    slider->addTarget(target, "changed:", pf::ControlEventValueChanged);
    // At value 0 the thumb covers x from 0 to 23, so this drag starts on the bare track.
    pf::testing::TouchDriver(window).drag({ 150, 111 }, { 200, 111 }, 3, 0.3);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(ActionRecorder::journal().empty());
}

TEST_F(SliderTest, ThumbImagesFollowTheStateAndSetTheThumbSize)
{
    pf::ImageContext::begin({ 31, 31 }, false, 1);
    // The image has to be taken before end() closes the context. Scale 1 makes its size in points
    // equal to its pixels.
    auto normal = pf::ImageContext::image();
    pf::ImageContext::end();
    pf::ImageContext::begin({ 41, 41 }, false, 1);
    auto highlighted = pf::ImageContext::image();
    pf::ImageContext::end();
    slider->setThumbImage(normal, pf::ControlStateNormal);
    slider->setThumbImage(highlighted, pf::ControlStateHighlighted);
    EXPECT_EQ(slider->currentThumbImage(), normal);
    // No image was set for the disabled state, so the normal one is used.
    EXPECT_EQ(slider->thumbImageForState(pf::ControlStateDisabled), normal);
    Rect bounds = slider->bounds();
    EXPECT_EQ(slider->thumbRectForBounds(bounds, slider->trackRectForBounds(bounds), 1).size, (pf::Size { 31, 31 }));
    slider->setHighlighted(true);
    EXPECT_EQ(slider->currentThumbImage(), highlighted);
}

TEST_F(SliderTest, ASwitchTurnsOverOnATapThatEndsInside)
{
    // A zero size is enough, since the switch takes its own size of 51 by 31.
    auto toggle = std::make_shared<pf::Switch>(Rect(20, 200, 0, 0));
    EXPECT_EQ(toggle->frame(), Rect(20, 200, 51, 31));
    window->addSubview(toggle);
    toggle->addTarget(target, "changed:", pf::ControlEventValueChanged);
    toggle->addTarget(target, "upInside:", pf::ControlEventTouchUpInside);
    pf::testing::TouchDriver(window).tap({ 40, 210 });
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(ActionRecorder::journal(), (std::vector<std::string> { "t changed:", "t upInside:" }));

    ActionRecorder::journal().clear();
    // Starts on the switch and lifts far outside, so the value must stay as the tap left it.
    pf::testing::TouchDriver(window).drag({ 40, 210 }, { 200, 300 }, 2, 0.2);
    EXPECT_TRUE(toggle->isOn()) << "released outside";
    // The switch is on at this point, so this is a real change and the empty journal shows that it
    // was silent.
    toggle->setOn(false);
    EXPECT_TRUE(ActionRecorder::journal().empty()) << "setting it from code sends nothing";
    toggle->setOnTintColor(pf::Color::red());
    EXPECT_EQ(toggle->onTintColor(), pf::Color::red());
}

} // namespace
