/*
 * Exercises the static helpers that turn a highlight line into a drawn image: insets widen the
 * line's rectangle, its geometry and width pick an artwork name, a transform lays a turned line
 * flat, and mask corners are sized from the strip. These checks work on hand-built lines and need
 * no image manifest. The closing tests run under a fixture that points the shared manifest at test
 * artwork, then call imageForLine and look at the size and centre pixel of the result.
 */
#include "PlainAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightRenderingController.h"
#include "platform/graphics/ImageManifest.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace annotations_test;
using Controller = KRHighlightRenderingController;

// The underline flag goes on the annotation and the vertical flag on the highlight, so a test can
// vary either one alone.
std::shared_ptr<KRHighlight> highlightOf(int32_t style, bool underline = false, bool vertical = false)
{
    auto annotation = plainAnnotation(style);
    annotation->underline = underline;
    auto highlight = std::make_shared<KRHighlight>();
    highlight->setAnnotation(annotation);
    highlight->setIsVertical(vertical);
    return highlight;
}

// The two rectangles feed different results: current supplies the image width and the y used for
// the variant, full supplies the x used for the variant. Single word and cap space keep their
// defaults until a test sets them.
std::shared_ptr<KRHighlightLine> lineAt(const pf::Rect& current, const pf::Rect& full)
{
    auto line = std::make_shared<KRHighlightLine>();
    line->setCurrentLineRect(current);
    line->setFullLineRect(full);
    return line;
}

TEST(HighlightInsets, HighlightsGrowSidewaysAndUnderlinesDoNot)
{
    EXPECT_EQ(Controller::highlightInsets(true), pf::EdgeInsets());
    // Insets run top, left, bottom, right, and a negative value pushes that edge outwards, so this
    // one adds 11 at both ends and leaves the height alone.
    EXPECT_EQ(Controller::highlightInsets(false), (pf::EdgeInsets { 0, -11, 0, -11 }));
    EXPECT_EQ(Controller::insetsForHighlight(*highlightOf(1)), (pf::EdgeInsets { 1, -11, -4, -11 }));
    EXPECT_EQ(Controller::insetsForHighlight(*highlightOf(1, true)), (pf::EdgeInsets { 1, 0, -4, 0 }));
    // One quarter turn moves each inset to the next edge clockwise: the top 1 becomes the right,
    // the right -11 the bottom, the bottom -4 the left and the left -11 the top.
    EXPECT_EQ(
        Controller::insetsForHighlight(*highlightOf(1, false, true), {}, 1), (pf::EdgeInsets { -11, -4, -11, 1 }));

    auto line = lineAt({ 100, 50, 200, 20 }, { 80, 50, 300, 20 });
    // x is 100 - 11 = 89 and y is 50 + 1 = 51; the width is 200 + 11 + 11 = 222 and the height 20
    // - 1 + 4 = 23.
    EXPECT_EQ(Controller::p_currentLineRectForLine(*line, *highlightOf(1)), pf::Rect(89, 51, 222, 23));
    EXPECT_EQ(Controller::p_fullLineRectForLine(*line, *highlightOf(1)), pf::Rect(69, 51, 322, 23));
    // A rectangle that already includes the cap space must come back unchanged, or the ends would
    // be widened twice.
    line->setIncludesCapSpace(true);
    EXPECT_EQ(Controller::p_currentLineRectForLine(*line, *highlightOf(1)), pf::Rect(100, 50, 200, 20));
}

TEST(HighlightVariants, FollowTheLinesPlaceAndSingleWordsTakeTwo)
{
    auto a = lineAt({ 10, 40, 100, 20 }, { 5, 40, 300, 20 });
    // Shares only the current y of 40 and the full x of 5 with the first line. The current x, the
    // widths and the full y differ, so equal variants below show that these play no part.
    auto b = lineAt({ 200, 40, 50, 20 }, { 5, 90, 300, 20 });
    for (uint64_t count : { 3u, 4u }) {
        uint64_t variant = Controller::p_variantForLine(*a, count, false);
        EXPECT_GE(variant, 1u);
        EXPECT_LE(variant, count);
        EXPECT_EQ(Controller::p_variantForLine(*b, count, false), variant) << "same minimum y and full minimum x";
        EXPECT_EQ(Controller::p_variantForLine(*a, count, false), variant) << "the same geometry, the same look";
    }
    // A single word gets variant 2 whatever the count and the last argument are.
    a->setIsSingleWord(true);
    EXPECT_EQ(Controller::p_variantForLine(*a, 4, false), 2u);
    EXPECT_EQ(Controller::p_variantForLine(*a, 3, true), 2u);
    // Coordinates whose sum does not fit 32 bits, or is no number, still give a variant.
    for (double far : { 1e12, -1e12, std::numeric_limits<double>::quiet_NaN() }) {
        // The extreme value goes into the current y and the full x, the two inputs of the variant,
        // so 1e12 makes a sum of 2e12.
        auto odd = lineAt({ 0, far, 10, 10 }, { far, 0, 10, 10 });
        uint64_t variant = Controller::p_variantForLine(*odd, 4, false);
        EXPECT_GE(variant, 1u);
        EXPECT_LE(variant, 4u);
    }
}

TEST(HighlightImageNames, SizeClassesAndVariants)
{
    auto word = lineAt({ 0, 0, 10, 10 }, { 0, 0, 10, 10 });
    word->setIsSingleWord(true);
    // Both limits belong to the smaller class: 442 still takes the _442 artwork and 442.5 the
    // unsuffixed one, while 100 takes _100 and 100.5 takes _442. The word's fixed variant explains
    // the -2 at the end of each name.
    const std::pair<double, const char*> masks[] = {
        { 800, "KRHighlightMask-2" },
        { 442.5, "KRHighlightMask-2" },
        { 442, "KRHighlightMask_442-2" },
        { 100.5, "KRHighlightMask_442-2" },
        { 100, "KRHighlightMask_100-2" },
        { 3, "KRHighlightMask_100-2" },
    };
    for (auto [width, name] : masks)
        EXPECT_EQ(Controller::p_highlightMaskFileForHighlightLine(*word, width, false), pf::String(name)) << width;
    EXPECT_EQ(
        Controller::p_striationFileForHighlightLine(*word, 300, false), pf::String("KRHighlightStriations_442-2"));
    EXPECT_EQ(Controller::p_underlineFileForHighlightLine(*word, true, false), pf::String("KRUnderline-2-Night"));
    EXPECT_EQ(Controller::p_underlineFileForHighlightLine(*word, false, false), pf::String("KRUnderline-2"));
}

TEST(HighlightLineTransform, QuarterTurnsMakeAFlatStrip)
{
    // A turn of 1 maps (x, y) to (y - 20, 4 - (x - 10)), so the 4 by 30 column becomes a 30 by 4
    // strip at the origin. The corner (14, 50) lands on (30, 0).
    auto info = Controller::p_transformInfoForRect({ 10, 20, 4, 30 }, 1);
    pf::Point start = info.forward.apply(pf::Point(10, 20));
    pf::Point end = info.forward.apply(pf::Point(14, 50));
    EXPECT_NEAR(start.x, 0, 1e-9);
    EXPECT_NEAR(start.y, 4, 1e-9);
    EXPECT_NEAR(end.x, 30, 1e-9);
    EXPECT_NEAR(end.y, 0, 1e-9);
    pf::Rect strip = info.forward.apply(pf::Rect(10, 20, 4, 30));
    EXPECT_NEAR(strip.size.width, 30, 1e-9);
    EXPECT_NEAR(strip.size.height, 4, 1e-9);
    // The inverse undoes the turn only.
    pf::Point back = info.inverse.apply(pf::Point(30, 0));
    EXPECT_NEAR(back.x, 4, 1e-9);
    EXPECT_NEAR(back.y, 30, 1e-9);

    // A turn of 2 swaps the axes without flipping either: (11, 27) is (1, 7) from the rectangle's
    // origin and becomes (7, 1).
    auto mirrored = Controller::p_transformInfoForRect({ 10, 20, 4, 30 }, 2);
    pf::Point swapped = mirrored.forward.apply(pf::Point(11, 27));
    EXPECT_NEAR(swapped.x, 7, 1e-9);
    EXPECT_NEAR(swapped.y, 1, 1e-9);
    // A turn value of 7 falls back to moving the origin to zero, which leaves the inverse nothing
    // to undo.
    auto plain = Controller::p_transformInfoForRect({ 10, 20, 4, 30 }, 7);
    EXPECT_EQ(plain.forward.apply(pf::Point(10, 20)), pf::Point(0, 0));
    EXPECT_TRUE(plain.inverse.isIdentity());
}

TEST(HighlightMask, CornersAreHalfTheStripUnderTheirCaps)
{
    // Each side is halved and rounded down, then capped at 30 across and 6 down: 300 by 24 would
    // give 150 by 12 but yields 30 by 6, and 9 by 3 yields 4 by 1.
    EXPECT_EQ(Controller::maskCornerSize({ 40, 10 }), pf::Size(20, 5));
    EXPECT_EQ(Controller::maskCornerSize({ 300, 24 }), pf::Size(30, 6));
    EXPECT_EQ(Controller::maskCornerSize({ 9, 3 }), pf::Size(4, 1));
}

class HighlightImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manifest path and the named cache are static, so the cache is emptied after the path
        // changes; otherwise an image found under an earlier manifest could be returned.
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        pf::Image::clearNamedCache();
    }
    void TearDown() override { pf::ImageManifest::setPath(pf::String()); }
};

TEST_F(HighlightImages, ImagesHaveTheInsetSizeAndMissingArtworkDrawsNothing)
{
    auto line = lineAt({ 100, 50, 200, 20 }, { 80, 50, 300, 20 });
    for (bool singlePass : { false, true }) {
        auto image = Controller::imageForLine(*line, *highlightOf(2), false, false, singlePass);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), pf::Size(222, 23)) << singlePass;
        // The centre is taken from the bitmap's own dimensions rather than the image's size, and
        // the top byte of the pixel is its alpha.
        uint32_t middle = image->bitmap()->pixel(image->bitmap()->width() / 2, image->bitmap()->height() / 2);
        EXPECT_NE(middle >> 24, 0u) << "the band is filled, single pass " << singlePass;
    }
    // Without a manifest the artwork can't be found. The call must still return an image, only
    // with a transparent centre.
    pf::ImageManifest::setPath(pf::String());
    pf::Image::clearNamedCache();
    auto bare = Controller::imageForLine(*line, *highlightOf(2), false, false, false);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->bitmap()->pixel(bare->bitmap()->width() / 2, bare->bitmap()->height() / 2), 0u);
}

TEST_F(HighlightImages, UnderlinesSpanTheFullLineAndReachBelowTheStrip)
{
    auto line = lineAt({ 100, 50, 200, 20 }, { 80, 50, 300, 20 });
    // An underline has no side insets, so the image keeps the current width of 200, and its height
    // grows from 23 to 21 + 4 = 25.
    line->setUnderlinePosition(70);
    auto image = Controller::imageForLine(*line, *highlightOf(3, true), false, false, true);
    ASSERT_TRUE(image);
    // The strip is 23 high; the underline starts at 70 - 51 + 2 = 21 and is 4 high.
    EXPECT_EQ(image->size(), pf::Size(200, 25));
}

} // namespace
