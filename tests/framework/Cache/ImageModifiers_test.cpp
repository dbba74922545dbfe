/*
 * Checks the image code by drawing small synthetic bitmaps and reading single pixels back, with
 * stored golden images for two of the results. It covers blurring and its cache keys, thumbnail
 * sizing and scaling, three-slice images and the image view. Results depend on the screen scale
 * and the system release, both held by the process-wide device, so one fixture saves them, sets a
 * scale of 2 and restores them at the end. Tests that compare exact pixels draw at scale 1, where
 * one point is one pixel.
 */
#include "framework/Cache/GVImage.h"
#include "framework/Cache/GVImageBlur.h"
#include "framework/Cache/GVImageView.h"
#include "framework/Cache/GVThumbnailUtilities.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/log/LogCapture.h"
#include "platform/ui/Compositor.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ThreeSliceFixture.h"

#include <gtest/gtest.h>

using pf::Color;
using pf::Rect;
using pf::Size;

namespace {

// The suites below are aliases of this class: each gets its own suite name in the test report
// while sharing the same setup and helpers.
class ScreenScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the scale is changed, since both the helper for the scale and the teardown
        // start from these facts.
        saved = pf::Device::current().mainScreen();
        savedVersion = pf::Device::current().systemVersion();
        setScale(2);
        GVInitializeLogCategories();
    }
    void TearDown() override
    {
        pf::Device::current().setMainScreen(saved);
        pf::Device::current().setSystemVersion(savedVersion);
        // Dropped after the version is restored, so that release checks in later tests do not
        // answer for a release set here.
        GVResetPlatformCaches();
    }
    void setScale(double scale)
    {
        // Starts from the saved facts, not the current ones, so repeated calls replace the scale
        // and leave the other screen facts as they were.
        pf::ScreenFacts facts = saved;
        facts.scale = scale;
        facts.hasScale = true;
        pf::Device::current().setMainScreen(facts);
    }
    void setRelease(const char* version)
    {
        pf::Device::current().setSystemVersion(version);
        GVResetPlatformCaches();
    }
    pf::ScreenFacts saved;
    pf::String savedVersion;
};

// Red left half, blue right half, at scale 1.
std::shared_ptr<pf::Image> halves(double width, double height)
{
    // When no context can be opened there is nothing to end, so the early return keeps begin and
    // end paired.
    if (!pf::ImageContext::begin({ width, height }, false, 1))
        return nullptr;
    auto& g = *pf::ImageContext::current();
    g.setFillColor(Color::red());
    g.fillRect(Rect(0, 0, width / 2, height));
    g.setFillColor(Color::blue());
    g.fillRect(Rect(width / 2, 0, width / 2, height));
    // One yellow pixel in the top right corner marks the orientation: a flipped copy would show it
    // elsewhere, which the two halves alone could not reveal vertically.
    g.setFillColor(Color::rgb(1, 1, 0));
    g.fillRect(Rect(width - 1, 0, 1, 1));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// Pixels are packed with alpha in the top byte, then red, green and blue. For 0xFFFF8000 the three
// helpers give 0xFF, 0x80 and 0.
uint32_t red(uint32_t pixel)
{
    return (pixel >> 16) & 0xFF;
}
uint32_t green(uint32_t pixel)
{
    return (pixel >> 8) & 0xFF;
}
uint32_t blue(uint32_t pixel)
{
    return pixel & 0xFF;
}

using ImageBlur = ScreenScale;

TEST_F(ImageBlur, ModificationsAndCacheKeys)
{
    // The key carries the style, the radius with six decimals and the screen scale, so 2.5 at
    // scale 2 gives "radius-2.500000" and "@2x". A radius of 0 or 1e-8 counts as no blur, as does
    // the style None; such a blur has no key and yields no image.
    struct Case {
        GVImageBlurStyle style;
        double radius;
        bool modifies;
        const char* key; // null: no key
    } cases[] = {
        { GVImageBlurStyleLight, 10, true, "blur{light,radius-10.000000}@2x" },
        { GVImageBlurStyleLight, 2.5, true, "blur{light,radius-2.500000}@2x" },
        { GVImageBlurStyleLight, 0, false, nullptr },
        { GVImageBlurStyleLight, 1e-8, false, nullptr },
        { GVImageBlurStyleNone, 10, false, nullptr },
    };
    for (const auto& c : cases) {
        GVImageBlur blur(c.style, c.radius);
        EXPECT_EQ(blur.hasModifications(), c.modifies) << c.radius;
        if (c.key)
            EXPECT_EQ(blur.modificationCacheKey(), pf::String(c.key));
        else
            EXPECT_TRUE(blur.modificationCacheKey().isNull());
        EXPECT_EQ(bool(blur.imageFromSourceImage(halves(20, 10))), c.modifies);
    }
    // The key is built from the scale at the time of the call, so the same settings give a
    // different key on a 3x screen.
    setScale(3);
    EXPECT_EQ(
        GVImageBlur(GVImageBlurStyleLight, 1).modificationCacheKey(), pf::String("blur{light,radius-1.000000}@3x"));
}

TEST_F(ImageBlur, InvalidStyleIsAContractViolationAndLogged)
{
    // The capture must exist before the calls that log, so it is created first.
    pf::testing::LogCapture capture;
    // Construction accepts the bad style; the exception comes only when a key or an image is asked
    // for.
    GVImageBlur blur(static_cast<GVImageBlurStyle>(7), 4);
    EXPECT_THROW(blur.modificationCacheKey(), pf::Exception);
    EXPECT_THROW(blur.imageFromSourceImage(halves(20, 10)), pf::Exception);
    EXPECT_THROW(GVImageBlurStylePersistentKeyComponent(static_cast<GVImageBlurStyle>(-1)), pf::Exception);
    // None is a valid style with a key component of its own, even though a blur of that style has
    // no cache key.
    EXPECT_EQ(GVImageBlurStylePersistentKeyComponent(GVImageBlurStyleNone), pf::String("none"));
    bool logged = false;
    // The accumulating flag lets the message appear anywhere among the captured entries, as more
    // than one call above can log it.
    for (const auto& entry : capture.entries("com.vornel.podcasts.gvframeworks", "Podcasts"))
        logged |= entry.message == pf::String("Invalid or unimplemented blurStyle encountered (7)");
    EXPECT_TRUE(logged);
}

TEST_F(ImageBlur, BlurSpreadsAndLightensWithoutResizing)
{
    auto source = halves(40, 10);
    auto blurred = GVImageBlur(GVImageBlurStyleLight, 4).imageFromSourceImage(source);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->bitmap()->width(), 40);
    EXPECT_EQ(blurred->bitmap()->height(), 10);
    EXPECT_EQ(blurred->scale(), source->scale());
    // Column 20 is the first blue column of the source, so red there can only have spread across
    // the seam.
    uint32_t seam = blurred->bitmap()->pixel(20, 5);
    EXPECT_GT(red(seam), 40u);
    EXPECT_GT(blue(seam), 40u) << "the halves run into each other";
    EXPECT_GT(green(blurred->bitmap()->pixel(2, 5)), 30u) << "the light tint lifts the pure red";
}

TEST_F(ImageBlur, OpaqueArtworkKeepsOpaqueEdges)
{
    setScale(1);
    auto source = halves(40, 20);
    auto blurred = GVImageBlur(GVImageBlurStyleLight, 6).imageFromSourceImage(source);
    ASSERT_TRUE(blurred);
    const auto& bitmap = *blurred->bitmap();
    // The four corners and two edge points are where a blur that sampled transparent surroundings
    // would lose alpha.
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 39, 0 }, std::pair { 0, 19 }, std::pair { 39, 19 },
             std::pair { 20, 0 }, std::pair { 0, 10 } })
        EXPECT_EQ(bitmap.pixel(x, y) >> 24, 0xFFu) << "alpha at (" << x << ", " << y << ")";
    EXPECT_GT(red(bitmap.pixel(0, 10)), 200u) << "the edge keeps its own colour rather than fading to black";
    EXPECT_TRUE(voxlet::testing::matchesGolden(
        bitmap, voxlet::testing::goldenFolder("framework/Cache") + "/blur-opaque-edges.png"));
}

using ThumbnailSizes = ScreenScale;

TEST_F(ThumbnailSizes, ProportionalSizesSnapToTheScreen)
{
    // The height fills the destination and the width follows the ratio: 100 by 150 in a 200 square
    // gives 133.33, which snaps to 133 at scale 1 and 134 at scale 2. Untruncated, 100.9 by 150.9
    // would give 133.73. With option 2, ratios 0.6 and 0.73 both become two thirds, hence 667 of
    // 1000, while 0.5 and 0.75 stay as they are.
    struct Case {
        Size source;
        Size destination;
        int64_t options;
        double scale;
        Size expected;
    } cases[] = {
        { { 100, 150 }, { 200, 200 }, 0, 1, { 133, 200 } },
        { { 100, 150 }, { 200, 200 }, 0, 2, { 134, 200 } },
        { { 100.9, 150.9 }, { 200, 200 }, 0, 1, { 133, 200 } }, // source sides truncate first
        { { 60, 100 }, { 1000, 1000 }, 2, 1, { 667, 1000 } },
        { { 73, 100 }, { 1000, 1000 }, 2, 1, { 667, 1000 } },
        { { 50, 100 }, { 1000, 1000 }, 2, 1, { 500, 1000 } },
        { { 75, 100 }, { 1000, 1000 }, 2, 1, { 750, 1000 } },
        { { 60, 100 }, { 1000, 1000 }, 1, 1, { 600, 1000 } }, // only the bit of value 2 means anything
        { { 0.5, 0.9 }, { 100, 100 }, 0, 1, { 0, 0 } }, // no finite ratio
        { { 0, 0 }, { 0, 0 }, 2, 1, { 0, 0 } },
    };
    for (const auto& c : cases) {
        setScale(c.scale);
        Size size = GVThumbnailUtilities::proportionalScaleSize(c.source, c.destination, c.options);
        EXPECT_EQ(size.width, c.expected.width) << c.source.width << " x " << c.source.height;
        EXPECT_EQ(size.height, c.expected.height) << c.source.width << " x " << c.source.height;
    }
}

TEST_F(ThumbnailSizes, ScaledCopiesAreUprightOpaqueAndReuseTheSource)
{
    setScale(1);
    auto source = halves(40, 20);
    // A source that already has the target size comes back as the same object, not as a copy.
    EXPECT_EQ(GVThumbnailUtilities::scaleImage(source, { 40, 20 }, 0), source);
    EXPECT_FALSE(GVThumbnailUtilities::scaleImage(nullptr, { 40, 20 }, 0));
    auto scaled = GVThumbnailUtilities::scaleImage(source, { 20, 20 }, 0);
    ASSERT_TRUE(scaled);
    // The 2 to 1 shape is kept inside the square, so the result is 20 by 10, not 20 by 20.
    EXPECT_EQ(scaled->size(), (Size { 20, 10 }));
    EXPECT_EQ(scaled->scale(), 1);
    EXPECT_FALSE(scaled->bitmap()->hasAlpha());
    EXPECT_GT(red(scaled->bitmap()->pixel(2, 5)), 200u);
    EXPECT_GT(blue(scaled->bitmap()->pixel(17, 5)), 200u);
    // One yellow pixel is averaged with three blue ones when four source pixels become one, so
    // green comes to about 255 / 4 = 64, just over the limit.
    EXPECT_GT(green(scaled->bitmap()->pixel(19, 0)), 60u) << "the yellow corner stays at the top right";
    EXPECT_GT(blue(scaled->bitmap()->pixel(19, 9)), 200u);
}

TEST_F(ThumbnailSizes, ASourceWithoutWholePixelsScalesToNothing)
{
    setScale(1);
    auto bitmap = pf::BitmapImage::create(1, 1, pf::BitmapImage::Format::ARGB32);
    // One pixel at scale 4 measures 0.25 points, which truncates to 0 and leaves no ratio to scale
    // by.
    auto tiny = pf::Image::create(bitmap, 4); // a quarter point each way
    EXPECT_EQ(GVThumbnailUtilities::proportionalScaleSize(tiny->size(), { 50, 50 }, 0), (Size { 0, 0 }));
    EXPECT_FALSE(GVThumbnailUtilities::scaleImage(tiny, { 50, 50 }, 0));
    EXPECT_FALSE(GVThumbnailUtilities::newBitmapContextForSize({ 0.9, 10 }));
}

using ThreeSliceImage = ScreenScale;

// Runs the drawing code in a transparent scale 1 context and returns the pixels, or null when the
// context cannot be opened. Undrawn places therefore read as 0.
std::shared_ptr<const pf::BitmapImage> render(const std::function<void()>& draw, Size size)
{
    if (!pf::ImageContext::begin(size, false, 1))
        return nullptr;
    draw();
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image->bitmap();
}

TEST_F(ThreeSliceImage, SlicesAreCutAtTheScaledCapAndClampedToHalfTheWidth)
{
    auto bitmap = halves(20, 10)->bitmap();
    // The cap is multiplied by the scale and held between 0 and half the pixel width. For 20
    // pixels, cap 2 at scale 2 gives 4, leaving 20 - 2 * 4 = 12 for the middle; cap 15 is held to
    // 10 and leaves nothing. A cap of 0 or less makes the whole image the middle.
    struct Case {
        double cap;
        double scale;
        double capPixels;
        bool caps;
        int64_t middleWidth; // 0: no middle
    } cases[] = {
        { 4, 1, 4, true, 12 },
        { 2, 2, 4, true, 12 },
        { 0, 1, 0, false, 20 },
        { 15, 1, 10, true, 0 }, // clamped; the middle would have no width
        { -3, 1, 0, false, 20 },
    };
    for (const auto& c : cases) {
        auto image = GVImage::create(bitmap, c.cap, c.scale, pf::ImageOrientation::Up);
        EXPECT_EQ(image->capWidth(), c.capPixels) << c.cap;
        EXPECT_EQ(image->size(), (Size { 20, 10 })) << "a plain image of its pixels";
        EXPECT_EQ(bool(image->left()), c.caps);
        EXPECT_EQ(bool(image->right()), c.caps);
        if (c.middleWidth) {
            ASSERT_TRUE(image->middle());
            EXPECT_EQ(image->middle()->bitmap()->width(), c.middleWidth);
            EXPECT_EQ(image->middle()->scale(), c.scale);
        } else {
            EXPECT_FALSE(image->middle());
        }
    }
}

TEST_F(ThreeSliceImage, BeforeRelease5DrawsSlicesFromTheOrigin)
{
    setRelease("4.3");
    ASSERT_FALSE(isRel0500OrLater());
    auto image = GVImage::create(halves(20, 10)->bitmap(), 4, 1, pf::ImageOrientation::Up);
    // The rect's origin is not applied: the caps land at 0 and width − 4.
    auto drawn = render([&] { image->drawInRect(Rect(7, 3, 40, 10), pf::BlendMode::Normal, 0.2); }, { 40, 10 });
    EXPECT_EQ(drawn->pixel(1, 5), 0xFFFF0000u) << "left cap, full alpha";
    EXPECT_EQ(drawn->pixel(38, 5), 0xFF0000FFu) << "right cap";
    EXPECT_EQ(drawn->pixel(39, 0), 0xFFFFFF00u) << "the right cap keeps the corner";
    EXPECT_EQ(drawn->pixel(5, 5), 0xFFFF0000u) << "the middle tiles from x = 4";

    // A rect narrower than both caps tiles nothing between them.
    auto narrow = render([&] { image->drawInRect(Rect(0, 0, 6, 10)); }, { 10, 10 });
    // The right cap starts at 6 - 4 = 2 and the left one ends at 4, so they overlap at column 3.
    // Blue there means the right cap is drawn after the left.
    EXPECT_EQ(narrow->pixel(3, 5), 0xFF0000FFu) << "the right cap, nothing tiled over it";
    EXPECT_EQ(narrow->pixel(8, 5), 0u);

    // Cap width 0: only the middle, as a pattern over the whole width.
    auto plain = GVImage::create(halves(20, 10)->bitmap(), 0, 1, pf::ImageOrientation::Up);
    auto tiled = render([&] { plain->drawInRect(Rect(0, 0, 40, 10)); }, { 40, 10 });
    // The pattern repeats every 20 pixels, so column 25 is column 5 of the source, in its red
    // half.
    EXPECT_EQ(tiled->pixel(25, 5), 0xFFFF0000u) << "the second tile starts red";
}

TEST_F(ThreeSliceImage, BeforeRelease5TheMiddleTilesFromTheCapsEdge)
{
    setRelease("4.3");
    auto source = testsupport::twoColourMiddleImage(10)->bitmap();
    auto image = GVImage::create(source, 7, 1, pf::ImageOrientation::Up);
    auto drawn = render([&] { image->drawInRect(Rect(0, 0, 60, 10)); }, { 60, 10 });
    // The middle starts at 7 and repeats every 16 pixels, 8 green then 8 yellow: 14 is the last
    // green, 15 the first yellow, and 23 = 7 + 16 is green again. Tiling from 0 instead would make
    // column 14 yellow. The right cap begins at 60 - 7 = 53, so 52 is still middle and 55 is cap.
    for (auto [x, colour] :
        { std::pair { 7, 0xFF00FF00u }, std::pair { 14, 0xFF00FF00u }, std::pair { 15, 0xFFFFFF00u },
            std::pair { 23, 0xFF00FF00u }, std::pair { 52, 0xFFFFFF00u }, std::pair { 55, 0xFF0000FFu } })
        EXPECT_EQ(drawn->pixel(x, 5), colour) << "at x = " << x;
    EXPECT_TRUE(voxlet::testing::matchesGolden(
        *drawn, voxlet::testing::goldenFolder("framework/Cache") + "/three-slice-before-release-5.png"));
}

TEST_F(ThreeSliceImage, FromRelease5ItIsThePlatformImage)
{
    setRelease("6.0");
    ASSERT_TRUE(isRel0500OrLater());
    auto image = GVImage::create(halves(20, 10)->bitmap(), 4, 1, pf::ImageOrientation::Up);
    // The rect has the size of the image, so nothing is stretched and column 12 shows source
    // column 2.
    auto drawn = render([&] { image->drawInRect(Rect(10, 0, 20, 10)); }, { 40, 10 });
    EXPECT_EQ(drawn->pixel(5, 5), 0u) << "the rect's origin applies";
    EXPECT_EQ(drawn->pixel(12, 5), 0xFFFF0000u);
    auto resizable = image->stretchableImageWithLeftCapWidth(3, 2);
    // The insets run top, left, bottom, right, so the left cap of 3 and the top cap of 2 are each
    // mirrored to the opposite side.
    EXPECT_EQ(resizable->capInsets(), (pf::EdgeInsets { 2, 3, 2, 3 }));
    EXPECT_FALSE(std::dynamic_pointer_cast<GVImage>(resizable));
    // The release is consulted when the stretchable image is requested, so the same source object
    // now yields the three-slice type instead of the platform one.
    setRelease("4.3");
    auto old = std::dynamic_pointer_cast<GVImage>(image->stretchableImageWithLeftCapWidth(3, 2));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->capWidth(), 3);
}

TEST_F(ThreeSliceImage, NamedImagesHaveNoSlicesAndDrawNothingBeforeRelease5)
{
    setRelease("4.3");
    pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
    // The named cache is emptied after the manifest path is set, so the lookup cannot answer with
    // an image cached earlier.
    pf::Image::clearNamedCache();
    auto image = GVImage::imageNamed("TVBadge.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->capWidth(), 0);
    // Unlike an image created with cap width 0, which keeps a full-width middle, a named image has
    // no middle either. The older drawing path then has no slice to paint, and the pixel stays 0.
    EXPECT_FALSE(image->middle());
    auto drawn = render([&] { image->drawInRect(Rect(0, 0, 31, 31)); }, { 31, 31 });
    EXPECT_EQ(drawn->pixel(15, 15), 0u);
    EXPECT_FALSE(GVImage::imageNamed("no such image"));
}

TEST_F(ScreenScale, ImageViewDrawsItsImageOverItsBounds)
{
    setScale(1);
    auto view = std::make_shared<GVImageView>(Rect(0, 0, 20, 10));
    view->setImage(halves(20, 10));
    // Display comes after the image is set and before the layer is rendered. Image and bounds are
    // both 20 by 10, so columns 2 and 15 map straight to the red and blue halves.
    view->displayIfNeeded();
    auto drawn = pf::renderLayerToImage(view->layer(), Rect(0, 0, 20, 10), 1);
    EXPECT_EQ(drawn->pixel(2, 5), 0xFFFF0000u);
    EXPECT_EQ(drawn->pixel(15, 5), 0xFF0000FFu);
}

} // namespace
