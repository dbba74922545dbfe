/*
 * Exercises colour conversion and the image operations for resizing, slicing, cropping,
 * recolouring and dumping. Most tests start from a striped image whose known colours show which
 * part of the source reached a given point of the result. Helpers convert points to pixels, so one
 * check works at different image scales. Some expectations follow the current screen scale, while
 * others fix the scale themselves. The key window, the log capture and the home folder are
 * process-wide state, so the tests that use them set them up first, and the dump test restores the
 * home folder before it deletes its directory.
 */
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/device/Device.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/graphics/ImageContext.h"
#include "platform/log/LogCapture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ThreeSliceFixture.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace Image_GVAdditions;
using pf::Color;
using pf::Rect;
using pf::Size;

namespace {

// A receiver of the given point size and scale: red left third, green middle, blue right third; its top-right
// pixel is a pale yellow.
ImageRef striped(Size size, double scale)
{
    if (!pf::ImageContext::begin(size, false, scale))
        return nullptr;
    auto& g = *pf::ImageContext::current();
    // For a width of 200 the third is 66.67, so stripe edges can fall inside a pixel. Tests should
    // sample well within a stripe. The blue stripe takes whatever width remains, which leaves no
    // gap at the right edge.
    double third = size.width / 3;
    g.setFillColor(Color::red());
    g.fillRect(Rect(0, 0, third, size.height));
    g.setFillColor(Color::green());
    g.fillRect(Rect(third, 0, third, size.height));
    g.setFillColor(Color::blue());
    g.fillRect(Rect(2 * third, 0, size.width - 2 * third, size.height));
    g.setFillColor(Color::rgb(1, 1, 0.6));
    // One point, so 2 x 2 pixels at scale 2. Blue 0.6 * 255 = 153 is 0x99, the value the squaring
    // test expects in its bands.
    g.fillRect(Rect(size.width - 1, 0, 1, 1));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

uint32_t pixelAtPoint(const ImageRef& image, double x, double y)
{
    // The cast truncates: point (5, 10) at scale 2 reads pixel (10, 20). x and y must stay below
    // the image's size in points.
    return image->bitmap()->pixel(static_cast<int64_t>(x * image->scale()), static_cast<int64_t>(y * image->scale()));
}

double screenScale()
{
    // Read from the device on each call, so the expectations built on it hold for another screen
    // scale too.
    return pf::Device::current().mainScreen().scale;
}

} // namespace

TEST(ColorGVAdditions, HexadecimalValues)
{
    Color c = Color_GVAdditions::colorWithHexValue(0xFF983508);
    double r, g, b, a;
    ASSERT_TRUE(c.getRed(r, g, b, a));
    // The expected values are divided in single precision and then widened, because these are
    // exact comparisons. 152.0 / 255.0 in double precision differs in the last digits and would
    // fail.
    EXPECT_EQ(r, static_cast<double>(152.0f / 255.0f));
    EXPECT_EQ(g, static_cast<double>(53.0f / 255.0f));
    EXPECT_EQ(b, static_cast<double>(8.0f / 255.0f));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(Color_GVAdditions::hexValue(c), pf::String("983508"));
    EXPECT_EQ(Color_GVAdditions::hexValue(Color::grey(1)), pf::String("FFFFFF"));
    Color argb = Color_GVAdditions::colorWithARGBHexValue(0x80FF0000);
    EXPECT_EQ(argb.alpha(), static_cast<double>(128.0f / 255.0f));
}

TEST(ColorGVAdditions, HexValueKeepsEachComponentToOneByte)
{
    // A darkening modifier is not bounded below, so components can be negative; so can a colour made by hand.
    struct Case {
        Color color;
        const char* text;
    };
    // Each channel is limited to 0...1 before it becomes a byte. The modifier -1 makes 0.8 into
    // -0.8, which prints 00; 1.5 prints FF; 0.5 * 255 = 127.5 rounds up to 80; and NaN counts as
    // 0.
    const Case cases[] = {
        { Color_GVAdditions::colorWithModifier(Color::rgb(0.8, 0.2, 0.1), -1), "000000" },
        { Color::rgb(1.5, -0.25, 0.5), "FF0080" },
        { Color::rgb(std::nan(""), 0, 1), "0000FF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Color_GVAdditions::hexValue(c.color), pf::String(c.text));
}

TEST(ColorGVAdditions, ModifierAndBrightness)
{
    // The modifier multiplies the colour channels and leaves alpha at 0.5. Red would be 0.8 * 1.5
    // = 1.2 and is capped at 1, while green and blue stay below the cap at 0.3 and 0.15.
    Color c = Color_GVAdditions::colorWithModifier(Color::rgb(0.8, 0.2, 0.1, 0.5), 1.5);
    EXPECT_EQ(c.components()[0], 1.0);
    EXPECT_NEAR(c.components()[1], 0.3, 1e-12);
    EXPECT_NEAR(c.components()[2], 0.15, 1e-12);
    EXPECT_EQ(c.components()[3], 0.5);
    EXPECT_NEAR(Color_GVAdditions::brightness(Color::white()), 1, 1e-9);
    // Brightness comes in whole byte steps: the usual red weight 0.299 * 255 = 76.2 is cut to 76.
    // The tolerance is too narrow for the unrounded value to pass.
    EXPECT_NEAR(Color_GVAdditions::brightness(Color::red()), 76 / 255.0, 1e-9);
    EXPECT_NEAR(Color_GVAdditions::brightness(Color::clear()), 0, 1e-9);
}

TEST(ImageGVAdditions, ResizeOptions)
{
    ImageRef source = striped({ 200, 100 }, screenScale());
    struct Case {
        Size size;
        int32_t option;
        Size expected; // in points; the receiver itself when equal to its size and `same`
        bool same;
    };
    // Option 1 fits: min(100/200, 100/100) = 0.5 gives 100 x 50. Option 2 fills: for 50 x 50,
    // max(0.25, 0.5) = 0.5 also gives 100 x 50, wider than asked. Option 0 takes the requested
    // size as it is, even if that distorts the image.
    const Case cases[] = {
        { { 100, 100 }, 1, { 100, 50 }, false },
        { { 100, 100 }, 2, { 200, 100 }, false }, // a redrawn copy of the same size
        { { 50, 50 }, 2, { 100, 50 }, false }, { { 300, 100 }, 0, { 200, 100 }, true }, // upscaling is refused
        { { 80, 30 }, 0, { 80, 30 }, false }, { { 80, 30 }, 7, { 200, 100 }, false }, // other options keep the size
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        // The refusal is reported on standard output, so the capture has to surround just this
        // call and be collected before an assertion can leave the loop.
        ImageRef result = imageWithSizeResizeOptions(source, c.size, c.option);
        std::string log = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), c.expected) << pf::description(c.size) << " option " << c.option;
        EXPECT_EQ(result == source, c.same) << pf::description(c.size) << " option " << c.option;
        // The refused upscale is the one case that answers the receiver, so the same flag also
        // says whether the message must appear.
        EXPECT_EQ(
            log.find("Ignoring attempt to upscale image (from {200, 100} to {300, 100})") != std::string::npos, c.same)
            << log;
    }
    EXPECT_EQ(imageWithSizePreserveAspectRatio(source, { 100, 100 }, true)->size(), (Size { 100, 50 }));
    EXPECT_EQ(imageWithSizePreserveAspectRatio(source, { 100, 100 }, false)->size(), (Size { 100, 100 }));
    // The colours survive scaling.
    ImageRef half = imageWithSize(source, { 100, 100 });
    // x = 10 and x = 90 lie far from the stripe edges near 33 and 67, so blending at the borders
    // cannot change these exact colours.
    EXPECT_EQ(pixelAtPoint(half, 10, 25), 0xFFFF0000u);
    EXPECT_EQ(pixelAtPoint(half, 90, 25), 0xFF0000FFu);
}

TEST(ImageGVAdditions, AResultDrawnAtTheScreenScaleKeepsTheReceiversScale)
{
    // The drawing is 100 x 50 points at the screen scale, but the result is labelled with the
    // receiver's scale 1. On a screen of scale 2 its 200 x 100 pixels therefore count as 200 x 100
    // points.
    ImageRef single = striped({ 200, 100 }, 1);
    ImageRef result = imageWithSizeResizeOptions(single, { 100, 100 }, 1);
    EXPECT_EQ(result->scale(), 1);
    EXPECT_EQ(result->size(), (Size { 100 * screenScale(), 50 * screenScale() }));
}

TEST(ImageGVAdditions, ThreeSliceWidths)
{
    ImageRef source = striped({ 30, 20 }, 2);
    // Without caps there is nothing to slice and the receiver comes back unchanged. A width of 15
    // cannot hold two caps of 10, which gives null.
    EXPECT_EQ(imageWithWidthLeftCapWidthRightCapWidth(source, 50, 0, 0), source);
    EXPECT_FALSE(imageWithWidthLeftCapWidthRightCapWidth(source, 15, 10, 10));

    // The source middle is 30 - 10 - 10 = 10 points wide and the gap to fill is 50 - 20 = 30, so
    // it repeats three times.
    ImageRef wide = imageWithWidthLeftCapWidthRightCapWidth(source, 50, 10, 10);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), (Size { 50, 20 }));
    EXPECT_EQ(pixelAtPoint(wide, 5, 10), 0xFFFF0000u);
    for (double x : { 12.0, 25.0, 38.0 })
        EXPECT_EQ(pixelAtPoint(wide, x, 10), 0xFF00FF00u) << "the 10-point middle tiles over 30 points at " << x;
    EXPECT_EQ(pixelAtPoint(wide, 45, 10), 0xFF0000FFu);

    // Below the source width nothing is tiled. The left 25 - 10 = 15 points of the source are
    // kept, which end in the green stripe, and the right cap follows directly.
    ImageRef narrow = imageWithWidthLeftCapWidthRightCapWidth(source, 25, 10, 10);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->size(), (Size { 25, 20 }));
    EXPECT_EQ(pixelAtPoint(narrow, 12, 10), 0xFF00FF00u) << "the left 15 points";
    EXPECT_EQ(pixelAtPoint(narrow, 16, 10), 0xFF0000FFu) << "then the right 10 points";
    EXPECT_EQ(imageWithWidthLeftCapWidth(source, 50, 10)->size(), (Size { 50, 20 }));
}

TEST(ImageGVAdditions, ThreeSliceTilesTheMiddleFromTheLeftCapsEdge)
{
    ImageRef wide = imageWithWidthLeftCapWidthRightCapWidth(testsupport::twoColourMiddleImage(20), 60, 7, 7);
    ASSERT_TRUE(wide);
    // The middle repeats every 16 points, 8 green and then 8 yellow, starting at the left cap's
    // edge: green returns at 7 + 16 = 23 and again at 7 + 32 = 39. Tiling from x = 0 instead would
    // make x = 14 yellow.
    for (auto [x, colour] :
        { std::pair { 7.0, 0xFF00FF00u }, std::pair { 14.0, 0xFF00FF00u }, std::pair { 15.0, 0xFFFFFF00u },
            std::pair { 22.0, 0xFFFFFF00u }, std::pair { 23.0, 0xFF00FF00u }, std::pair { 39.0, 0xFF00FF00u } })
        EXPECT_EQ(pixelAtPoint(wide, x, 10), colour) << "at x = " << x;
    // The samples cover six points of one row; the stored picture covers the whole bitmap,
    // including the caps.
    EXPECT_TRUE(voxlet::testing::matchesGolden(*wide->bitmap(),
        voxlet::testing::goldenFolder("framework/Utilities/GraphicsAdditions") + "/three-slice-two-colour-middle.png"));
}

TEST(ImageGVAdditions, DebugShowInKeyWindowCentresAnImageViewAndSaysHowToRemoveIt)
{
    ImageRef image = striped({ 30, 20 }, 1);
    debugShowInKeyWindow(image); // no key window: nothing happens
    auto window = pf::Window::create(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    // The capture has to exist before the call whose message it records.
    pf::testing::LogCapture capture;
    debugShowInKeyWindow(image);
    ASSERT_EQ(window->subviews().size(), 1u);
    auto imageView = std::dynamic_pointer_cast<pf::ImageView>(window->subviews()[0]);
    ASSERT_TRUE(imageView);
    EXPECT_EQ(imageView->image(), image);
    // x = (320 - 30) / 2 = 145 and y = (480 - 20) / 2 = 230, in the window's coordinates.
    EXPECT_EQ(imageView->frame(), Rect(145, 230, 30, 20)) << "centred in the key window";
    char address[32];
    // The message contains the view's own address, so the expected text can be built only once the
    // view exists.
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(imageView.get()));
    std::string expected
        = "imageView: " + imageView->description().utf8() + "\n call (void)[" + address + " removeFromSuperview]";
    bool logged = false;
    // Searches the captured entries instead of reading a fixed one, so unrelated messages do no
    // harm.
    for (const auto& entry : capture.entries())
        logged |= entry.message.utf8() == expected;
    EXPECT_TRUE(logged) << expected;
    imageView->removeFromSuperview();
}

TEST(ImageGVAdditions, ThreeSliceSkipsSlicesWithoutWidth)
{
    // Caps that meet or cross in the receiver leave a middle of no width; cropping it would answer an inverted
    // rect's contents (here the green stripe) tiled over the middle. It is left out instead.
    ImageRef source = striped({ 30, 20 }, 2);
    struct Case {
        double width;
        int64_t left, right;
        double middleX;
        uint32_t middlePixel;
    };
    // The source is 30 points wide, so caps of 20 and 20 leave 30 - 40 = -10. With caps of 25 the
    // right one starts at 60 - 25 = 35, so x = 28 lies in the gap after the left cap and stays
    // transparent. The left cap -5 makes the middle 30 + 5 - 10 = 25 points wide, and red shows
    // near the left edge.
    const Case cases[] = {
        { 60, 15, 15, 30, 0u }, // the middle w - L - R is 0
        { 60, 20, 20, 30, 0u }, // the middle is negative
        { 60, 25, 25, 28, 0u },
        { 60, -5, 10, 1, 0xFFFF0000u }, // a negative left cap: no left slice; the middle starts at -5
    };
    for (const auto& c : cases) {
        ImageRef result = imageWithWidthLeftCapWidthRightCapWidth(source, c.width, c.left, c.right);
        ASSERT_TRUE(result) << c.left << " " << c.right;
        EXPECT_EQ(result->size(), (Size { c.width, 20 }));
        EXPECT_EQ(pixelAtPoint(result, c.middleX, 10), c.middlePixel) << c.left << " " << c.right;
        EXPECT_EQ(pixelAtPoint(result, c.width - 1, 10), 0xFF0000FFu) << "the right cap is drawn";
    }
}

TEST(ImageGVAdditions, CropAndSquare)
{
    ImageRef source = striped({ 100, 60 }, 2);
    // A rect without width or height, or one fully outside the image, gives null rather than an
    // empty image.
    EXPECT_FALSE(imageWithCropRect(source, Rect(0, 0, 0, 10)));
    EXPECT_FALSE(imageWithCropRect(source, Rect(0, 0, 10, 0)));
    EXPECT_FALSE(imageWithCropRect(source, Rect(200, 0, 10, 10)));
    // The rect is in points, so at scale 2 it covers 40 x 20 pixels. Point 5 of the crop is point
    // 45 of the source, inside the green stripe from 33.3 to 66.7.
    ImageRef crop = imageWithCropRect(source, Rect(40, 10, 20, 10));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), (Size { 20, 10 }));
    EXPECT_EQ(crop->scale(), 2);
    EXPECT_EQ(pixelAtPoint(crop, 5, 5), 0xFF00FF00u);

    // The side is the longer one, 100, so the 60-point-high image sits between bands of (100 - 60)
    // / 2 = 20 points, filled with the colour of its top-right corner.
    ImageRef square = squareImage(source);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), (Size { 100, 100 }));
    // The position counts in points: the bitmap is 200 pixels wide, and x = 99 reads its last
    // point column, not the green at pixel 99.
    uint64_t corner = colorAtPixelX(source, 99, 0);
    EXPECT_EQ(corner, 0xFFFFFF99u);
    EXPECT_EQ(pixelAtPoint(square, 50, 10), corner) << "the band above";
    EXPECT_EQ(pixelAtPoint(square, 50, 90), corner) << "the band below";
    EXPECT_EQ(pixelAtPoint(square, 10, 21), 0xFFFF0000u) << "the image from y = 20";
    EXPECT_EQ(pixelAtPoint(square, 10, 19), corner);
    ImageRef already = striped({ 10, 10 }, 1);
    EXPECT_EQ(squareImage(already), already);
}

TEST(ImageGVAdditions, PixelValues)
{
    ImageRef source = striped({ 30, 20 }, 2);
    EXPECT_EQ(colorAtPixelX(source, 0, 0), 0xFFFF0000u);
    ASSERT_TRUE(pf::ImageContext::begin({ 2, 2 }, false, 1));
    ImageRef clear = pf::ImageContext::image();
    pf::ImageContext::end();
    EXPECT_EQ(colorAtPixelX(clear, 1, 1), 0u);
    // The limits are the size in points and exclude the end. x = 30 throws although the bitmap has
    // 60 pixel columns, and x = 29 is the last valid column.
    EXPECT_THROW(colorAtPixelX(source, 30, 0), pf::Exception);
    EXPECT_THROW(colorAtPixelX(source, 0, 20), pf::Exception);
}

TEST(ImageGVAdditions, GeneratedImages)
{
    // A missing colour or an empty size is a caller's error and throws, unlike the crop above,
    // which answers null.
    EXPECT_THROW(imageWithSolidColor(std::nullopt, { 10, 10 }), pf::Exception);
    EXPECT_THROW(imageWithSolidColor(Color::red(), { 0, 10 }), pf::Exception);
    ImageRef solid = imageWithSolidColor(Color::red(), { 3, 2 });
    // The image is made at scale 1 whatever the screen uses, so 3 x 2 points are 3 x 2 pixels and
    // (2, 1) is the last one.
    EXPECT_EQ(solid->scale(), 1);
    EXPECT_EQ(solid->bitmap()->pixel(2, 1), 0xFFFF0000u);

    ImageRef rounded = roundedCornerRectangleWithColor(Color::blue());
    // 11 = 5 + 1 + 5: the insets protect the rounded corners and leave a single point in the
    // middle to stretch.
    EXPECT_EQ(rounded->size(), (Size { 11, 11 }));
    EXPECT_EQ(rounded->capInsets(), (pf::EdgeInsets { 5, 5, 5, 5 }));
    EXPECT_EQ(rounded->renderingMode(), pf::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(
        roundedCornerRectangleWithColorNoTemplate(Color::blue())->renderingMode(), pf::ImageRenderingMode::Automatic);
    // The shift keeps just the alpha byte, so the test does not depend on the colour stored in a
    // transparent pixel.
    EXPECT_EQ(pixelAtPoint(rounded, 0, 0) >> 24, 0u) << "the corner is rounded off";

    ImageRef slice = colorSliceImageWithColor(Color::green(), 20);
    EXPECT_EQ(slice->size(), (Size { 1, 20 }));

    ImageRef dotted = makeDottedLineImageinRect(Rect(0, 0, 30, 10));
    ASSERT_TRUE(dotted);
    EXPECT_EQ(dotted->size(), (Size { 30, 10 }));
    // A NaN width cannot give a bitmap size, and the result is null instead of an exception.
    EXPECT_FALSE(makeDottedLineImageinRect(Rect(0, 0, std::nan(""), 10)));

    ImageRef backed
        = imageInRectWithBackingOpaqueScale(striped({ 10, 10 }, 1), Rect(0, 0, 30, 20), Color::white(), true, 1);
    EXPECT_EQ(backed->bitmap()->pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(backed->bitmap()->pixel(11, 6), 0xFFFF0000u) << "the image sits at (10, 5)";
    // The rect's origin counts in its middle.
    ImageRef moved = image(striped({ 10, 10 }, 1), Rect(10, 0, 30, 20), Color::white());
    EXPECT_EQ(pixelAtPoint(moved, 21, 6), 0xFFFF0000u);
}

TEST(ImageGVAdditions, ScaledDataTakesTheScreensScale)
{
    // The PNG comes from an image of scale 1, so a result with the screen's scale shows that the
    // scale is not taken from the source. Data that is no image gives null.
    pf::Data png = striped({ 4, 4 }, 1)->pngData();
    ImageRef image = scaledImageWithData(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), screenScale());
    EXPECT_FALSE(scaledImageWithData(pf::Data::fromBytes("nothing")));
}

TEST(ImageGVAdditions, RemovingAPathScalesTheCallersPath)
{
    ImageRef source = striped({ 30, 20 }, 2);
    // The path is changed by the call: its 10 points become 20 pixels at scale 2. Passing the same
    // object again would scale it once more, so a caller needs a fresh path for each call.
    pf::Path path = pf::Path::rect(Rect(0, 0, 10, 10));
    ImageRef result = imageByRemovingPath(source, path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->scale(), 2);
    EXPECT_EQ(pixelAtPoint(result, 5, 5), 0u) << "cleared, in top-left coordinates";
    EXPECT_EQ(pixelAtPoint(result, 5, 15), 0xFFFF0000u);
    EXPECT_EQ(path.bounds(), Rect(0, 0, 20, 20)) << "the caller's path was scaled in place";
}

TEST(ImageGVAdditions, MasksTintsAndComposites)
{
    ImageRef source = striped({ 30, 20 }, 2);
    // The mask replaces red with the given colour, whereas a white tint leaves green as it was.
    EXPECT_EQ(pixelAtPoint(imageMaskWithColor(source, Color::white()), 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAtPoint(imageWithTint(source, Color::white()), 15, 5), 0xFF00FF00u);
    EXPECT_EQ(pixelAtPoint(gv_flatImageWithColor(source, Color::yellow()), 5, 5), 0xFFFFFF00u);
    ImageRef opaque = gv_imageWithBackgroundColor(source, Color::white());
    EXPECT_EQ(opaque->bitmap()->format(), pf::BitmapImage::Format::RGB24);
    // The 2 x 2 image is stretched over the top-left 10 x 5 points. If y counted from the bottom,
    // the rect would cover 15 to 20 and the second sample would be black.
    ImageRef composite = imageWithCompositeBlendModeDstRect(
        source, imageWithSolidColor(Color::black(), { 2, 2 }), 0, Rect(0, 0, 10, 5));
    EXPECT_EQ(pixelAtPoint(composite, 5, 2), 0xFF000000u) << "the rect is in top-left coordinates";
    EXPECT_EQ(pixelAtPoint(composite, 5, 15), 0xFFFF0000u);
    // The copy doubles the width to 60, and the reflected half ends at x = 59 with the source's
    // first column, which is red.
    ImageRef mirrored = mirroredImage(source);
    EXPECT_EQ(mirrored->size(), (Size { 60, 20 }));
    EXPECT_EQ(pixelAtPoint(mirrored, 59, 10), 0xFFFF0000u) << "the mirror ends in red";
    ImageRef stretchable = stretchableMirroredImage(source);
    // The left cap is the width of the unmirrored source, so the original half lies within the
    // cap.
    EXPECT_EQ(stretchable->leftCapWidth(), 30);
    EXPECT_EQ(stretchable->topCapHeight(), 0);
}

TEST(ImageGVAdditions, DumpsTakeOneFileNameInTheCachesFolder)
{
    char home[] = "/tmp/voxlet-dump-XXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    pf::StandardFolders::setHome(pf::String(home));
    ImageRef source = striped({ 3, 3 }, 1);
    auto& files = pf::FileManager::defaultManager();
    pf::String caches = pf::StandardFolders::caches();

    // The extension is added when missing and recognised in upper case, so the second name does
    // not become Other.PNG.png.
    EXPECT_TRUE(dumpAsPNGToCachesNamed(source, "shot"));
    EXPECT_TRUE(files.fileExists(caches + "/shot.png"));
    EXPECT_TRUE(dumpAsPNGToCachesNamed(source, "Other.PNG"));
    EXPECT_TRUE(files.fileExists(caches + "/Other.PNG"));
    // A name must be a single path component. From Library/Caches the first of these would land in
    // Library, which the checks below look at.
    for (const char* name : { "../escape", "..", "a/b", "/tmp/voxlet-dump-absolute", "" }) {
        EXPECT_FALSE(dumpAsPNGToCachesNamed(source, name)) << name;
    }
    EXPECT_FALSE(files.fileExists(pf::String(home) + "/Library/escape.png"));
    EXPECT_FALSE(files.fileExists("/tmp/voxlet-dump-absolute.png"));
    // Two files are the two accepted dumps, so the refused names left nothing in the folder.
    EXPECT_EQ(files.contentsOfDirectory(caches)->size(), 2u);
    // The home folder is reset before the directory is deleted, so later code is not pointed at a
    // folder that is gone.
    pf::StandardFolders::setHome(pf::String());
    files.removeItem(pf::String(home));
}
