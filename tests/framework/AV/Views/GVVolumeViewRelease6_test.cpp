// From release 6.0 every look operation is the platform volume view's own.
#include "framework/AV/Views/GVVolumeView.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/MediaRouteController.h"
#include "platform/device/Device.h"
#include "tests/support/Swatch.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

// Runs the same view at exactly 6.0, the lowest version for which isRel0600OrLater() holds, with a
// new view of 200 by 40 points for each test.
class GVVolumeViewRelease6 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Version first, then the caches, so that the next release check sees 6.0 and not an
        // earlier answer.
        pf::Device::current().setSystemVersion("6.0");
        GVResetPlatformCaches();
    }
    void SetUp() override { view = GVVolumeView::create(Rect(0, 0, 200, 40)); }
    std::shared_ptr<GVVolumeView> view;
    std::shared_ptr<pf::Image> image = voxlet::testing::swatch(pf::Color::grey(0.5), { 8, 8 });
};

TEST_F(GVVolumeViewRelease6, TheLookOperationsReachTheBaseView)
{
    ASSERT_TRUE(isRel0600OrLater());
    view->setMinimumVolumeSliderImage(image, pf::ControlStateNormal);
    view->setMaximumVolumeSliderImage(image, pf::ControlStateNormal);
    view->setVolumeThumbImage(image, pf::ControlStateNormal);
    EXPECT_EQ(view->minimumVolumeSliderImageForState(pf::ControlStateNormal), image);
    EXPECT_EQ(view->maximumVolumeSliderImageForState(pf::ControlStateNormal), image);
    EXPECT_EQ(view->volumeThumbImageForState(pf::ControlStateNormal), image);
    view->setRouteButtonShowsTouchWhenHighlighted(false);
    EXPECT_FALSE(view->routeButtonShowsTouchWhenHighlighted());
    Rect bounds = view->bounds();
    // The button is 30 by 30 at the right edge: 200 - 30 = 170 across and (40 - 30) / 2 = 5 down.
    // The slider's 162 points end 8 short of it, and its height of 34 leaves 3 above and below.
    EXPECT_EQ(view->routeButtonRectForBounds(bounds), Rect(170, 5, 30, 30));
    EXPECT_EQ(view->volumeSliderRectForBounds(bounds), Rect(0, 3, 162, 34));
    EXPECT_FALSE(view->volumeThumbRectForBounds(bounds, Rect(0, 3, 162, 34), 0.5).isEmpty());
    // Read after all the setters, getters and rectangle calls above, since each of the selectors
    // looked for comes from one of them.
    const auto& calls = view->recordedCalls();
    // Each selector is looked for anywhere in the log, so neither the order of the calls nor
    // repeats matter.
    for (const char* selector : { "setMinimumVolumeSliderImage:forState:", "setMaximumVolumeSliderImage:forState:",
             "setVolumeThumbImage:forState:", "minimumVolumeSliderImageForState:", "volumeThumbImageForState:",
             "setRouteButtonShowsTouchWhenHighlighted:", "routeButtonRectForBounds:",
             "volumeThumbRectForBounds:volumeSliderRect:value:" })
        EXPECT_NE(std::find(calls.begin(), calls.end(), pf::String(selector)), calls.end()) << selector;
}

TEST_F(GVVolumeViewRelease6, ARouteButtonImageAlsoTurnsOnTheTouchGlow)
{
    // Turned off first, so that the true at the end can come only from setting the image.
    view->setRouteButtonShowsTouchWhenHighlighted(false);
    view->setRouteButtonImage(image, pf::ControlStateHighlighted);
    EXPECT_EQ(view->routeButtonImageForState(pf::ControlStateHighlighted), image);
    EXPECT_TRUE(view->routeButtonShowsTouchWhenHighlighted());
}

// Answers its own pictures for the two route states.
class PicturedVolumeView : public GVVolumeView {
public:
    using GVVolumeView::GVVolumeView;
    std::shared_ptr<pf::Image> routeButtonImageNormal() override { return normal; }
    std::shared_ptr<pf::Image> routeButtonImageSelected() override { return selected; }
    // Two separate images, since the test tells the route states apart by comparing pointers.
    std::shared_ptr<pf::Image> normal = voxlet::testing::swatch(pf::Color::white(), { 30, 30 });
    std::shared_ptr<pf::Image> selected = voxlet::testing::swatch(pf::Color::blue(), { 30, 30 });
};

TEST_F(GVVolumeViewRelease6, TheRouteButtonPictureFollowsAWirelessPick)
{
    // The picked route is shared state outside the view, so it is cleared before the test relies
    // on having none and again at the end.
    pf::MediaRouteController::reset();
    // Made through the platform's template, which takes the class to build, so that the overridden
    // hooks are in force.
    auto pictured = pf::VolumeView::create<PicturedVolumeView>(Rect(0, 0, 200, 40));
    EXPECT_EQ(view->_routeButtonImage(), nullptr) << "the hooks answer none here";
    EXPECT_FALSE(pictured->wavryActive());
    EXPECT_EQ(pictured->_routeButtonImage(), pictured->normal);
    pf::MediaRouteController::pickRoute({ "Den", pf::MediaRouteType::Wireless });
    EXPECT_TRUE(pictured->wavryActive());
    // The button itself is read only after a layout pass, whereas _routeButtonImage() above asks
    // the view directly.
    pictured->layoutIfNeeded();
    EXPECT_EQ(pictured->routeButton()->imageForState(pf::ControlStateNormal), pictured->selected);
    pf::MediaRouteController::reset();
}

TEST_F(GVVolumeViewRelease6, TheAudioDeviceControllerIsMadeOnceAndKept)
{
    auto made = view->audioDeviceController();
    ASSERT_TRUE(made);
    // The same pointer on the second call shows that the controller is kept and not made anew.
    EXPECT_EQ(view->audioDeviceController(), made);
    auto other = pf::AudioDeviceController::create();
    view->setAudioDeviceController(other);
    // Called for its side effect: it makes the view ask its controller about a wireless route. The
    // controller just set is new, so a count of one is this single question.
    view->wavryActive();
    EXPECT_EQ(other->wirelessRouteQueries(), 1u) << "the one set is asked";
}

TEST_F(GVVolumeViewRelease6, OverlaysPassToTheBaseView)
{
    // Put into the showing state first, because dismissing with nothing shown would prove nothing.
    view->setShowingActiveOverlaysForTesting(true);
    EXPECT_TRUE(view->isShowingActiveOverlays());
    view->dismissActiveOverlaysAnimated(true);
    EXPECT_FALSE(view->isShowingActiveOverlays());
}

} // namespace
