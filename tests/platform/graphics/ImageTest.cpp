/*
 * Exercises images found by name, cap insets and nine-slice drawing, the saved photo record and
 * the bundled fonts, by calling the graphics classes and comparing sizes, insets and single
 * pixels. Named lookups depend on a manifest path and a cache that outlive a test, so the fixture
 * sets both up and puts them back. The other image tests make their own source: begin an
 * ImageContext, draw or leave it blank, take the image, then end the context. The album is shared
 * state too and is reset before use.
 */
#include "platform/dispatch/Testing.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/graphics/SavedPhotosAlbum.h"
#include "platform/graphics/TextDrawing.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

class NamedImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names resolve through this manifest. The cache is emptied as well, because a name looked
        // up earlier would otherwise keep its old answer.
        ImageManifest::setPath(String(VOXLET_SOURCE_DIR "/tests/support/resources/images.json"));
        Image::clearNamedCache();
    }
    void TearDown() override
    {
        // Later tests must see neither this manifest nor the images made from it.
        ImageManifest::setPath(String());
        Image::clearNamedCache();
    }
};

} // namespace

TEST_F(NamedImages, ManifestNamesGivePlaceholdersOfTheirSizeAndCaps)
{
    auto badge = Image::named("TVBadge.png");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->size(), (Size { 31, 31 }));
    // At scale 2 the 31 points span 62 pixels each way, which makes pixel (31, 31) below the
    // middle one.
    EXPECT_EQ(badge->scale(), 2);
    // Caps of 15 on both sides leave 31 - 15 - 15 = 1 point to stretch.
    EXPECT_EQ(badge->capInsets(), (EdgeInsets { 15, 15, 15, 15 }));
    EXPECT_EQ(badge->name(), String("TVBadge.png"));
    EXPECT_EQ(Image::named("TVBadge.png"), badge) << "named images are cached";
    // The placeholder is drawn: its middle is not transparent.
    EXPECT_NE(badge->bitmap()->pixel(31, 31) >> 24, 0u);
}

TEST_F(NamedImages, UnknownNamesAnswerNothing)
{
    EXPECT_FALSE(Image::named("NoSuchImage.png"));
    EXPECT_FALSE(Image::named(""));
}

TEST(Image, StretchableCapsLeaveAOnePointMiddle)
{
    ASSERT_TRUE(ImageContext::begin({ 20, 10 }, false, 1));
    auto image = ImageContext::image();
    ImageContext::end();
    auto stretchable = image->stretchable(8, 0);
    // The right cap is what remains after the left cap and one point: 20 - 8 - 1 = 11. A cap of 0
    // means no caps on that axis, so the bottom is 0 and not 10 - 0 - 1 = 9.
    EXPECT_EQ(stretchable->capInsets(), (EdgeInsets { 0, 8, 0, 11 }));
    EXPECT_EQ(stretchable->leftCapWidth(), 8);
    EXPECT_EQ(stretchable->resizingMode(), ImageResizingMode::Stretch);
    EXPECT_EQ(image->capInsets(), EdgeInsets()) << "the original is unchanged";
}

TEST(Image, NineSliceSkipsSlicesWithoutRoomAndCapsWiderThanTheImage)
{
    ASSERT_TRUE(ImageContext::begin({ 10, 10 }, false, 1));
    ImageContext::current()->setFillColor(Color::red());
    // With a solid red source, whichever slice covers the sampled pixel has to leave it red.
    ImageContext::current()->fillRect(Rect(0, 0, 10, 10));
    auto image = ImageContext::image();
    ImageContext::end();
    struct Case {
        EdgeInsets caps;
        Rect target;
    };
    const Case cases[] = {
        { { 0, 4, 0, 4 }, Rect(0, 0, 6, 10) }, // caps wider than the target
        { { 0, 30, 0, 30 }, Rect(0, 0, 20, 10) }, // caps wider than the image
        { { 0, -5, 0, -5 }, Rect(0, 0, 20, 10) }, // negative caps
        { { 3, 3, 3, 3 }, Rect(20, 0, -20, 10) }, // a negative width, read standardised
    };
    for (const auto& c : cases) {
        for (auto mode : { ImageResizingMode::Tile, ImageResizingMode::Stretch }) {
            // A fresh context for each of the eight combinations keeps red from an earlier drawing
            // out of the sample.
            ASSERT_TRUE(ImageContext::begin({ 20, 10 }, false, 1));
            image->resizable(c.caps, mode)->drawInRect(c.target);
            auto drawn = ImageContext::image();
            ImageContext::end();
            EXPECT_EQ(drawn->bitmap()->pixel(1, 5), 0xFFFF0000u) << description(c.caps) << " " << description(c.target);
        }
    }
}

TEST(SavedPhotosAlbum, RecordsEveryImageWrittenAndIsReset)
{
    SavedPhotosAlbum::shared().reset();
    ASSERT_TRUE(ImageContext::begin({ 1, 1 }, false, 1));
    auto image = ImageContext::image();
    ImageContext::end();
    SavedPhotosAlbum::shared().writeImage(image);
    // A null image adds no entry, so the count below stays at 1.
    SavedPhotosAlbum::shared().writeImage(nullptr);
    ASSERT_EQ(SavedPhotosAlbum::shared().savedImages().size(), 1u);
    EXPECT_EQ(SavedPhotosAlbum::shared().savedImages()[0], image);
    pf::testing::resetSharedInstances();
    EXPECT_TRUE(SavedPhotosAlbum::shared().savedImages().empty());
}

TEST(Font, TheBundledFontsGiveStableMetrics)
{
    Font system = Font::systemFont(17);
    EXPECT_EQ(system.familyName(), String("DejaVu Sans"));
    EXPECT_TRUE(Font::boldSystemFont(17).isBold());
    // Known and unknown names both fall back to the bundled family; the bold trait of the
    // requested name survives.
    EXPECT_EQ(Font::withName("HelveticaNeue-Bold", 12).familyName(), String("DejaVu Sans"));
    EXPECT_TRUE(Font::withName("HelveticaNeue-Bold", 12).isBold());
    EXPECT_EQ(Font::withName("NoSuchFont", 12).familyName(), String("DejaVu Sans"));
    // DejaVu Sans: ascent 0.928 and descent 0.236 of the size.
    EXPECT_NEAR(system.ascender(), 17 * 0.928, 0.5);
    // The descender is negative, about -4.0 at size 17, since it lies below the baseline.
    EXPECT_NEAR(system.descender(), -17 * 0.236, 0.5);
    Size a = TextDrawing::sizeWithFont("Podcasts", system);
    Size b = TextDrawing::sizeWithFont("Podcasts", system);
    EXPECT_EQ(a, b);
    EXPECT_GT(a.width, 50);
    EXPECT_LT(a.width, 90);
    EXPECT_GT(TextDrawing::boundingRect("one two three four five", system, 60).height(), a.height) << "wraps";
}
