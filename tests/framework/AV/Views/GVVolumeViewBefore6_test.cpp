// Before release 6.0 the platform volume view has no look setters: the slider images go to the inner slider.
#include "framework/AV/Views/GVVolumeView.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"
#include "tests/support/Swatch.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

// Runs the volume view as on a system older than 6.0. The version is set once for the suite, while
// each test gets a new view of 200 by 40 points.
class GVVolumeViewBefore6 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The version changes first and the caches are cleared after it, so that no answer
        // remembered from another version survives. The first test asserts the result through
        // isRel0600OrLater().
        pf::Device::current().setSystemVersion("5.1");
        GVResetPlatformCaches();
    }
    void SetUp() override { view = GVVolumeView::create(Rect(0, 0, 200, 40)); }
    std::shared_ptr<GVVolumeView> view;
    std::shared_ptr<pf::Image> image = voxlet::testing::swatch(pf::Color::grey(0.5), { 8, 8 });
};

TEST_F(GVVolumeViewBefore6, SliderImagesGoToTheInnerSliderAndTheGettersAnswerNone)
{
    ASSERT_FALSE(isRel0600OrLater());
    // Three separate images, so that a setter writing to the wrong slot shows up in the pointer
    // comparisons.
    auto low = image, high = voxlet::testing::swatch(pf::Color::white(), { 8, 8 });
    auto thumb = voxlet::testing::swatch(pf::Color::black(), { 20, 20 });
    view->setMinimumVolumeSliderImage(low, pf::ControlStateNormal);
    view->setMaximumVolumeSliderImage(high, pf::ControlStateNormal);
    view->setVolumeThumbImage(thumb, pf::ControlStateNormal);
    const auto& slider = *view->volumeSlider();
    EXPECT_EQ(slider.minimumTrackImageForState(pf::ControlStateNormal), low);
    EXPECT_EQ(slider.maximumTrackImageForState(pf::ControlStateNormal), high);
    EXPECT_EQ(slider.thumbImageForState(pf::ControlStateNormal), thumb);
    // Setting and getting are not symmetrical here: the images sit on the inner slider, yet the
    // view's own getters answer null.
    EXPECT_EQ(view->minimumVolumeSliderImageForState(pf::ControlStateNormal), nullptr);
    EXPECT_EQ(view->maximumVolumeSliderImageForState(pf::ControlStateNormal), nullptr);
    EXPECT_EQ(view->volumeThumbImageForState(pf::ControlStateNormal), nullptr);
    EXPECT_TRUE(view->recordedCalls().empty()) << "nothing reached the base view";
}

TEST_F(GVVolumeViewBefore6, TheRectanglesAreZeroAndTheRouteButtonKeepsItsLook)
{
    Rect bounds = view->bounds();
    // The zero rectangles do not come from empty input, since the bounds are 200 by 40 and the
    // slider rectangle passed in is 162 by 34.
    EXPECT_EQ(view->volumeSliderRectForBounds(bounds), Rect());
    EXPECT_EQ(view->volumeThumbRectForBounds(bounds, Rect(0, 3, 162, 34), 0.5), Rect());
    EXPECT_EQ(view->routeButtonRectForBounds(bounds), Rect());

    view->setRouteButtonImage(image, pf::ControlStateNormal);
    view->setRouteButtonShowsTouchWhenHighlighted(false);
    EXPECT_EQ(view->routeButton()->imageForState(pf::ControlStateNormal), nullptr) << "ignored";
    EXPECT_EQ(view->routeButtonImageForState(pf::ControlStateNormal), nullptr);
    // The view answers true even right after being set to false, while its button reports false,
    // so the getter does not read the button.
    EXPECT_TRUE(view->routeButtonShowsTouchWhenHighlighted());
    EXPECT_FALSE(view->routeButton()->showsTouchWhenHighlighted()) << "the button was never told";
    EXPECT_TRUE(view->recordedCalls().empty());
}

} // namespace
