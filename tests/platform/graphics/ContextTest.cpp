/*
 * Draws small shapes into bitmap and image contexts and reads single pixels back, to pin down
 * coordinate systems, blending, masks, the state stack and byte layouts. A BitmapContext is y-up
 * while its image counts rows from the top, so expected pixels are mirrored vertically against the
 * drawn rectangle. An ImageContext is opened by begin and closed by end, may be nested, and has to
 * give up its image between the two. Pixels compare as premultiplied 0xAARRGGBB. The last test
 * converts between such images and 16-bit rows in a caller's buffer.
 */
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/PixelFormats.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace pf;

namespace {

// Takes a fresh image on each call, so it shows everything drawn so far. In a context of height h,
// the unit row at user y = v is image row h - 1 - v.
uint32_t pixelOf(BitmapContext& context, int64_t x, int64_t yFromTop)
{
    return context.makeImage()->pixel(x, yFromTop);
}

// Starts from an opaque destination, 0xFF0000FF throughout, so that a pixel an operator wrongly
// clears or repaints can be told from one left alone.
std::unique_ptr<BitmapContext> blueContext(int64_t size = 20)
{
    auto context = BitmapContext::create(size, size, BitmapContext::Layout::AlphaFirstLittleEndian);
    context->context().setFillColor(Color::blue());
    context->context().fillRect(Rect(0, 0, static_cast<double>(size), static_cast<double>(size)));
    return context;
}

} // namespace

TEST(BitmapContext, IsYUpWithTheOriginAtTheBottomLeft)
{
    auto context = BitmapContext::create(4, 3, BitmapContext::Layout::AlphaFirstLittleEndian);
    context->context().setFillColor(Color::red());
    // Covers user y from 0 to 1, the lowest of three rows, hence row 2 in the image.
    context->context().fillRect(Rect(0, 0, 4, 1));
    EXPECT_EQ(pixelOf(*context, 0, 2), 0xFFFF0000u) << "user y = 0 is the last row";
    EXPECT_EQ(pixelOf(*context, 0, 0), 0u);
}

TEST(ImageContext, StartsWithScaleAndFlipSoTheOriginIsTopLeft)
{
    // 4 x 3 points at scale 2 give 8 x 6 pixels. The rectangle from y = 0 to 1 then fills pixel
    // rows 0 and 1, and row 2 is the first one left clear.
    ASSERT_TRUE(ImageContext::begin({ 4, 3 }, false, 2));
    ImageContext::current()->setFillColor(Color::red());
    ImageContext::current()->fillRect(Rect(0, 0, 4, 1));
    // Has to come before end: with no context open, image answers null.
    auto image = ImageContext::image();
    ImageContext::end();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (Size { 4, 3 }));
    EXPECT_EQ(image->bitmap()->width(), 8);
    EXPECT_EQ(image->bitmap()->pixel(0, 1), 0xFFFF0000u) << "one point is two pixel rows";
    EXPECT_EQ(image->bitmap()->pixel(0, 2), 0u);
    EXPECT_EQ(ImageContext::current(), nullptr);
}

// A refused size opens nothing: no surface is asked for, and an outer context stays the current one, untouched.
TEST(ImageContext, RefusedSizesOpenNothingAndLeaveTheOuterContextCurrent)
{
    struct Case {
        const char* name;
        Size size;
        double scale;
    };
    // The limits apply to pixels after scaling: 16384 points at scale 2 make 32768, one past the
    // longest side. The last size has short enough sides but 8193 * 8192 = 67117056 pixels, where
    // 8192 * 8192 = 67108864 is still allowed.
    const Case cases[] = {
        { "no width", { 0, 10 }, 1 },
        { "a width of NaN", { std::numeric_limits<double>::quiet_NaN(), 10 }, 1 },
        { "a side past 32767 pixels", { 1e12, 10 }, 1 },
        { "a side of 32768 pixels only at its scale", { 16384, 1 }, 2 },
        // 32000 x 32000 pixels: each side allowed, 4 GB in all.
        { "an image-list entry of 16000 x 16000 points at scale 2", { 16000, 16000 }, 2 },
        { "one pixel more than a decoded image may have", { 8193, 8192 }, 1 },
    };
    // The first pass runs with no context open and the second inside a 2 x 2 one, so outer is
    // either null or the context that each refused begin has to leave in place.
    for (bool nested : { false, true }) {
        GraphicsContext* outer = nullptr;
        if (nested) {
            ASSERT_TRUE(ImageContext::begin({ 2, 2 }, false, 1));
            outer = ImageContext::current();
        }
        for (const auto& testCase : cases) {
            SCOPED_TRACE(std::string(testCase.name) + (nested ? ", inside another context" : ""));
            // A refused begin must not be paired with end, since that end would close the outer
            // context.
            EXPECT_FALSE(ImageContext::begin(testCase.size, false, testCase.scale));
            EXPECT_EQ(ImageContext::current(), outer);
            EXPECT_EQ(GraphicsContext::current(), outer);
        }
        if (nested) {
            // The outer context still yields its own 2 x 2 image, so the refusals spared its
            // surface as well as its place as the current one.
            auto image = ImageContext::image();
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), (Size { 2, 2 }));
            ImageContext::end();
        }
        EXPECT_EQ(ImageContext::current(), nullptr);
        EXPECT_EQ(ImageContext::image(), nullptr);
    }
}

TEST(ImageContext, OpensUpToTheSizeADecodedImageMayHave)
{
    // A strip as long as a side may be: 32767 x 2 pixels.
    ASSERT_TRUE(ImageContext::begin({ 16383.5, 1 }, true, 2));
    // 16383.5 * 2 is exactly 32767, so a fractional point size can reach the limit without being
    // rounded past it.
    EXPECT_EQ(ImageContext::image()->bitmap()->width(), 32767);
    ImageContext::end();
    EXPECT_TRUE(ImageCodecs::pixelSizeAllowed(8192, 8192));
    EXPECT_FALSE(ImageCodecs::pixelSizeAllowed(8192, 8193));
    EXPECT_FALSE(ImageCodecs::pixelSizeAllowed(32768, 1));
}

TEST(ImageContext, OpaqueContextsHaveNoAlpha)
{
    // Nothing is drawn here: the pixel is opaque black from the start, whereas a context with
    // alpha starts at 0.
    ASSERT_TRUE(ImageContext::begin({ 2, 2 }, true, 1));
    auto image = ImageContext::image();
    ImageContext::end();
    EXPECT_EQ(image->bitmap()->format(), BitmapImage::Format::RGB24);
    EXPECT_EQ(image->bitmap()->pixel(0, 0), 0xFF000000u);
}

TEST(GraphicsContext, DrawImageIsUprightInYUpSpaceAndUpsideDownInAFlippedOne)
{
    // Two rows: red on top, green below.
    auto source = BitmapContext::create(1, 2, BitmapContext::Layout::AlphaFirstLittleEndian);
    source->context().setFillColor(Color::red());
    // In y-up space the rectangle at y = 1 is the upper one, so red ends up in image row 0.
    source->context().fillRect(Rect(0, 1, 1, 1));
    source->context().setFillColor(Color::green());
    source->context().fillRect(Rect(0, 0, 1, 1));
    auto bitmap = source->makeImage();
    ASSERT_EQ(bitmap->pixel(0, 0), 0xFFFF0000u);

    auto yUp = BitmapContext::create(1, 2, BitmapContext::Layout::AlphaFirstLittleEndian);
    yUp->context().drawImage(Rect(0, 0, 1, 2), *bitmap);
    EXPECT_EQ(pixelOf(*yUp, 0, 0), 0xFFFF0000u);

    ASSERT_TRUE(ImageContext::begin({ 1, 2 }, false, 1));
    // drawImage puts the top of the image at the larger y. In the flipped space that edge is the
    // lower one, so the green bottom row lands in row 0.
    ImageContext::current()->drawImage(Rect(0, 0, 1, 2), *bitmap);
    auto flipped = ImageContext::image();
    // flipped is compared only after this clearing and redrawing, so the test also relies on image
    // handing out pixels that later drawing does not change.
    ImageContext::current()->clearRect(Rect(0, 0, 1, 2));
    Image::create(bitmap)->drawInRect(Rect(0, 0, 1, 2));
    auto compensated = ImageContext::image();
    ImageContext::end();
    EXPECT_EQ(flipped->bitmap()->pixel(0, 0), 0xFF00FF00u) << "upside down";
    EXPECT_EQ(compensated->bitmap()->pixel(0, 0), 0xFFFF0000u) << "Image::drawInRect compensates";
}

TEST(GraphicsContext, ArcsHaveTheYUpMeaning)
{
    // A pie from angle 0 to a quarter turn; NO runs through increasing angles, which in y-up space is the upper
    // right quarter.
    for (bool clockwise : { false, true }) {
        auto context = BitmapContext::create(20, 20, BitmapContext::Layout::AlphaFirstLittleEndian);
        auto& g = context->context();
        g.setFillColor(Color::red());
        // Starting at the centre gives the pie its first straight side, and closePath adds the
        // second. Without this point only the area between the arc and its chord would be filled.
        g.moveTo(10, 10);
        g.addArc(10, 10, 9, 0, std::numbers::pi / 2, clockwise);
        g.closePath();
        g.fillPath();
        // Pixel (14, 5) has its centre at user (14.5, 14.5), about 6.4 up and to the right of the
        // middle and so inside the radius of 9; (5, 14) lies opposite at (5.5, 5.5). False sweeps
        // one quarter and true goes the other way round through the remaining three, so exactly
        // one of the two pixels is filled each time.
        bool upperRight = pixelOf(*context, 14, 5) != 0;
        bool lowerLeft = pixelOf(*context, 5, 14) != 0;
        EXPECT_EQ(upperRight, !clockwise) << clockwise;
        EXPECT_EQ(lowerLeft, clockwise) << clockwise;
    }
}

TEST(GraphicsContext, EveryBlendModeStaysInsideItsShape)
{
    // Cairo's unbounded operators would clear outside the rectangle; the platform leaves it alone.
    for (int mode : { 0, 1, 2, 16, 17, 18, 19, 20, 22, 23, 24 }) {
        auto context = blueContext();
        auto& g = context->context();
        g.setBlendMode(blendModeFromNumber(mode));
        g.setFillColor(Color::rgb(1, 0, 0, 0.5));
        // Half-transparent red over user 5 to 10 on both axes, which is image columns 5 to 9 and
        // rows 10 to 14. The two pixels checked lie outside towards opposite corners; the blended
        // colour inside is not compared.
        g.fillRect(Rect(5, 5, 5, 5));
        EXPECT_EQ(pixelOf(*context, 2, 2), 0xFF0000FFu) << "mode " << mode;
        EXPECT_EQ(pixelOf(*context, 17, 17), 0xFF0000FFu) << "mode " << mode;
    }
    auto cleared = blueContext();
    cleared->context().setBlendMode(BlendMode::Clear);
    // Clear does not depend on the colour, so none is set. The left half drops to 0 and the right
    // half stays blue.
    cleared->context().fillRect(Rect(0, 0, 10, 20));
    EXPECT_EQ(pixelOf(*cleared, 2, 2), 0u);
    EXPECT_EQ(pixelOf(*cleared, 15, 2), 0xFF0000FFu);
}

TEST(GraphicsContext, StrokesAreBoundedForUnboundedOperatorsToo)
{
    auto context = blueContext();
    auto& g = context->context();
    g.setBlendMode(BlendMode::SourceIn);
    g.setStrokeColor(Color::red());
    g.setLineWidth(2);
    g.moveTo(0, 10);
    g.addLineTo(20, 10);
    // A width of 2 around y = 10 covers y from 9 to 11, image rows 9 and 10. The destination is
    // opaque, so SourceIn keeps full red in row 9, while row 2 must not be cleared although the
    // operator is unbounded in cairo.
    g.strokePath();
    EXPECT_EQ(pixelOf(*context, 5, 2), 0xFF0000FFu);
    EXPECT_EQ(pixelOf(*context, 5, 9), 0xFFFF0000u);
}

TEST(GraphicsContext, AMaskLeavesEverythingOutsideItUntouchedForEveryOperator)
{
    // Mask: the right half shows.
    auto maskContext = BitmapContext::create(20, 20, BitmapContext::Layout::Grey8);
    maskContext->context().setFillColor(Color::white());
    // White lets drawing through, and the black of the untouched left half blocks it.
    maskContext->context().fillRect(Rect(10, 0, 10, 20));
    auto mask = maskContext->makeImage();
    for (int mode : { 0, 1, 2, 16, 17, 18, 20, 22 }) {
        auto context = blueContext();
        auto& g = context->context();
        g.clipToMask(Rect(0, 0, 20, 20), *mask);
        g.setBlendMode(blendModeFromNumber(mode));
        g.setFillColor(Color::red());
        g.fillRect(Rect(0, 0, 20, 20));
        EXPECT_EQ(pixelOf(*context, 3, 10), 0xFF0000FFu) << "mode " << mode;
        uint32_t inside = pixelOf(*context, 15, 10);
        // Opaque red over opaque blue ends as plain red for the first group. Multiply takes red
        // times blue channel by channel, which is black; had the fill been blended on an empty
        // layer and masked afterwards, it would have come out red. Modes 2 and 22 fall to the
        // default and are checked outside the mask only.
        switch (mode) {
        case 0:
        case 17:
        case 18:
        case 20:
            EXPECT_EQ(inside, 0xFFFF0000u) << "mode " << mode;
            break;
        case 1:
            EXPECT_EQ(inside, 0xFF000000u) << "multiply sees the true destination";
            break;
        case 16:
            EXPECT_EQ(inside, 0u);
            break;
        default:
            break;
        }
    }
}

TEST(GraphicsContext, MasksMultiplyAndAreSavedWithTheState)
{
    auto half = BitmapContext::create(4, 4, BitmapContext::Layout::Grey8);
    half->context().setFillColor(Color::grey(0.5));
    half->context().fillRect(Rect(0, 0, 4, 4));
    auto mask = half->makeImage();
    auto context = BitmapContext::create(4, 4, BitmapContext::Layout::AlphaFirstLittleEndian);
    auto& g = context->context();
    g.saveGState();
    g.clipToMask(Rect(0, 0, 4, 4), *mask);
    // Two masks of about 0.5 combine to 0.25, and 0.25 * 255 is about 64. If the second mask
    // replaced the first, alpha would be near 128.
    g.clipToMask(Rect(0, 0, 4, 4), *mask);
    g.setFillColor(Color::white());
    g.fillRect(Rect(0, 0, 4, 4));
    EXPECT_NEAR(static_cast<int>(pixelOf(*context, 1, 1) >> 24), 64, 2);
    g.restoreGState();
    EXPECT_EQ(g.fillColor(), Color::black()) << "the colour went with the state";
    g.setFillColor(Color::white());
    g.fillRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(pixelOf(*context, 1, 1), 0xFFFFFFFFu) << "the masks went with the state";
}

TEST(GraphicsContext, SettingTheTransformKeepsTheClip)
{
    auto context = BitmapContext::create(10, 10, BitmapContext::Layout::AlphaFirstLittleEndian);
    auto& g = context->context();
    g.clipToRect(Rect(0, 0, 5, 10));
    // The clip is set under the old transform and the fill is made under the new one. Columns from
    // 5 on must stay empty, so replacing the transform may not reset the clip.
    g.setCTM(AffineTransform());
    g.setFillColor(Color::red());
    g.fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(pixelOf(*context, 2, 5), 0xFFFF0000u);
    EXPECT_EQ(pixelOf(*context, 7, 5), 0u);
    // An unbalanced restore changes nothing.
    g.restoreGState();
    // Filling the whole area once more shows that the clip survived a restore without a matching
    // save.
    g.fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(pixelOf(*context, 7, 5), 0u);
}

// Only the first of the two pixels is filled and compared. AlphaFirstLittleEndian is the word
// 0x80804000 stored lowest byte first, 00 40 80 80, which puts blue in front and alpha at the end;
// the big-endian layout is the same word from the top. The tolerance of 1 allows for rounding
// 127.5 and 63.75 either way.
TEST(BitmapContext, DataComesInTheRequestedLayout)
{
    struct Case {
        BitmapContext::Layout layout;
        std::vector<uint8_t> bytes;
    };
    // Colour (1, 0.5, 0, 0.5): premultiplied A = 128, R = 128, G = 64, B = 0.
    const Case cases[] = {
        { BitmapContext::Layout::AlphaFirstLittleEndian, { 0, 64, 128, 128 } },
        { BitmapContext::Layout::AlphaFirstBigEndian, { 128, 128, 64, 0 } },
        { BitmapContext::Layout::AlphaLast, { 128, 64, 0, 128 } },
        { BitmapContext::Layout::Grey8, { 76 } }, // over black: 0.299 × 128 + 0.587 × 64
    };
    for (const auto& c : cases) {
        auto context = BitmapContext::create(2, 1, c.layout);
        context->context().setFillColor(Color::rgb(1, 0.5, 0, 0.5));
        context->context().fillRect(Rect(0, 0, 1, 1));
        const uint8_t* data = context->data();
        std::vector<uint8_t> first(data, data + c.bytes.size());
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_NEAR(first[i], c.bytes[i], 1) << "layout " << static_cast<int>(c.layout) << " byte " << i;
    }
}

TEST(BitmapContext, ChangesToTheDataAreTakenBack)
{
    auto context = BitmapContext::create(2, 2, BitmapContext::Layout::AlphaLast);
    uint8_t* data = context->data();
    // With four bytes a pixel, offset 4 is the second pixel of the top row. The writes go straight
    // into the buffer that data handed out, and makeImage has to pick them up.
    data[4] = 255; // pixel (1, 0): R
    data[7] = 255; // A
    auto image = context->makeImage();
    EXPECT_EQ(image->pixel(1, 0), 0xFFFF0000u);
    // Drawing after the change keeps it.
    context->data()[0] = 0;
    // Byte 0 held 0 already, so the write above changes no colour; what counts is that the buffer
    // was handed out again before this drawing. The fill has to add to the earlier edit and not
    // bring back an older state.
    context->context().setFillColor(Color::blue());
    context->context().fillRect(Rect(0, 0, 1, 1)); // bottom left
    auto after = context->makeImage();
    EXPECT_EQ(after->pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(after->pixel(0, 1), 0xFF0000FFu);
}

namespace {

// Rows are 16 bytes apart although three pixels of two bytes fill only 6, so bytes 6 to 15 of a
// row are padding that must keep its 0xEE. Two rows need 32 bytes, and a length of 31 is refused.
// The buffer filled here is then read back by imageFromXRGB1555, which takes buffer and length
// before the dimensions, not after them.
TEST(PixelFormats, XRGB1555KeepsFiveBitsAndRefusesShortBuffers)
{
    auto context = pf::BitmapContext::create(3, 2, pf::BitmapContext::Layout::AlphaFirstLittleEndian);
    context->context().setFillColor(pf::Color::rgb(1, 0, 0));
    context->context().fillRect(pf::Rect(0, 0, 3, 2));
    auto red = context->makeImage();

    std::vector<uint8_t> buffer(32, 0xEE);
    ASSERT_TRUE(pf::PixelFormats::drawXRGB1555(*red, 3, 2, 16, buffer.data(), buffer.size()));
    // Red is the five bits below the unused top bit: 0x7C00, little-endian.
    EXPECT_EQ(buffer[0], 0x00);
    EXPECT_EQ(buffer[1], 0x7C);
    EXPECT_EQ(buffer[6], 0xEE) << "the row's padding was written";
    EXPECT_FALSE(pf::PixelFormats::drawXRGB1555(*red, 3, 2, 16, buffer.data(), 31));
    // A row of 4 bytes cannot hold three pixels of two bytes.
    EXPECT_FALSE(pf::PixelFormats::drawXRGB1555(*red, 3, 2, 4, buffer.data(), buffer.size()));

    auto image = pf::PixelFormats::imageFromXRGB1555(buffer.data(), buffer.size(), 3, 2, 16);
    ASSERT_TRUE(image);
    // Pixel (2, 1) sits at byte 16 + 4 = 20. Its five red bits, 31, must widen to 255 and not to
    // 31 * 8 = 248.
    EXPECT_EQ(image->pixel(2, 1), 0xFFFF0000u);
    EXPECT_FALSE(pf::PixelFormats::imageFromXRGB1555(buffer.data(), 31, 3, 2, 16));
    // Nine pixels need 18 bytes, more than the 16 between rows.
    EXPECT_FALSE(pf::PixelFormats::imageFromXRGB1555(buffer.data(), buffer.size(), 9, 2, 16));
    EXPECT_FALSE(pf::PixelFormats::imageFromXRGB1555(buffer.data(), buffer.size(), 3, 0, 16));
    EXPECT_FALSE(pf::PixelFormats::imageFromXRGB1555(nullptr, 0, 3, 2, 16));
}

} // namespace
