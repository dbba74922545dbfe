/*
 * Checks the volume view, the wireless route query and the route picker. The volume view passes
 * its look on to an inner slider and button and lays them out side by side. The picked route is
 * process-wide state in MediaRouteController: a tap in the picker changes it, and separate
 * controllers read it. Tests that touch the route therefore reset it at both ends.
 */
#include "platform/av/AudioDeviceController.h"
#include "platform/av/RoutePickerViewController.h"
#include "platform/av/VolumeView.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/Swatch.h"

#include <gtest/gtest.h>

namespace {

using pf::MediaRoute;
using pf::MediaRouteController;
using pf::MediaRouteType;
using pf::Rect;

// Each call makes its own image, and the tests compare pointers, so an image can be told from
// another even if they look alike.
std::shared_ptr<pf::Image> picture(double side)
{
    return voxlet::testing::swatch(pf::Color::grey(0.5), { side, side });
}

TEST(VolumeViewTest, TheLookSettersReachTheInnerSliderAndRouteButtonAndAreRecorded)
{
    auto view = pf::VolumeView::create(Rect(0, 0, 200, 40));
    auto low = picture(4), high = picture(5), thumb = picture(20), route = picture(30);
    view->setMinimumVolumeSliderImage(low, pf::ControlStateNormal);
    view->setMaximumVolumeSliderImage(high, pf::ControlStateNormal);
    view->setVolumeThumbImage(thumb, pf::ControlStateHighlighted);
    view->setRouteButtonImage(route, pf::ControlStateNormal);
    view->setRouteButtonShowsTouchWhenHighlighted(true);
    EXPECT_EQ(view->volumeSlider()->minimumTrackImageForState(pf::ControlStateNormal), low);
    // No image was set for the highlighted state, so the one for the normal state is answered.
    EXPECT_EQ(view->volumeSlider()->maximumTrackImageForState(pf::ControlStateHighlighted), high) << "else normal";
    EXPECT_EQ(view->volumeThumbImageForState(pf::ControlStateHighlighted), thumb);
    EXPECT_EQ(view->routeButton()->imageForState(pf::ControlStateNormal), route);
    EXPECT_TRUE(view->routeButton()->showsTouchWhenHighlighted());
    // The record keeps call order and includes the view's own thumb getter. Reading from the
    // slider or button directly adds nothing to it.
    EXPECT_EQ(view->recordedCalls(),
        (std::vector<pf::String> { "setMinimumVolumeSliderImage:forState:", "setMaximumVolumeSliderImage:forState:",
            "setVolumeThumbImage:forState:", "setRouteButtonImage:forState:",
            "setRouteButtonShowsTouchWhenHighlighted:", "volumeThumbImageForState:" }));
}

TEST(VolumeViewTest, TheSliderTakesTheWidthTheRouteButtonLeaves)
{
    auto view = pf::VolumeView::create(Rect(0, 0, 200, 40));
    Rect bounds = view->bounds();
    Rect slider = view->volumeSliderRectForBounds(bounds);
    Rect button = view->routeButtonRectForBounds(bounds);
    // The button is 30 by 30 at the right edge: x is 200 - 30 = 170 and y is (40 - 30) / 2 = 5.
    // The slider ends at 162, which leaves a gap of 8, and its height of 34 is centred at y = 3.
    EXPECT_EQ(button, Rect(170, 5, 30, 30));
    EXPECT_EQ(slider, Rect(0, 3, 162, 34));
    Rect thumb = view->volumeThumbRectForBounds(bounds, slider, 1);
    EXPECT_DOUBLE_EQ(thumb.maxX(), slider.maxX()) << "a full volume puts the thumb at the slider's end";
    EXPECT_DOUBLE_EQ(thumb.midY(), slider.midY());
    // Layout must use the same rectangles that the queries answer, so a change to one has to show
    // in the other.
    view->layoutIfNeeded();
    EXPECT_EQ(view->volumeSlider()->frame(), slider);
    EXPECT_EQ(view->routeButton()->frame(), button);
}

// A volume view that follows the route with a picture of its own.
class RouteFollowingVolumeView : public pf::VolumeView {
public:
    using pf::VolumeView::VolumeView;
    // Starts out as null, which means the view has no picture of its own to offer.
    std::shared_ptr<pf::Image> _routeButtonImage() override { return shown; }
    std::shared_ptr<pf::Image> shown;
};

TEST(VolumeViewTest, LayoutAsksForTheRouteButtonPicture)
{
    auto view = pf::VolumeView::create<RouteFollowingVolumeView>(Rect(0, 0, 200, 40));
    auto set = picture(30);
    view->setRouteButtonImage(set, pf::ControlStateNormal);
    view->layoutIfNeeded();
    EXPECT_EQ(view->routeButton()->imageForState(pf::ControlStateNormal), set) << "none answered: the image set stays";
    view->shown = picture(31);
    // Assigning the picture tells the view nothing. The layout has to be marked as needed, or the
    // next call would find no work and not ask again.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->routeButton()->imageForState(pf::ControlStateNormal), view->shown);
}

TEST(AudioDeviceControllerTest, AWirelessRouteIsPickedOnlyWhenTheSystemPickedOne)
{
    MediaRouteController::reset();
    auto controller = pf::AudioDeviceController::create();
    EXPECT_FALSE(controller->isWirelessRoutePicked()) << "the speaker";
    MediaRouteController::pickRoute({ "Den", MediaRouteType::Wireless });
    EXPECT_TRUE(controller->isWirelessRoutePicked());
    MediaRouteController::pickRoute({ "Headphones", MediaRouteType::Headphones });
    EXPECT_FALSE(controller->isWirelessRoutePicked());
    // Each of the three questions above is counted, whatever its answer.
    EXPECT_EQ(controller->wirelessRouteQueries(), 3u);
    MediaRouteController::reset();
}

// Writes all three kinds of callback into one list, so a test can check their order as well as
// their content.
class PickerListener : public pf::RoutePickerViewControllerDelegate {
public:
    void routingViewController(pf::RoutePickerViewController&, const MediaRoute& route) override
    {
        heard.push_back("picked " + route.name.utf8());
    }
    void routingViewControllerDidUpdateContents(pf::RoutePickerViewController& picker) override
    {
        heard.push_back("contents " + std::to_string(static_cast<int>(picker.preferredContentSize().height)));
    }
    void routingViewControllerDidShowWavryDebugScreen(pf::RoutePickerViewController&) override
    {
        heard.push_back("debug");
    }
    std::vector<std::string> heard;
};

TEST(RoutePickerViewControllerTest, RoutesSizeTheListAndATapOnARowPicksItsRoute)
{
    pf::Clock::setVirtual();
    MediaRouteController::reset();
    auto picker = pf::RoutePickerViewController::create(0);
    auto listener = std::make_shared<PickerListener>();
    picker->setDelegate(listener);
    EXPECT_EQ(picker->preferredContentSize(), (pf::Size { 320, 0 }));
    picker->setRoutes({ { "Speaker", MediaRouteType::Speaker }, { "Den", MediaRouteType::Wireless },
        { "Kitchen", MediaRouteType::Wireless } });
    // Three routes at 50 each make 150; the width stays the same.
    EXPECT_EQ(picker->preferredContentSize(), (pf::Size { 320, 150 }));

    auto window = pf::Window::create(Rect(0, 0, 320, 480));
    picker->view()->setFrame(Rect(0, 0, 320, 150));
    window->addSubview(picker->view());
    // The view sits at the window's origin, so y = 75 falls in the second row, from 50 to 100,
    // which is "Den".
    pf::testing::TouchDriver(window).tap({ 100, 75 });
    // Asks through a new controller to show that the pick reached the shared state and not just
    // the picker.
    EXPECT_EQ(MediaRouteController::create("test")->pickedRoute().name, "Den");
    // Only three routes exist, so index 7 is ignored. The list below would otherwise show a second
    // pick.
    picker->pickRouteAtIndex(7);
    picker->showWavryDebugScreen();
    EXPECT_EQ(listener->heard, (std::vector<std::string> { "contents 150", "picked Den", "debug" }));

    // This was the only owner of the listener, so the picker's delegate becomes null at once.
    listener.reset();
    EXPECT_EQ(picker->delegate(), nullptr) << "held weakly";
    // The window goes first and the main queue is then run, so work left over from the tap ends
    // before the route and the clock are restored.
    window.reset();
    pf::testing::runMainUntilIdle();
    MediaRouteController::reset();
    pf::Clock::setReal();
}

} // namespace
