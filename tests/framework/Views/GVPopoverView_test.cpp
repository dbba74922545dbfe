/*
 * Checks how two popover views choose a background template, cut it into two slices at the arrow
 * and outline their shadow. Each test sets the template name, arrow direction and arrow position,
 * forces a layout, then reads back the image name, slice frames and images or layer state, since
 * these follow from layout. GVPopoverView takes the arrow as an x coordinate,
 * GVPopoverBackgroundView as an offset from the middle of the edge, so the same geometry appears
 * in both sets of numbers. The image manifest path and the device version are process-wide state
 * that the tests set themselves.
 */
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "framework/Views/GVPopoverBackgroundView.h"
#include "framework/Views/GVPopoverView.h"
#include "platform/device/Device.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

class PopoverViewsTest : public ::testing::Test {
protected:
    // VOXLET_SOURCE_DIR has to expand to a string literal, because it is joined to the path by
    // literal concatenation.
    void SetUp() override { pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json"); }
};

// Sets everything before the one layout pass, so the returned view already has its slices and
// shadow. A test that changes a property afterwards has to lay out again before reading the
// slices. The height is fixed at 200, which the expected frames rely on.
std::shared_ptr<GVPopoverView> laidOutPopover(double width, double arrowX, uint64_t direction = 1)
{
    auto popover = GVPopoverView::create(Rect(0, 0, width, 200));
    popover->setTemplateName("Dark");
    popover->setArrowDirection(direction);
    popover->setArrowX(arrowX);
    popover->layoutIfNeeded();
    return popover;
}

TEST_F(PopoverViewsTest, ThePopoverViewNamesItsTemplateAndSplitsItAtTheArrow)
{
    // The split is arrowX - 19, held between 0 and width - 44: 100 gives 81, while 290 would give
    // 271 and is held at 300 - 44 = 256. The corner name does not depend on the split being held
    // back, as arrowX 20 gives an unclamped 1 and still takes the "Right" suffix.
    struct Case {
        double width, arrowX;
        uint64_t direction;
        const char* name;
        double split;
    } cases[] = {
        { 300, 100, 1, "PopoverViewDarkBackgroundArrowUp", 81 },
        { 300, 20, 1, "PopoverViewDarkBackgroundArrowUpRight", 1 },
        { 300, 290, 1, "PopoverViewDarkBackgroundArrowUpRight", 256 },
        { 300, 100, 2, "PopoverViewDarkBackgroundArrowDown", 81 },
        { 300, 100, 4, "PopoverViewDarkBackgroundArrowSide", 81 },
        { 300, 100, 8, "PopoverViewDarkBackgroundArrowSide", 81 },
        { 300, 100, GVPopoverView::noDirection, "PopoverViewDarkBackgroundArrowUp", 81 },
        // An arrow left of 19, or a view narrower than 44, would cut a slice of negative width.
        { 300, 5, 1, "PopoverViewDarkBackgroundArrowUpRight", 0 },
        { 30, 15, 1, "PopoverViewDarkBackgroundArrowUpRight", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " / " + std::to_string(c.arrowX));
        auto popover = laidOutPopover(c.width, c.arrowX, c.direction);
        EXPECT_EQ(popover->backgroundImageName(), pf::String(c.name));
        EXPECT_EQ(popover->lastBackgroundImageName(), pf::String(c.name));
        // The slices are dereferenced next, so a missing one must end the test here.
        ASSERT_TRUE(popover->backgroundSliceLeft() && popover->backgroundSliceRight());
        EXPECT_EQ(popover->backgroundSliceLeft()->frame(), Rect(0, 0, c.split, 200));
        EXPECT_EQ(popover->backgroundSliceRight()->frame(), Rect(c.split, 0, c.width - c.split, 200));
    }
}

TEST_F(PopoverViewsTest, ThePopoverViewCutsTheArrowSliceByCornerAndHiddenArrow)
{
    // The slices come from a template 57 points wide. The left one is its first 10 points; the
    // right one runs from some x to the right edge, so 47 wide starts at 10, 48 at 9 and 10 at 47.
    struct Case {
        double arrowX;
        bool hidden;
        double sliceWidth; // of the 57-point template
        int64_t leftCap, topCap;
        uint64_t direction;
    } cases[] = {
        { 100, false, 47, 37, 42, 1 },
        { 290, false, 48, 1, 42, 1 }, // the corner at the right starts a point earlier, with the arrow stretched to
        { 20, false, 47, 37, 42, 1 }, // the left corner keeps the arrow where it is
        { 100, true, 10, 1, 42, 1 }, // from x 47: the plain edge past the arrow
        { 100, false, 47, 37, 24, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.arrowX) + (c.hidden ? " hidden" : ""));
        auto popover = laidOutPopover(300, c.arrowX, c.direction);
        // The helper has already laid the view out with the arrow showing, so the hidden case also
        // proves that the change schedules another layout and replaces the slice.
        popover->setArrowHidden(c.hidden);
        popover->layoutIfNeeded();
        auto left = popover->backgroundSliceLeft()->image();
        auto right = popover->backgroundSliceRight()->image();
        ASSERT_TRUE(left && right);
        EXPECT_EQ(left->size(), pf::Size(10, 70));
        EXPECT_EQ(left->leftCapWidth(), 9);
        EXPECT_EQ(left->topCapHeight(), c.topCap);
        EXPECT_EQ(right->size(), pf::Size(c.sliceWidth, 70));
        EXPECT_EQ(right->leftCapWidth(), c.leftCap);
        EXPECT_EQ(right->topCapHeight(), c.topCap);
    }
}

TEST_F(PopoverViewsTest, ThePopoverViewRebuildsItsSlicesOnlyWhenTheNameOrTheArrowChanges)
{
    auto popover = laidOutPopover(300, 100);
    auto first = popover->backgroundSliceRight()->image();
    // Both 100 and 120 lie away from the corners and give the same template name, so the images
    // can stay while the split moves from 81 to 120 - 19 = 101. Comparing the pointers shows that
    // no new image was cut.
    popover->setArrowX(120);
    popover->layoutIfNeeded();
    EXPECT_EQ(popover->backgroundSliceRight()->image(), first) << "the same name keeps the images";
    EXPECT_EQ(popover->backgroundSliceLeft()->frame().size.width, 101) << "the frames follow the arrow";
    // The second argument asks for the animated change. The template name stays the same here, so
    // the new image after the next layout is due to the arrow flag alone.
    popover->setArrowHidden(true, true);
    EXPECT_TRUE(popover->layer().animationForKey("transition")) << "a fade over the change";
    popover->layoutIfNeeded();
    EXPECT_NE(popover->backgroundSliceRight()->image(), first);
    // 290 lies in the corner range, so this time the name itself changes, and the layout must
    // record the new one.
    popover->setArrowX(290);
    popover->layoutIfNeeded();
    EXPECT_EQ(popover->lastBackgroundImageName(), pf::String("PopoverViewDarkBackgroundArrowUpRight"));
}

TEST_F(PopoverViewsTest, APopoverViewWithoutATemplateNameHasNoBackground)
{
    // Built without the helper, which would set a template name. With a null name no slice views
    // are made at all, so callers must expect null slices.
    auto popover = GVPopoverView::create(Rect(0, 0, 300, 200));
    popover->setArrowDirection(1);
    popover->layoutIfNeeded();
    EXPECT_TRUE(popover->backgroundImageName().isNull());
    EXPECT_FALSE(popover->backgroundSliceLeft());
    EXPECT_FALSE(popover->backgroundSliceRight());
}

TEST_F(PopoverViewsTest, ThePopoverViewPlacesItsContentInsideTheBorderAndBelowAnUpArrow)
{
    for (uint64_t direction : { uint64_t(1), uint64_t(2) }) {
        auto popover = laidOutPopover(300, 100, direction);
        auto content = pf::View::create();
        popover->setContentView(content);
        popover->addSubview(pf::View::create());
        popover->setNeedsLayout();
        popover->layoutIfNeeded();
        // The border takes 8 points on each side and the arrow 18 more: 300 - 16 = 284 wide and
        // 200 - 16 - 18 = 166 high. An up arrow moves the top to 8 + 18 = 26; a down arrow takes
        // its 18 points from the bottom, so the top stays at 8.
        EXPECT_EQ(content->frame(), Rect(8, direction == 1 ? 26 : 8, 284, 166));
        EXPECT_EQ(popover->subviews().back(), content) << "brought to the front";
        EXPECT_EQ(content->autoresizingMask(), 18u);
        auto replacement = pf::View::create();
        popover->setContentView(replacement);
        // Setting new content must detach the old view, or both would stay in the popover.
        EXPECT_FALSE(content->superview());
    }
}

TEST_F(PopoverViewsTest, ShadowOutlinesLeaveOutTheArrowSide)
{
    // Without an arrow the outline is inset by 2 points at the left, right and bottom and 8 at the
    // top, giving 196 by 90 in a 200 by 100 rect. An arrow takes another 18 points from its side:
    // direction 1 starts at 26, direction 2 ends at 80. Directions 4 and 8 both lose them on the
    // right, 196 - 18 = 178.
    struct Case {
        uint64_t direction;
        Rect outline;
    } cases[] = {
        { 2, Rect(2, 8, 196, 72) },
        { 1, Rect(2, 26, 196, 72) },
        { 4, Rect(2, 8, 178, 90) },
        { 8, Rect(2, 8, 178, 90) },
        { 0, Rect(2, 8, 196, 90) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        Rect rect(0, 0, 200, 100);
        EXPECT_EQ(GVPopoverView::_shadowPathForRect(rect, c.direction).bounds(), c.outline);
        EXPECT_EQ(GVPopoverBackgroundView::qxt_shadowPathForRect(rect, c.direction).bounds(), c.outline);
    }
}

TEST_F(PopoverViewsTest, ThePopoverViewAnimatesItsShadowToTheNewOutline)
{
    auto popover = laidOutPopover(200, 100, 2);
    pf::Layer& layer = popover->layer();
    ASSERT_TRUE(layer.shadowPath());
    // The view is 200 high with its arrow at the bottom: 200 - 8 - 2 - 18 = 172. The layer holds
    // the final path at once, while the animation only covers the way there.
    EXPECT_EQ(layer.shadowPath()->bounds(), Rect(2, 8, 196, 172));
    auto animation = std::dynamic_pointer_cast<pf::BasicAnimation>(layer.animationForKey("animateShadowPath"));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), 0.2);
    EXPECT_EQ(layer.shadowOpacity(), 1);
    EXPECT_EQ(layer.shadowRadius(), 23);
    EXPECT_EQ(layer.shadowOffset(), pf::Size(0, 6));
}

// The offset is measured from the middle of the edge that carries the arrow, so it depends on the
// frame's width for directions 1 and 2 and on its height for 4 and 8.
std::shared_ptr<GVPopoverBackgroundView> laidOutBackground(
    Rect frame, uint64_t direction, double offset, const char* templateName = "Dark")
{
    auto background = GVPopoverBackgroundView::create(frame);
    background->setTemplateName(templateName);
    background->setArrowDirection(direction);
    background->setArrowOffset(offset);
    background->layoutIfNeeded();
    return background;
}

TEST_F(PopoverViewsTest, TheBackgroundViewNamesItsTemplateFromTheArrowOffset)
{
    // The offset becomes a position first: -50 on a 300-point width is 150 - 50 = 100, which
    // splits at 81 as in the popover view. For direction 4 the middle is 100, so -95 gives 5 and
    // the split is held at 0; direction 8 with 0 gives 100 and 81.
    struct Case {
        uint64_t direction;
        double offset;
        const char* name;
        Rect plain, arrow;
    } cases[] = {
        { 1, -50, "PopoverViewDarkBackgroundArrowUp", Rect(0, 0, 81, 200), Rect(81, 0, 219, 200) },
        { 1, -130, "PopoverViewDarkBackgroundArrowUpRight", Rect(0, 0, 1, 200), Rect(1, 0, 299, 200) },
        { 1, 140, "PopoverViewDarkBackgroundArrowUpRight", Rect(0, 0, 256, 200), Rect(256, 0, 44, 200) },
        { 1, -145, "PopoverViewDarkBackgroundArrowUpRight", Rect(0, 0, 0, 200), Rect(0, 0, 300, 200) },
        { 2, -50, "PopoverViewDarkBackgroundArrowDown", Rect(0, 0, 81, 200), Rect(81, 0, 219, 200) },
        // Side arrows never take the corner suffix and split along the height.
        { 4, -95, "PopoverViewDarkBackgroundArrowSide", Rect(0, 0, 300, 0), Rect(0, 0, 300, 200) },
        { 8, 0, "PopoverViewDarkBackgroundArrowSide", Rect(0, 0, 300, 81), Rect(0, 81, 300, 119) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " / " + std::to_string(c.offset));
        auto background = laidOutBackground(Rect(0, 0, 300, 200), c.direction, c.offset);
        EXPECT_EQ(background->backgroundImageName(), pf::String(c.name));
        EXPECT_EQ(background->backgroundSliceNoArrow()->frame(), c.plain);
        EXPECT_EQ(background->backgroundSliceArrow()->frame(), c.arrow);
    }
}

TEST_F(PopoverViewsTest, ALeftArrowBackgroundMirrorsBothSlicesAndStacksThem)
{
    // The arrow's middle is at 300 / 2 + 10 = 160, so the split is 160 - 19 = 141 and the arrow
    // slice gets the remaining 159. The right-hand view is the unmirrored reference.
    auto left = laidOutBackground(Rect(0, 0, 200, 300), pf::PopoverArrowDirectionLeft, 10);
    auto right = laidOutBackground(Rect(0, 0, 200, 300), pf::PopoverArrowDirectionRight, 10);
    EXPECT_EQ(left->backgroundSliceNoArrow()->frame(), Rect(0, 0, 200, 141));
    EXPECT_EQ(left->backgroundSliceArrow()->frame(), Rect(0, 141, 200, 159));
    auto leftArrow = left->backgroundSliceArrow()->image();
    auto rightArrow = right->backgroundSliceArrow()->image();
    ASSERT_TRUE(leftArrow && rightArrow);
    EXPECT_EQ(leftArrow->size(), pf::Size(40, 47));
    EXPECT_EQ(left->backgroundSliceNoArrow()->image()->size(), pf::Size(40, 25));
    EXPECT_EQ(leftArrow->leftCapWidth(), 8);
    EXPECT_EQ(leftArrow->topCapHeight(), 37);
    EXPECT_EQ(leftArrow->scale(), rightArrow->scale());
    // The template's body ends 18 points short of its right edge, where the arrow stands; below the arrow, only the
    // body is drawn. Mirrored, the empty strip is on the left.
    auto alphaAsDrawn = [](const Image_GVAdditions::ImageRef& image, uint64_t x) {
        // Drawing into a bitmap at scale 1 applies the mirroring and makes points equal pixels.
        // Row 40 lies past the 37-point arrow in the 47-point slice, and columns 1 and 38 are
        // mirror images of each other in a width of 40.
        EXPECT_TRUE(pf::ImageContext::begin(image->size(), false, 1));
        image->drawInRect(Rect({ 0, 0 }, image->size()));
        auto drawn = pf::ImageContext::image();
        pf::ImageContext::end();
        return Image_GVAdditions::colorAtPixelX(drawn, x, 40) >> 24;
    };
    EXPECT_GT(alphaAsDrawn(rightArrow, 1), 0u);
    EXPECT_EQ(alphaAsDrawn(rightArrow, 38), 0u);
    EXPECT_EQ(alphaAsDrawn(leftArrow, 1), 0u);
    EXPECT_GT(alphaAsDrawn(leftArrow, 38), 0u);
}

TEST_F(PopoverViewsTest, TheBackgroundViewSetsAShadowOnlyBeforeRelease6)
{
    auto& device = pf::Device::current();
    pf::String saved = device.systemVersion();
    for (const char* version : { "5.1", "6.0" }) {
        device.setSystemVersion(version);
        // The caches are cleared after each version change so that a view made next sees the new
        // version.
        GVResetPlatformCaches();
        auto background = laidOutBackground(Rect(0, 0, 200, 100), 2, 0);
        bool early = std::string(version) == "5.1";
        EXPECT_EQ(background->layer().shadowPath().has_value(), early) << version;
        EXPECT_EQ(background->layer().shadowOpacity(), early ? 1 : 0) << version;
    }
    // The version outlives the test, so it is put back with the caches cleared again. The checks
    // above use EXPECT, which carries on after a failure; an ASSERT would return before this
    // point.
    device.setSystemVersion(saved);
    GVResetPlatformCaches();
}

TEST_F(PopoverViewsTest, TheBackgroundViewAnswersItsMetricsAndComesFromItsClass)
{
    // Creating the view by its registered name goes round GVPopoverBackgroundView::create, so this
    // shows that the slices are set up on that route too.
    auto type = GVPopoverBackgroundView::registeredClass();
    auto made
        = std::dynamic_pointer_cast<GVPopoverBackgroundView>(pf::ClassRegistry::shared().createInstance(type->name()));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->arrowHeight(), 18);
    EXPECT_EQ(made->arrowBase(), 37);
    EXPECT_EQ(made->contentViewInsets(), (pf::EdgeInsets { 6, 6, 6, 6 }));
    made->setTemplateName("Dark");
    made->setFrame(Rect(0, 0, 300, 200));
    made->setArrowDirection(1);
    made->layoutIfNeeded();
    ASSERT_EQ(made->subviews().size(), 2u) << "the slices join a view made through its class";
    EXPECT_EQ(made->subviews()[0], made->backgroundSliceArrow());
    EXPECT_TRUE(made->backgroundSliceArrow()->image());
}

TEST_F(PopoverViewsTest, AThemeGivesTheBackgroundItsTemplateName)
{
    auto background = GVPopoverBackgroundView::create();
    auto theme = GVTheme::create();
    background->setTheme(theme);
    EXPECT_EQ(background->theme(), theme);
    EXPECT_TRUE(background->templateName().isNull()) << "a theme without a popover look gives none";
    // A null template name adds nothing between "PopoverView" and "Background". No direction has
    // been set yet, and the name already ends in "ArrowUp".
    EXPECT_EQ(background->backgroundImageName(), pf::String("PopoverViewBackgroundArrowUp"))
        << "the name still forms and names no image";
    background->setArrowDirection(1);
    background->layoutIfNeeded();
    // Unlike GVPopoverView, this view keeps its slice views when no template is found; they just
    // have no image.
    EXPECT_FALSE(background->backgroundSliceArrow()->image());
}

} // namespace
