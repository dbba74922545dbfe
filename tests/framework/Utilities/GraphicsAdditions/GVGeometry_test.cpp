/*
 * Checks plain geometry arithmetic with literal inputs and expected values, then image functions
 * that need real bitmaps. The geometry tests share no state apart from the pixel rounding one,
 * which depends on the screen scale of the current device. The image tests draw small solid
 * bitmaps through the image context stack and compare packed pixels, object identity or raw bytes.
 * The last test also writes to a temporary folder and to the shared photo album, so it resets the
 * shared instances before it counts saved images.
 */
#include "framework/Utilities/GVGeometry.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/SavedPhotosAlbum.h"

#include <gtest/gtest.h>
#include <numbers>

using pf::Point;
using pf::Rect;
using pf::Size;

namespace pf {
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must sit in the
// namespace of the types they print. Elsewhere they would be passed over, and a failed comparison
// could show raw bytes instead of readable coordinates.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << description(r).utf8();
}
void PrintTo(const Point& p, std::ostream* os)
{
    *os << description(p).utf8();
}
void PrintTo(const Size& s, std::ostream* os)
{
    *os << description(s).utf8();
}
} // namespace pf

TEST(GVGeometry, SizesAndRectangles)
{
    EXPECT_EQ(GVPointMultiply({ 2, -3 }, 2), (Point { 4, -6 }));
    EXPECT_EQ(GVSizeScale({ 2, 3 }, 0.5), (Size { 1, 1.5 }));
    EXPECT_EQ(GVRectMultiply(Rect(1, 2, 3, 4), 2), Rect(2, 4, 6, 8));
    EXPECT_EQ(GVRectByReplacingWidth(Rect(1, 2, 3, 4), 9), Rect(1, 2, 9, 4));
    EXPECT_EQ(GVRectByReplacingOrigin(Rect(1, 2, 3, 4), { 0, 0 }), Rect(0, 0, 3, 4));
    // The centre is rounded to whole numbers, halves upwards here: (2.5, 1.5) becomes (3, 2). The
    // next line rounds the origin up as well as the size, so 0.1 becomes 1.
    EXPECT_EQ(GVRectGetCenter(Rect(0, 0, 5, 3)), (Point { 3, 2 }));
    EXPECT_EQ(GVRectRoundUp(Rect(0.1, 1.9, 2.2, 3)), Rect(1, 2, 3, 3));
    EXPECT_EQ(GVSizeRound({ 2.5, -2.5 }), (Size { 3, -3 }));
    EXPECT_EQ(GVSizeRotate({ 2, 5 }), (Size { 5, 2 }));
    EXPECT_NEAR(GVDegreeToRadian(180), std::numbers::pi, 1e-15);
    EXPECT_NEAR(GVRadianToDegree(std::numbers::pi / 2), 90, 1e-12);
}

TEST(GVGeometry, EvenSizes)
{
    struct Case {
        double in, out;
    };
    // A size whose whole part is odd loses 1 and keeps its fraction: 5.5 becomes 4.5, while 4.5
    // already has the even whole part 4. The step goes down for negatives too, so -3 becomes -4.
    // 1e300 fits no built-in integer type, so it must come back unchanged.
    const Case cases[] = { { 5.0, 4.0 }, { 5.5, 4.5 }, { 4.5, 4.5 }, { 0, 0 }, { -3, -4 }, { 1e300, 1e300 } };
    for (const auto& c : cases)
        EXPECT_EQ(GVSizeMakeEvenSize({ c.in, c.in }).width, c.out) << c.in;
}

TEST(GVGeometry, MinAndScaleFactors)
{
    // The result is one of the two sizes as a whole, not the smaller width joined to the smaller
    // height. A minimum by side would give {10, 20} here, but {20, 20} comes back.
    EXPECT_EQ(GVSizeMin({ 20, 20 }, { 10, 30 }), (Size { 20, 20 }));
    EXPECT_EQ(GVSizeMin({ 20, 20 }, { 20, 20 }), (Size { 20, 20 }));
    EXPECT_EQ(GVSizeMin({ 20, 20 }, { 5, 20 }), (Size { 5, 20 }));
    // The side ratios are 100/200 = 0.5 and 100/100 = 1; fitting takes the smaller and filling the
    // larger. An empty source size gives the factor 0 instead of a division by zero.
    EXPECT_EQ(GVSizeScaleThatFitsInCGSize({ 200, 100 }, { 100, 100 }), 0.5f);
    EXPECT_EQ(GVSizeScaleThatFillsInCGSize({ 200, 100 }, { 100, 100 }), 1.0f);
    EXPECT_EQ(GVSizeScaleThatFitsInCGSize({ 0, 0 }, { 100, 100 }), 0.0f);
    EXPECT_EQ(GVSizeScaledToFitInSize({ 200, 100 }, { 100, 100 }), (Size { 100, 50 }));
    EXPECT_EQ(GVSizeScaledToFillInSize({ 200, 100 }, { 100, 100 }), (Size { 200, 100 }));
    EXPECT_EQ(GVSizeScaledToFitInSize({ 0, 0 }, { 100, 100 }), Size());
    // The factor is single precision: 1/3 is not exact.
    EXPECT_EQ(GVSizeScaledToFitInSize({ 3, 3 }, { 1, 1 }).width, 3 * static_cast<double>(1.0f / 3));
}

TEST(GVGeometry, FitAndCentre)
{
    struct Case {
        Rect r, container, fit;
    };
    // The result is relative to the container: its origin (10, 10) is not added, and the origin of
    // the fitted rect is ignored. In the second case the factor 0.5 gives 50 x 25, centred from y
    // = 12.5 to 37.5, which widens to the whole numbers 12 to 38 and so to the height 26.
    const Case cases[] = {
        { Rect(0, 0, 0, 0), Rect(30, 40, 100, 100), Rect(0, 0, 0, 0) },
        { Rect(0, 0, 100, 50), Rect(10, 10, 50, 50), Rect(0, 12, 50, 26) },
        { Rect(5, 5, 50, 100), Rect(0, 0, 100, 100), Rect(25, 0, 50, 100) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GVRectFitRectInRect(c.r, c.container), c.fit);
    // Unlike the fit above, centring adds the container's origin and does not round: x = 10 + (21
    // - 10) / 2 = 15.5 and y = 10 + (20 - 5) / 2 = 17.5.
    EXPECT_EQ(GVRectCenterRectInRect(Rect(0, 0, 10, 5), Rect(10, 10, 21, 20)), Rect(15.5, 17.5, 10, 5));
}

TEST(GVGeometry, EdgePointAtAngle)
{
    struct Case {
        double angle;
        Point point;
    };
    const Rect r(0, 0, 100, 50);
    // Angles are in radians from the centre (50, 25), with 0 pointing right and positive angles
    // going towards larger y. At a quarter of pi the ray meets y = 50 after 25 units in each
    // direction, hence x = 50 + 25 = 75.
    const Case cases[] = {
        { 0, { 100, 25 } }, { std::numbers::pi / 2, { 50, 50 } }, { std::numbers::pi, { 0, 25 } },
        { -std::numbers::pi / 2, { 50, 0 } }, { std::numbers::pi / 4, { 75, 50 } }, // the horizontal side is nearer
    };
    for (const auto& c : cases) {
        Point p = GVRectEdgePointAtAngle(r, c.angle);
        EXPECT_NEAR(p.x, c.point.x, 1e-9) << c.angle;
        EXPECT_NEAR(p.y, c.point.y, 1e-9) << c.angle;
    }
}

TEST(GVGeometry, PixelRoundingUsesTheScreenScaleAndHalvesGoAwayFromZero)
{
    // The caches read the screen once; these tests run with the default scale 2 untouched before.
    ASSERT_EQ(pf::Device::current().mainScreen().scale, 2);
    // The value is scaled, rounded and scaled back: 10.3 * 2 = 20.6 becomes 21, so 10.5. For
    // -10.25 the scaled value is -20.5, and the half goes to -21.
    EXPECT_EQ(GVRoundToPixel(10.3), 10.5);
    EXPECT_EQ(GVRoundToPixel(-10.25), -10.5);
    // Scale 0 falls back to the screen scale. The centred origin is (30.6 - 10) / 2 = 10.3, which
    // gives 10.5 at scale 2 but 10 at scale 1.
    EXPECT_EQ(GVRectCenteredIntegralRectScale(Rect(0, 0, 10, 10), Rect(0, 0, 30.6, 30.6), 0), Rect(10.5, 10.5, 10, 10));
    EXPECT_EQ(GVRectCenteredIntegralRectScale(Rect(0, 0, 10, 10), Rect(0, 0, 30.6, 30.6), 1), Rect(10, 10, 10, 10));
    EXPECT_EQ(GVRectCenteredXInRectScale(Rect(0, 7, 10, 10), Rect(0, 0, 31, 31), 1), Rect(11, 7, 10, 10))
        << "10.5 → 11";
    EXPECT_EQ(GVRectCenteredYInRectScale(Rect(3, 0, 10, 10), Rect(0, 0, 31, 31), 2), Rect(3, 10.5, 10, 10));
    EXPECT_EQ(GVRectCenteredAboutPointScale(Rect(0, 0, 5, 5), { 0, 0 }, 1), Rect(-3, -3, 5, 5)) << "-2.5 → -3";
    EXPECT_EQ(GVRectCenteredXInRectScale(Rect(0, 0, 10, 10), Rect(0, 0, 30.6, 10), 1e-8).origin.x, 10.5)
        << "a scale near 0 counts as none";
}

namespace {

// Draws a 2 x 2 pixel bitmap of one colour, or answers null if no context could be opened. The
// image has to be taken before end() closes the context it comes from.
std::shared_ptr<const pf::BitmapImage> solid(double r, double g, double b, double a = 1)
{
    if (!pf::ImageContext::begin({ 2, 2 }, false, 1))
        return nullptr;
    pf::ImageContext::current()->setFillColor(pf::Color::rgb(r, g, b, a));
    pf::ImageContext::current()->fillRect(Rect(0, 0, 2, 2));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image->bitmap();
}

// Answers the pixel packed as 0xAARRGGBB. The pointer is used without a check, so a null image
// must be ruled out first.
uint32_t firstPixel(const std::shared_ptr<const pf::BitmapImage>& image)
{
    return image->pixel(0, 0);
}

} // namespace

TEST(GVImageFunctions, RecolouringWithoutAChangeAnswersTheImageItself)
{
    auto image = solid(1, 0, 0);
    // These compare pointers, not pixels: with no offset, or with a full turn of 360 degrees, the
    // same bitmap object comes back and nothing is redrawn.
    EXPECT_EQ(GVImageCreateFromImageAdjustingHSL(image, 0, 0, 0), image);
    EXPECT_EQ(GVImageCreateFromImageAdjustingHSL(image, 360, 0, 0), image);
    EXPECT_NE(GVImageCreateFromImageAdjustingHSL(image, 90, 0, 0), image);
}

TEST(GVImageFunctions, RecolouringTable)
{
    struct Case {
        const char* name;
        double r, g, b;
        float hue, saturation, lightness;
        uint32_t expected;
    };
    // Saturation leaves the largest channel alone and lowers the others: (0.8, 0.4, 0.4) ends as
    // CC0000, where CC is 0.8 * 255 = 204. Grey has no hue of its own, so offset 0 turns it red. A
    // hue of -90 wraps to 270, but 1000 is not reduced by whole turns: that would leave 280 and
    // change the colour, yet the pixel stays 336699.
    const Case cases[] = {
        { "red turned a third", 1, 0, 0, 120, 0, 0, 0xFF00FF00 },
        { "red turned minus 90 is plus 270", 1, 0, 0, -90, 0, 0,
            firstPixel(GVImageCreateFromImageAdjustingHSL(solid(1, 0, 0), 270, 0, 0)) },
        { "grey gains the colour of the hue offset", 0.5, 0.5, 0.5, 0, 100, 0, 0xFF800000 },
        { "a lightness change keeps grey grey", 0.5, 0.5, 0.5, 0, 0, 50, 0xFFBFBFBF },
        { "lightness beyond +100% stays white", 0.5, 0.5, 0.5, 0, 0, 300, 0xFFFFFFFF },
        { "lightness beyond -100% stays black", 0.5, 0.5, 0.5, 0, 0, -300, 0xFF000000 },
        { "saturation beyond +100% keeps channels in range", 0.8, 0.4, 0.4, 0, 250, 0, 0xFFCC0000 },
        { "hue offsets beyond a turn keep the pixel", 0.2, 0.4, 0.6, 1000, 0, 0, 0xFF336699 },
    };
    for (const auto& c : cases) {
        auto result = GVImageCreateFromImageAdjustingHSL(solid(c.r, c.g, c.b), c.hue, c.saturation, c.lightness);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(firstPixel(result), c.expected) << c.name << std::hex << " got 0x" << firstPixel(result);
    }
}

TEST(GVImageFunctions, BitmapContextOfAnImageHoldsRGBABytes)
{
    auto context = GVBitmapContextCreateWithImage(*solid(1, 0.5, 0, 1));
    ASSERT_TRUE(context);
    // The buffer holds bytes in the order red, green, blue, alpha, unlike the packed value from
    // pixel(). A half channel is 127.5, so either neighbouring byte passes. A row is 2 pixels * 4
    // bytes = 8, without padding.
    const uint8_t* data = context->data();
    EXPECT_EQ(data[0], 255);
    EXPECT_NEAR(data[1], 128, 1);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 255);
    EXPECT_EQ(context->bytesPerRow(), 8u);
}

TEST(GVImageFunctions, ImagesFromURLsAndTheSavedPhotosAlbum)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/voxlet-gvimage-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    pf::String path = pf::String(folder) + "/a.png";
    pf::FileManager::defaultManager().writeFile(path, pf::ImageCodecs::encodePNG(*solid(0, 0, 1)));
    auto image = GVImageCreateWithURL(pf::URL::fileURL(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(1, 1), 0xFF0000FFu);
    EXPECT_FALSE(GVImageCreateWithURL(pf::URL::fileURL(pf::String(folder) + "/none.png")));
    // The signature is valid but the rest is not, so the decoder itself has to fail. Reusing the
    // path also shows that the image loaded before is not served again.
    pf::FileManager::defaultManager().writeFile(path, pf::Data::fromBytes("\x89PNG\r\n\x1a\n broken"));
    EXPECT_FALSE(GVImageCreateWithURL(pf::URL::fileURL(path)));
    pf::FileManager::defaultManager().removeItem(pf::String(folder));

    // The album is shared by the process, so images saved by earlier tests would break the count
    // of one below.
    pf::testing::resetSharedInstances();
    auto photo = pf::Image::create(solid(1, 1, 1));
    GVImageWrite(photo);
    ASSERT_EQ(pf::SavedPhotosAlbum::shared().savedImages().size(), 1u);
    EXPECT_EQ(pf::SavedPhotosAlbum::shared().savedImages()[0], photo);

    // This leaves a context open that the caller must end. 3 points at scale 2 make 6 pixels, and
    // an opaque context yields a format without alpha.
    ASSERT_TRUE(GVGraphicsBeginImageContextWithOptions({ 3, 2 }, true, 2));
    ASSERT_TRUE(pf::ImageContext::current());
    auto drawn = pf::ImageContext::image();
    pf::ImageContext::end();
    EXPECT_EQ(drawn->bitmap()->width(), 6);
    EXPECT_EQ(drawn->bitmap()->format(), pf::BitmapImage::Format::RGB24);
}
