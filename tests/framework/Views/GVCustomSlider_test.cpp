/*
 * A slider is driven with simulated touches under a virtual clock, checking how the vertical
 * distance from the start of a drag slows its scrubbing. The distance gives a scale, the scale
 * becomes the factor, the factor falls into a speed number, and the delegate hears of changes in
 * that number. A second curve tells how much of the gap to the finger a downward move closes.
 * Touches are given in window coordinates, while the slider's own methods take a y of its own, 100
 * less.
 */
#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/Views/GVCustomSlider.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"
#include "tests/support/Swatch.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using pf::Point;
using pf::Rect;

// Writes the callbacks as text into one log, so a single comparison checks their arguments, their
// number and their order across different callbacks.
struct Listener : GVCustomSliderDelegate {
    void fineScrubSpeedChanged(GVCustomSlider& slider) override
    {
        log.push_back("speed " + std::to_string(slider.speed()));
    }
    void tappedAtLocation(GVCustomSlider&, Point location) override
    {
        // The casts drop any fraction, so the expected strings hold whole points.
        log.push_back("tapped " + std::to_string(int(location.x)) + "," + std::to_string(int(location.y)));
    }
    void beginTracking(GVCustomSlider&) override { log.push_back("begin"); }
    void endTracking(GVCustomSlider&) override { log.push_back("end"); }
    std::vector<std::string> log;
};

// The slider spans window x 0 to 223 at y 100; with the default 23-point thumb its centre runs from 11.5 to 211.5,
// so 200 points cover the range, and the track is 219 points wide.
class GVCustomSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        // Handset and tablet use different scales, so the idiom is fixed before the slider is
        // made. The platform caches are reset after each change of idiom, since an answer cached
        // earlier would otherwise outlive it.
        pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Phone);
        GVResetPlatformCaches();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        slider = std::make_shared<GVCustomSlider>(Rect(0, 100, 223, 23));
        slider->setFineScrubbing(true);
        listener = std::make_shared<Listener>();
        slider->setDelegate(listener);
        window->addSubview(slider);
    }
    void TearDown() override
    {
        // Pending main-queue work runs while the clock is still virtual and the slider still
        // exists. The idiom belongs to the shared device object, so it is put back for the tests
        // that follow.
        pf::testing::runMainUntilIdle();
        pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Phone);
        GVResetPlatformCaches();
        pf::Clock::setReal();
    }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVCustomSlider> slider;
    std::shared_ptr<Listener> listener;
};

TEST_F(GVCustomSliderTest, ScaleAndCatchUpFallWithTheVerticalDistance)
{
    // The handset scale is 1 - d / 220, and the tablet scale is 1 up to 20 points and then 1 - (d
    // - 20) / 200; neither goes below 0.09. At 210 points the handset formula gives 0.045 and the
    // tablet one 0.05, so both rows expect 0.09. The catch-up is 1 up to 20 points, follows a cube
    // root down to 0 at 50, and a 0.025 power beyond.
    struct Row {
        double distance;
        float handset, tablet, catchUp;
    } rows[] = {
        { 0, 1, 1, 1 },
        { 10, 1 - 10 / 220.0f, 1, 1 },
        { 20, 1 - 20 / 220.0f, 1, 1 },
        { 30, 0.8636364f, 0.95f, 1 - std::cbrt((10 / 200.0f) / 0.15f) },
        { 35, 1 - 35 / 220.0f, 0.925f, 1 - std::cbrt((15 / 200.0f) / 0.15f) },
        { 50, 1 - 50 / 220.0f, 0.85f, 0 },
        { 51, 1 - 51 / 220.0f, 1 - 31 / 200.0f, 1 - std::pow(31 / 200.0f, 0.025f) },
        { 100, 0.5454545f, 0.6f, 1 - std::pow(80 / 200.0f, 0.025f) },
        { 170, 0.2272727f, 0.25f, 1 - std::pow(150 / 200.0f, 0.025f) },
        { 200, 1 - 200 / 220.0f, 0.1f, 1 - std::pow(180 / 200.0f, 0.025f) },
        { 210, 0.09f, 0.09f, 1 - std::pow(190 / 200.0f, 0.025f) },
        { 220, 0.09f, 0.09f, 0 },
        { 400, 0.09f, 0.09f, 0 },
    };
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 11.5, 111 }); // the drag starts at y 11 in the slider
    for (const Row& row : rows) {
        // The scales depend on the size of the distance alone, so a finger above the start gets
        // the same numbers as one below it.
        for (double sign : { 1.0, -1.0 }) {
            double y = 11 + sign * row.distance;
            EXPECT_NEAR(slider->_scaleForVerticalPosition(y), row.handset, 1e-5) << row.distance;
            EXPECT_NEAR(slider->_scaleForIdealValueForVerticalPosition(y), row.catchUp, 1e-5) << row.distance;
        }
    }
    // The two catch-up curves do not meet: the first ends at 0 at 50 points, and at 51 the second
    // gives 1 - 0.155^0.025, about 0.0455. A change that smooths this step fails here.
    EXPECT_NEAR(slider->_scaleForIdealValueForVerticalPosition(11 + 51), 0.0455, 1e-3) << "the jump past 50 points";
    driver.up(0);

    // The first drag has ended before the idiom changes, and a new touch sets the start of the
    // distance again at y 11.
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
    GVResetPlatformCaches();
    driver.down(0, { 11.5, 111 });
    for (const Row& row : rows)
        EXPECT_NEAR(slider->_scaleForVerticalPosition(11 + row.distance), row.tablet, 1e-5) << row.distance;
    driver.up(0);
}

TEST_F(GVCustomSliderTest, TheFactorFallsIntoFourSpeedBuckets)
{
    // Each limit belongs to the slower bucket: 0.76 is still speed 0 while exactly 0.75 is speed
    // 1, and likewise at 0.35 and 0.1.
    struct Row {
        double factor;
        int32_t speed;
    } rows[] = { { 1, 0 }, { 0.76, 0 }, { 0.75, 1 }, { 0.36, 1 }, { 0.35, 2 }, { 0.11, 2 }, { 0.1, 3 }, { 0.09, 3 } };
    for (const Row& row : rows) {
        slider->updateFactor(row.factor);
        EXPECT_EQ(slider->speed(), row.speed) << row.factor;
        EXPECT_EQ(slider->factor(), row.factor);
    }
}

TEST_F(GVCustomSliderTest, ADragDownTheScreenNoticesEachNewSpeedOnceAndEndsUntracked)
{
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 11.5, 111 });
    // On a handset these distances give factors of about 0.95, 0.86, 0.55, 0.45, 0.23, 0.09 and
    // 0.09, hence speeds 0, 0, 1, 1, 2, 3 and 3. Seven moves therefore yield three notices.
    for (double distance : { 10.0, 30.0, 100.0, 120.0, 170.0, 210.0, 260.0 })
        driver.move(0, { 11.5, 111 + distance });
    EXPECT_TRUE(slider->isTracking());
    driver.up(0);
    EXPECT_EQ(listener->log, (std::vector<std::string> { "begin", "speed 1", "speed 2", "speed 3", "end" }));
    EXPECT_FALSE(slider->isTracking());
    EXPECT_FALSE(slider->isHighlighted());
    EXPECT_EQ(slider->speed(), 3) << "kept after the drag";

    listener->log.clear();
    driver.down(0, { 11.5, 111 });
    // The speed was left at 3, so the factor's return to 1 is itself a change, and it is told
    // before the tracking begins.
    EXPECT_EQ(listener->log, (std::vector<std::string> { "speed 0", "begin" })) << "the next drag starts at factor 1";
    driver.up(0);
}

TEST_F(GVCustomSliderTest, ATouchOffTheThumbOnlyReportsTheTap)
{
    // At value 0 the thumb covers x 0 to 23, so a touch at 150 misses it. The tap is reported in
    // the slider's coordinates, 110 - 100 = 10, and the later moves of the same touch leave the
    // value alone.
    pf::testing::TouchDriver(window).drag({ 150, 110 }, { 200, 150 }, 3, 0.3);
    EXPECT_EQ(listener->log, (std::vector<std::string> { "tapped 150,10" }));
    EXPECT_EQ(slider->value(), 0);
}

TEST_F(GVCustomSliderTest, HorizontalMovesChangeTheValueByTheScaleTimesTheRange)
{
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 11.5, 111 });
    // A horizontal move adds its length divided by the 219-point track, times the scale and the
    // range; 219 points at scale 1 is the full range.
    driver.move(0, { 11.5 + 219, 111 });
    EXPECT_FLOAT_EQ(slider->value(), 1) << "the track's whole width at scale 1";
    driver.up(0);

    slider->setValue(0);
    driver.down(0, { 11.5, 111 });
    driver.move(0, { 11.5, 111 + 220 }); // down: the value under the finger is 0 already
    EXPECT_FLOAT_EQ(slider->value(), 0);
    driver.move(0, { 11.5 + 219, 111 + 220 });
    EXPECT_NEAR(slider->value(), 0.09, 1e-6) << "at scale 0.09";
    driver.move(0, { 2000, 111 + 220 });
    driver.move(0, { 2000, 111 });
    EXPECT_LE(slider->value(), 1) << "never beyond the maximum";
    // The finger is back at its starting height, so the scale is 1 again and 5000 points to the
    // left would subtract almost 23 times the range.
    driver.move(0, { -3000, 111 });
    EXPECT_EQ(slider->value(), 0) << "nor below the minimum";
    driver.up(0);
}

TEST_F(GVCustomSliderTest, MovingDownPullsTheValueTowardsTheFinger)
{
    struct Case {
        double down;
        double expected;
    } cases[] = {
        // Touch at x 120 on the thumb at 0.5: the value under the finger is (120 - 11.5) / 200 = 0.5425.
        { 10, 0.5425 }, { 35, 0.5 + 0.0425 * (1 - std::cbrt(0.075 / 0.15)) }, { 50, 0.5 },
        { -10, 0.5 }, // up never pulls
    };
    for (const Case& c : cases) {
        // At 0.5 the thumb's centre is at 111.5 and it covers x 100 to 123, so the touch at 120
        // catches it. The finger then moves straight down or up, which leaves the catch-up as the
        // sole cause of a change. At 35 points it closes about 0.206 of the 0.0425 gap, giving
        // about 0.5088.
        slider->setValue(0.5);
        pf::testing::TouchDriver driver(window);
        driver.down(0, { 120, 111 });
        driver.move(0, { 120, 111 + c.down });
        EXPECT_NEAR(slider->value(), c.expected, 1e-5) << c.down;
        driver.up(0);
    }
}

TEST_F(GVCustomSliderTest, ATrackWithoutWidthLeavesTheValueANumber)
{
    // The track is 4 points narrower than the slider, so a width of 4 leaves it 0 points. Dividing
    // by that would turn the value into infinity or NaN.
    auto thin = std::make_shared<GVCustomSlider>(Rect(0, 300, 4, 23));
    thin->setFineScrubbing(true);
    thin->setValue(0.5);
    window->addSubview(thin);
    auto wide = voxlet::testing::swatch(pf::Color::red(), { 4, 23 });
    thin->setThumb(wide); // as wide as the widened track: no catch-up run either
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 2, 311 });
    // An untracked touch would leave 0.5 in place and let the checks below pass without testing
    // anything.
    ASSERT_TRUE(thin->isTracking());
    // One point across and nine down bring in both the horizontal change and the catch-up, each
    // with a divisor of 0.
    driver.move(0, { 3, 320 });
    EXPECT_FALSE(std::isnan(thin->value()));
    EXPECT_FLOAT_EQ(thin->value(), 0.5);
    driver.up(0);
}

TEST_F(GVCustomSliderTest, TheThumbShiftsWithTheValueAndSwapsItsImageWhileDragged)
{
    slider->setOffset({ 10, 3 });
    Rect bounds = slider->bounds();
    Rect track = slider->trackRectForBounds(bounds);
    // The horizontal offset pushes the thumb outwards: 10 points left at the minimum, none at half
    // the maximum, 10 right at the maximum. The vertical offset of 3 is the same for these values.
    struct Case {
        float value;
        double x;
    } cases[] = { { 0, 0 - 10 }, { 0.5, 100 }, { 1, 200 + 10 } };
    for (const Case& c : cases) {
        Rect thumb = slider->thumbRectForBounds(bounds, track, c.value);
        EXPECT_DOUBLE_EQ(thumb.minX(), c.x) << c.value;
        EXPECT_DOUBLE_EQ(thumb.minY(), 3) << c.value;
    }
    slider->setMaximumValue(0);
    EXPECT_DOUBLE_EQ(slider->thumbRectForBounds(bounds, track, 0).minX(), 10) << "half the maximum is 0";
    // The range and offset are restored so that the thumb is back where the touch at x 11.5
    // expects it.
    slider->setMaximumValue(1);
    slider->setOffset({});

    auto normal = voxlet::testing::swatch(pf::Color::red(), { 23, 23 });
    auto dragged = voxlet::testing::swatch(pf::Color::blue(), { 23, 23 });
    slider->setThumb(normal);
    slider->setHighlightedThumb(dragged);
    EXPECT_EQ(slider->currentThumbImage(), normal);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 11.5, 111 });
    // Tracking picks the image, not the state asked for: the normal state gives the dragged image
    // during the drag, and the highlighted state gives the normal one after it.
    EXPECT_EQ(slider->thumbImageForState(pf::ControlStateNormal), dragged);
    driver.up(0);
    EXPECT_EQ(slider->thumbImageForState(pf::ControlStateNormal), normal);
    EXPECT_EQ(slider->thumbImageForState(pf::ControlStateHighlighted), normal);
}

TEST_F(GVCustomSliderTest, WithoutFineScrubbingItIsThePlatformSlider)
{
    slider->setFineScrubbing(false);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 11.5, 111 });
    driver.move(0, { 61.5, 300 });
    // The finger moved 50 of the 200 points that cover the range, so the value is 0.25 although it
    // also went 189 points down.
    EXPECT_FLOAT_EQ(slider->value(), 0.25f) << "the finger carries the thumb whatever its height";
    driver.up(0);
    EXPECT_EQ(listener->log, (std::vector<std::string> { "begin", "end" }));
}

TEST_F(GVCustomSliderTest, ATimeSliderSpeaksADuration)
{
    slider->setMaximumValue(600);
    slider->setValue(75);
    // 75 of 600 is 12.5 percent, spoken rounded up.
    EXPECT_EQ(slider->accessibilityValue().utf8(), "13%") << "a plain slider speaks its place in the range";
    slider->setType(1);
    EXPECT_EQ(slider->accessibilityValue(), GVAXDurationDescription(75));
    // 75 seconds split into 1 minute and 15 seconds, and each part picks its own singular or
    // plural form in the key.
    auto parts = GVAXDurationKey(75);
    EXPECT_EQ(parts.key.utf8(), "minutes.singular.seconds.plural");
    EXPECT_EQ(parts.arguments, (std::vector<int64_t> { 1, 15 }));
}

} // namespace
