/*
 * Checks the media controls that share state across the process: audio routes, the system volume
 * and the volume indicator, along with a slider whose scrub speed depends on the finger's distance
 * from its track. Changes made through a static call or through one object are read back through
 * others and through delegates, which log what they are told. There is no fixture, so tests that
 * alter shared state put it back themselves at their end.
 */
#include "platform/av/DetailSlider.h"
#include "platform/av/MediaRouteController.h"
#include "platform/av/VolumeController.h"
#include "platform/av/VolumeHUDController.h"
#include "platform/av/VolumeSlider.h"
#include "platform/dispatch/Clock.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using pf::MediaRoute;
using pf::MediaRouteController;
using pf::MediaRouteType;

// Asks the controller during the callback, so that each entry shows both that a notice came and
// what the controller answered at that moment.
struct RouteListener : pf::MediaRouteControllerDelegate {
    void routingControllerAvailableRoutesDidChange(MediaRouteController& controller) override
    {
        seen.push_back(controller.hasRouteOtherThanHandsetAndSpeaker());
    }
    std::vector<bool> seen;
};

TEST(MediaRouteControllerTest, RoutesAroundAreSeenOnlyWhileDiscovering)
{
    auto controller = MediaRouteController::create("Overlay");
    auto listener = std::make_shared<RouteListener>();
    controller->setDelegate(listener);
    int notices = 0;
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::MediaRouteControllerAvailableRoutesDidChangeNotification, controller, nullptr,
        [&](const pf::Notification&) { ++notices; });

    MediaRouteController::setRoutesAround({ { "Den", MediaRouteType::Wireless } });
    EXPECT_FALSE(controller->hasRouteOtherThanHandsetAndSpeaker());
    EXPECT_TRUE(listener->seen.empty()) << "not discovering: nothing seen, nothing told";

    // Starting discovery is itself the first notice, with the Den already around. Swapping it for
    // the handset is the second, and stopping is the third, sent although the answer stays false.
    // Hence true, false, false, each matched by one posted notification.
    controller->setDiscoveryMode(1);
    EXPECT_TRUE(controller->hasRouteOtherThanHandsetAndSpeaker());
    MediaRouteController::setRoutesAround({ { "Handset", MediaRouteType::Handset } });
    controller->setDiscoveryMode(0);
    EXPECT_EQ(listener->seen, (std::vector<bool> { true, false, false }));
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(controller->discoveryModeLog(), (std::vector<int64_t> { 1, 0 }));

    // Until a route is picked, the speaker is the one in use. Picking is static and reaches a
    // controller that already exists; it needs neither discovery nor the route being among those
    // around, since the Den was replaced above.
    EXPECT_EQ(controller->pickedRoute().type, MediaRouteType::Speaker);
    MediaRouteController::pickRoute({ "Den", MediaRouteType::Wireless });
    EXPECT_EQ(controller->pickedRoute().name, "Den");

    pf::NotificationCenter::defaultCenter()->removeObserver(token);
    // Routes and the picked route are set for the whole class, so without this they would carry
    // over into later tests.
    MediaRouteController::reset();
}

struct VolumeListener : pf::VolumeControllerDelegate {
    void volumeControllerVolumeValueDidChange(pf::VolumeController&, double volume) override
    {
        heard.push_back(volume);
    }
    std::vector<double> heard;
};

TEST(VolumeControllerTest, EveryControllerHearsEachChangeOfTheSystemVolumeClamped)
{
    auto first = pf::VolumeController::create();
    auto second = pf::VolumeController::create();
    auto one = std::make_shared<VolumeListener>(), two = std::make_shared<VolumeListener>();
    first->setDelegate(one);
    second->setDelegate(two);
    // Values outside 0 to 1 are clamped to the nearer end, and NaN, which has no nearer end,
    // counts as 0.
    struct Case {
        double set;
        double is;
    } cases[] = { { 0.8, 0.8 }, { 1.5, 1 }, { -1, 0 }, { std::numeric_limits<double>::quiet_NaN(), 0 } };
    std::vector<double> expected;
    for (const Case& c : cases) {
        first->setVolumeValue(c.set);
        EXPECT_EQ(pf::VolumeController::systemVolume(), c.is) << c.set;
        EXPECT_EQ(second->volumeValue(), c.is) << c.set;
        // Only a real change is announced. The NaN case follows -1 and leaves the volume at 0, so
        // four calls give three notices: 0.8, 1 and 0. The controller that made the change hears
        // them as well.
        if (expected.empty() || expected.back() != c.is)
            expected.push_back(c.is);
    }
    EXPECT_EQ(one->heard, expected);
    EXPECT_EQ(two->heard, expected);

    // A slider moves the system volume too, and while it is on screen the indicator stays away.
    auto slider = std::make_shared<pf::VolumeSlider>(pf::Rect(0, 0, 200, 34), 1);
    EXPECT_TRUE(pf::VolumeHUDController::shared().showsIndicator());
    slider->setOnScreenForVolumeDisplay(true);
    EXPECT_FALSE(pf::VolumeHUDController::shared().showsIndicator());
    slider->setValue(0.3f);
    // The slider works in float, and 0.3f is not exactly the double 0.3, hence the tolerance.
    EXPECT_NEAR(second->volumeValue(), 0.3, 1e-6);
    // Dropped while still marked as on screen: the slider's end has to withdraw its hold on the
    // indicator, or the indicator would stay hidden for good.
    slider = nullptr;
    EXPECT_TRUE(pf::VolumeHUDController::shared().showsIndicator());
    // The system volume outlives the controllers, so the slider's 0.3 is not left behind.
    pf::VolumeController::setSystemVolume(0.5);
}

struct ScrubListener : pf::DetailSliderDelegate {
    void detailSliderDidChangeScrubSpeed(pf::DetailSlider&, double speed) override { speeds.push_back(speed); }
    void detailSliderTrackingDidBegin(pf::DetailSlider&) override { events.push_back("begin"); }
    void detailSliderTrackingDidEnd(pf::DetailSlider&) override { events.push_back("end"); }
    std::vector<double> speeds;
    std::vector<const char*> events;
};

// A drag that starts on the track at full speed and then moves down in three steps, each of which
// slows the thumb further.
TEST(DetailSliderTest, TheFingerSlowsTheThumbTheFurtherItMovesOffTheTrack)
{
    pf::Clock::setVirtual();
    auto window = pf::Window::create(pf::Rect(0, 0, 400, 400));
    auto slider = std::make_shared<pf::DetailSlider>(pf::Rect(0, 0, 223, 34), 3);
    window->addSubview(slider);
    auto listener = std::make_shared<ScrubListener>();
    slider->setDelegate(listener);
    slider->setDuration(200);
    EXPECT_EQ(slider->maximumValue(), 200);
    EXPECT_TRUE(slider->fineScrubbingAvailableForDuration(200));
    EXPECT_FALSE(slider->fineScrubbingAvailableForDuration(0));

    // The thumb travels 200 points for 200 seconds: a point a second at full speed.
    pf::testing::TouchDriver touches(window);
    // The start point comes from the slider's own geometry for value 0, so that the finger lands
    // on the middle of the thumb; 17 is half the slider's height.
    pf::Point thumb {
        slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()), 0).midX(), 17
    };
    touches.down(0, thumb);
    touches.move(0, { thumb.x + 40, 17 });
    EXPECT_NEAR(slider->value(), 40, 1e-3);
    struct Step {
        double y;
        double speed;
        const char* text;
    } steps[] = { { 17 + 60, 0.5, "Half-Speed Scrubbing" }, { 17 + 110, 0.25, "Quarter-Speed Scrubbing" },
        { 17 + 160, 0.1, "Fine Scrubbing" } };
    double x = thumb.x + 40;
    double expected = 40;
    for (const Step& step : steps) {
        // The first move of a step is purely vertical: it changes the speed while the value stays.
        // The second goes 20 points sideways at the new speed, so the value climbs from 40 by 10,
        // 5 and 2 to 50, 55 and 57.
        touches.move(0, { x, step.y });
        EXPECT_EQ(slider->scrubSpeed(), step.speed);
        EXPECT_EQ(slider->localizedScrubSpeedText(), step.text);
        x += 20;
        expected += 20 * step.speed;
        touches.move(0, { x, step.y });
        EXPECT_NEAR(slider->value(), expected, 1e-3) << step.text;
    }
    touches.up(0);
    // Full speed at the start of the drag is not reported, only the three changes after it.
    EXPECT_EQ(listener->speeds, (std::vector<double> { 0.5, 0.25, 0.1 }));
    EXPECT_EQ(listener->events, (std::vector<const char*> { "begin", "end" }));

    // Without detail scrubbing every drag runs at full speed.
    slider->setAllowsDetailScrubbing(false);
    EXPECT_FALSE(slider->fineScrubbingAvailableForDuration(200));
    pf::Clock::setReal();
}

} // namespace
