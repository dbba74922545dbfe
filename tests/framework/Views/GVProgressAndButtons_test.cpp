/*
 * Exercises a set of small controls: buttons with altered touch areas, prepared images or press
 * feedback, a pie that animates its progress, and an image control with frame lines and a
 * reflection. The fixture gives each test a window, a screen, an image manifest and a virtual
 * clock, so animation time passes when a test advances it. Touches go through a driver attached to
 * the window, in window coordinates, while geometry is checked in each view's own coordinates.
 * Animation tests compare the final value, which is set at once, with the animation or
 * presentation value on the layer.
 */
#include "framework/Views/GVForegroundTouchHighlightedButton.h"
#include "framework/Views/GVImageControl.h"
#include "framework/Views/GVNowPlayingBackButton.h"
#include "framework/Views/GVPieProgressView.h"
#include "framework/Views/GVRadialProgressButton.h"
#include "framework/Views/GVTouchInsetsButton.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedImageManifest.h"
#include "tests/support/ScopedMainScreen.h"
#include "tests/support/Swatch.h"

#include <gtest/gtest.h>
#include <numbers>

namespace {

using pf::Rect;
using voxlet::testing::swatch;

// The members are built before SetUp and destroyed after TearDown in reverse order, so the window
// goes first, while the screen and manifest are still in place.
class GVProgressAndButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 320, 480));
    }
    void TearDown() override
    {
        // Pending main-queue work runs while the clock is still virtual, then leftover animations
        // are dropped, and real time returns last, so nothing from one test carries into the next.
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    ScopedMainScreen screen;
    ScopedImageManifest manifest;
    std::shared_ptr<pf::Window> window;
};

TEST_F(GVProgressAndButtonsTest, ATouchInsetsButtonTakesTouchesInItsEnlargedArea)
{
    auto button = std::make_shared<GVTouchInsetsButton>();
    button->setFrame(Rect(100, 100, 40, 40));
    button->setTouchInsets({ -10, -10, -10, -10 });
    window->addSubview(button);
    // Insets of -10 stretch the 40-point square to the range -10 to 50 on both axes. The lower
    // edge belongs to the area and the upper one does not, hence -10 is inside and 50 outside.
    struct Case {
        pf::Point point;
        bool inside;
    } cases[] = { { { -5, 20 }, true }, { { 45, 45 }, true }, { { -10, -10 }, true }, { { -11, 20 }, false },
        { { 50, 20 }, false } };
    for (const Case& c : cases)
        EXPECT_EQ(button->pointInside(c.point), c.inside) << c.point.x << "," << c.point.y;
    button->setTouchInsets({ 5, 5, 5, 5 });
    EXPECT_FALSE(button->pointInside({ 2, 2 })) << "positive insets shrink it";

    // The enlarged area is put back, as the shrunken one would miss the coming touch. Window point
    // (95, 120) is (-5, 20) in the button, outside its bounds but inside the insets.
    button->setTouchInsets({ -10, -10, -10, -10 });
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 95, 120 }); // 5 points left of the bounds
    EXPECT_TRUE(button->isTracking());
    EXPECT_TRUE(button->isHighlighted());
    driver.up(0);
    EXPECT_FALSE(button->isTracking());
}

TEST_F(GVProgressAndButtonsTest, TheNowPlayingBackButtonIsMadeReady)
{
    auto button = GVNowPlayingBackButton::button();
    EXPECT_EQ(button->frame(), Rect(0, 0, 42, 44));
    EXPECT_FALSE(button->adjustsImageWhenHighlighted());
    EXPECT_EQ(button->imageEdgeInsets(), (pf::EdgeInsets { 0, 1, 0, 0 }));
    ASSERT_TRUE(button->imageForState(pf::ControlStateNormal));
    auto normal = button->backgroundImageForState(pf::ControlStateNormal);
    auto pressed = button->backgroundImageForState(pf::ControlStateHighlighted);
    ASSERT_TRUE(normal);
    ASSERT_TRUE(pressed);
    EXPECT_NE(normal, pressed);
    EXPECT_EQ(normal->leftCapWidth(), 13);
    EXPECT_EQ(normal->topCapHeight(), 0);
    // A second button must share the same image object, so the pointer comparison is intended.
    EXPECT_EQ(GVNowPlayingBackButton::button()->backgroundImageForState(pf::ControlStateNormal), normal)
        << "loaded once";
    EXPECT_EQ(button->accessibilityLabel().utf8(), "Back");
    // The background keeps a height of 30 and is centred in the 44-point button: (44 - 30) / 2 =
    // 7.
    EXPECT_EQ(button->backgroundRectForBounds(Rect(0, 0, 42, 44)), Rect(0, 7, 42, 30));
}

TEST_F(GVProgressAndButtonsTest, TheRadialButtonCentresItsWell)
{
    auto button = GVRadialProgressButton::create(Rect(0, 0, 41, 45));
    EXPECT_EQ(button->sizeThatFits({}), (pf::Size { 30, 30 }));
    // (41 - 30) / 2 = 5.5 rounded down, (45 - 30) / 2 = 7.5 rounded up.
    EXPECT_EQ(button->backgroundRectForBounds(button->bounds()), Rect(5, 8, 30, 30));
    EXPECT_EQ(button->contentRectForBounds(button->bounds()), Rect(5, 8, 30, 30));
    EXPECT_TRUE(button->imageForState(pf::ControlStateSelected));
    EXPECT_NE(button->imageForState(pf::ControlStateSelected), button->imageForState(pf::ControlStateNormal));
    EXPECT_EQ(button->progressColor(), pf::Color::rgb(32 / 255.0, 143 / 255.0, 254 / 255.0, 1));
    EXPECT_EQ(button->selectedProgressColor(), button->progressColor());
    EXPECT_FALSE(button->emptyProgressColor());
    // Clears the layout and drawing still due from creation, so that needsDisplay below reports on
    // setProgress alone.
    button->layoutIfNeeded();
    button->displayIfNeeded();
    button->setProgress(0.5);
    EXPECT_TRUE(button->needsDisplay());
    button->displayIfNeeded();
    button->setProgress(0.5);
    EXPECT_FALSE(button->needsDisplay()) << "the same progress draws nothing new";
}

TEST_F(GVProgressAndButtonsTest, ThePiesPathChangesAtOnceOrOverTheDifference)
{
    auto pie = GVPieProgressView::create(Rect(0, 0, 40, 40));
    window->addSubview(pie);
    pf::testing::runMainUntilIdle();
    // Taken before any progress is set and compared again at the end. The count must not vary with
    // progress, since the paths below are compared by element position.
    size_t elements = pie->fill()->path().elements().size();
    EXPECT_EQ(elements, 4u + GVPieProgressView::arcCurves) << "move, two lines, the curves, close";
    pie->setProgress(0.2);
    EXPECT_FALSE(pie->fill()->animationForKey("path")) << "not animated: at once";
    // The duration is the distance covered, 0.7 - 0.2 = 0.5 seconds, so a full turn would take one
    // second.
    pie->setProgress(0.7, true);
    auto animation = pie->fill()->animationForKey("path");
    ASSERT_TRUE(animation);
    EXPECT_NEAR(animation->duration(), 0.5, 1e-6);
    pf::testing::runMainUntilIdle();
    // Half of the 0.5 seconds brings the progress to 0.2 + 0.25 = 0.45. The main queue is drained
    // before and after the step, because the clock is virtual and stands still between advances.
    pf::Clock::advance(0.25);
    pf::testing::runMainUntilIdle();
    auto shown = std::get<pf::Path>(pie->fill()->presentationValue("path"));
    auto halfway = pie->pathForProgress(0.45);
    ASSERT_EQ(shown.elements().size(), halfway.elements().size());
    // The closing element is last, so size - 2 is the final curve and points[2] its end. The
    // progress values 0.2 and 0.7 lie half a turn apart, so a straight blend of the two end points
    // would pass through the centre; the check needs the end to travel round the circle.
    const auto& shownEnd = shown.elements()[shown.elements().size() - 2].points[2];
    const auto& halfwayEnd = halfway.elements()[halfway.elements().size() - 2].points[2];
    EXPECT_NEAR(shownEnd.x, halfwayEnd.x, 0.05) << "half way in time, half way round: the arc's end on the circle";
    EXPECT_NEAR(shownEnd.y, halfwayEnd.y, 0.05);
    // Brings the total to 0.55 seconds, past the end of the animation, which must then be gone
    // from the layer.
    pf::Clock::advance(0.3);
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(pie->fill()->animationForKey("path"));
    EXPECT_EQ(pie->fill()->path().elements().size(), elements) << "the same shape at every progress";
    // A quarter turn backwards makes angle zero point up rather than right, as y grows downwards.
    EXPECT_EQ(pie->fill()->transform().affine(), pf::AffineTransform::makeRotation(-std::numbers::pi / 2));

    pie->setTintColor(pf::Color::red());
    EXPECT_EQ(pie->fill()->fillColor(), pf::Color::red());
    EXPECT_EQ(pie->border()->strokeColor(), pf::Color::red());
    // Both layers have to follow the new bounds directly, as no layout is requested here.
    pie->setBounds(Rect(0, 0, 60, 60));
    EXPECT_EQ(pie->fill()->bounds(), Rect(0, 0, 60, 60));
    EXPECT_EQ(pie->border()->bounds(), Rect(0, 0, 60, 60));
}

TEST_F(GVProgressAndButtonsTest, ThePressedIndicatorShowsAtOnceAndFadesOut)
{
    auto button = GVForegroundTouchHighlightedButton::create(Rect(0, 0, 80, 60));
    window->addSubview(button);
    auto& indicator = button->foregroundTouch();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->alpha(), 0);
    EXPECT_FALSE(indicator->isUserInteractionEnabled());
    // The setter is expected to leave the flag off even when asked for true, since the indicator
    // view takes the glow's place.
    button->setShowsTouchWhenHighlighted(true);
    EXPECT_FALSE(button->showsTouchWhenHighlighted()) << "the glow stays off";

    pf::testing::TouchDriver driver(window);
    driver.down(0, { 40, 30 });
    EXPECT_EQ(indicator->alpha(), 1);
    EXPECT_FALSE(indicator->layer().animationForKey("opacity"));
    driver.up(0);
    // The alpha is already 0 on release; what stays visible during the fade is the layer's opacity
    // animation over 0.25 seconds.
    EXPECT_EQ(indicator->alpha(), 0);
    auto fade = indicator->layer().animationForKey("opacity");
    ASSERT_TRUE(fade);
    EXPECT_NEAR(fade->duration(), 0.25, 1e-9);

    // Adding a subview puts it above the indicator, so the layout has to raise the indicator
    // again.
    button->addSubview(pf::View::create(Rect(0, 0, 5, 5)));
    button->setImage(swatch(pf::Color::green(), { 10, 10 }), pf::ControlStateNormal);
    button->setImage(swatch(pf::Color::red(), { 10, 10 }), pf::ControlStateHighlighted);
    // The right inset of 40 leaves a content area 40 wide and 60 high, whose centre is (20, 30).
    // Without it the centre would be x = 40 and would not show that the insets count.
    button->setContentEdgeInsets({ 0, 0, 0, 40 });
    button->setNeedsLayout();
    button->layoutIfNeeded();
    EXPECT_EQ(button->subviews().back(), indicator) << "brought to the front";
    EXPECT_EQ(indicator->center(), (pf::Point { 20, 30 })) << "on the highlighted image in the content";
}

TEST_F(GVProgressAndButtonsTest, FrameLinesHugTheFittedPicture)
{
    // The picture is scaled to fit the 100-point view and centred: 100 by 50 fills y 25 to 75, and
    // 25 by 50 becomes 50 by 100 across x 25 to 75. The right and bottom lines sit on the last
    // point inside, 75 - 1 = 74. The upright lines are one point shorter than the picture, as the
    // bottom line fills that row.
    struct Case {
        const char* name;
        pf::Size picture;
        Rect left, right, top, bottom;
    } cases[] = {
        { "square", { 50, 50 }, Rect(0, 0, 1, 99), Rect(99, 0, 1, 99), Rect(0, 0, 100, 1), Rect(0, 99, 100, 1) },
        { "twice as wide", { 100, 50 }, Rect(0, 25, 1, 49), Rect(99, 25, 1, 49), Rect(0, 25, 100, 1),
            Rect(0, 74, 100, 1) },
        { "twice as tall", { 25, 50 }, Rect(25, 0, 1, 99), Rect(74, 0, 1, 99), Rect(25, 0, 50, 1),
            Rect(25, 99, 50, 1) },
    };
    for (const Case& c : cases) {
        auto control = std::make_shared<GVImageControl>();
        control->view()->setFrame(Rect(0, 0, 100, 100));
        control->setShowStroke(true);
        control->setValue(swatch(pf::Color::blue(), c.picture));
        ASSERT_TRUE(control->leftStroke()) << c.name;
        EXPECT_EQ(control->leftStroke()->frame(), c.left) << c.name;
        EXPECT_EQ(control->rightStroke()->frame(), c.right) << c.name;
        EXPECT_EQ(control->topStroke()->frame(), c.top) << c.name;
        EXPECT_EQ(control->bottomStroke()->frame(), c.bottom) << c.name;
        EXPECT_EQ(control->leftStroke()->superview(), control->view()) << c.name;
        control->setShowStroke(false);
        // Switching the flag off is followed by an explicit update, after which the line views
        // still exist but have left the view. That is why leftStroke() can still be dereferenced.
        control->updateStroke();
        EXPECT_FALSE(control->leftStroke()->superview()) << c.name;
    }
}

TEST_F(GVProgressAndButtonsTest, TheImageControlTakesImagesAndImageDataOnly)
{
    auto control = std::make_shared<GVImageControl>();
    control->view()->setFrame(Rect(0, 0, 100, 100));
    // Neither a string nor bytes that fail to decode may leave an image behind; both end with a
    // null image.
    control->setValue(pf::Value(pf::String("not a picture")));
    EXPECT_FALSE(control->image());
    control->setValue(pf::Value(pf::Data::fromBytes("not an image either")));
    EXPECT_FALSE(control->image());
    auto picture = swatch(pf::Color::green(), { 40, 20 });
    auto data = picture->pngData();
    control->setValue(pf::Value(data));
    ASSERT_TRUE(control->image());
    EXPECT_EQ(control->image()->size(), (pf::Size { 40, 20 }));
    // First among the subviews means lowest in the stack, so the reflection lies behind the
    // others.
    EXPECT_EQ(control->view()->subviews().front(), control->reflection());
    EXPECT_EQ(control->reflection()->alpha(), 0.14);
    // The 40 by 20 picture is fitted to 100 by 50 and centred, so it ends at y = 75, where the
    // reflection begins.
    EXPECT_EQ(control->reflection()->frame(), Rect(0, 75, 100, 100)) << "under the fitted picture";
}

TEST_F(GVProgressAndButtonsTest, TheReflectionMirrorsTheStripAboveThePicturesBottomAndFades)
{
    // The top half red and the bottom half blue: the mirror starts blue and fades out.
    pf::ImageContext::begin({ 100, 100 }, false, 1);
    pf::ImageContext::current()->setFillColor(pf::Color::red());
    pf::ImageContext::current()->fillRect(Rect(0, 0, 100, 50));
    pf::ImageContext::current()->setFillColor(pf::Color::blue());
    pf::ImageContext::current()->fillRect(Rect(0, 50, 100, 50));
    auto picture = pf::ImageContext::image();
    pf::ImageContext::end();
    auto control = std::make_shared<GVImageControl>();
    control->view()->setFrame(Rect(0, 0, 100, 100));
    control->setValue(picture);
    // The strip covers the bottom 80 rows, flipped: strip row r shows picture row 99 - r. Row 0 is
    // therefore row 99, blue; row 60 is row 39, red; and row 79 is row 20.
    auto strip = control->reflectedImageRepresentationWithHeight(80);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->size(), (pf::Size { 100, 80 }));
    // Pixels hold alpha in the top byte, then red, green and blue, which explains the shifts and
    // masks below.
    uint32_t next = strip->bitmap()->pixel(50, 0);
    uint32_t middle = strip->bitmap()->pixel(50, 60); // 40 points up the picture
    uint32_t far = strip->bitmap()->pixel(50, 79);
    EXPECT_GT(next >> 24, 0xF0u) << "opaque next to the picture";
    EXPECT_GT(next & 0xFF, 0xF0u) << "the picture's bottom row, blue, comes first";
    EXPECT_EQ((next >> 16) & 0xFF, 0u);
    EXPECT_GT((middle >> 16) & 0xFF, 0u) << "red further up the picture";
    EXPECT_EQ(middle & 0xFF, 0u);
    EXPECT_LT(middle >> 24, next >> 24);
    EXPECT_LT(far >> 24, 0x08u) << "transparent at the far end";
}

} // namespace
