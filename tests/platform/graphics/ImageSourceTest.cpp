/*
 * Checks reading of image properties, thumbnails, orientation and scaled decoding, and the writing
 * of JPEG files from existing sources. Test images are simple enough to predict, two coloured
 * halves or numbered pixels, and an Exif segment is spliced into encoded JPEG data to give it an
 * orientation. A source is created from bytes or a file and then queried by index; a destination
 * takes an image or a source and writes on finalize. Tests that touch the disk share a fixture
 * with a temporary folder, while the others stay in memory.
 */
#include "platform/graphics/ImageSource.h"

#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"

#include <cairo.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace pf;

namespace {

// Opaque pixels given as a function of (x, y) -> 0xRRGGBB.
template <typename F> std::shared_ptr<BitmapImage> opaqueBitmap(int width, int height, F colour)
{
    auto bitmap = BitmapImage::create(width, height, BitmapImage::Format::RGB24);
    uint8_t* pixels = cairo_image_surface_get_data(bitmap->surface());
    int stride = cairo_image_surface_get_stride(bitmap->surface());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + y * stride)[x] = 0xFF000000u | colour(x, y);
    // As the pixels bypassed cairo's drawing calls, it has to be told before the surface is used.
    cairo_surface_mark_dirty(bitmap->surface());
    return bitmap;
}

// A left half red, right half blue JPEG.
Data halvesJPEG(int width, int height)
{
    // An odd width gives the extra column to blue: 65 has 32 red and 33 blue columns. The high
    // quality keeps both colours within the thresholds of isReddish and isBluish away from the
    // seam.
    return ImageCodecs::encodeJPEG(
        *opaqueBitmap(width, height, [width](int x, int) { return x < width / 2 ? 0xFF0000u : 0x0000FFu; }), 0.95);
}

// Writes the low bytes of value in the chosen order: 0x0112 in two bytes is 01 12 big-endian and
// 12 01 little-endian. Bytes above the requested number are dropped.
std::string tiffWord(uint32_t value, int bytes, bool bigEndian)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return out;
}

// The JPEG with an APP1 Exif segment right after its start marker, holding one IFD0 entry.
Data withExifOrientation(const Data& jpeg, int orientation, bool bigEndian, uint16_t type = 3)
{
    std::string tiff = bigEndian ? "MM" : "II";
    // The directory starts at offset 8, right behind this header, because the byte-order mark, the
    // number 42 and the offset itself take 2 + 2 + 4 bytes. The final 1 is its entry count.
    tiff += tiffWord(42, 2, bigEndian) + tiffWord(8, 4, bigEndian) + tiffWord(1, 2, bigEndian);
    // An entry is 12 bytes: tag, type, count and a four-byte value field. A two-byte value sits at
    // the front of that field in both byte orders, so the padding comes after it and not before.
    tiff += tiffWord(0x0112, 2, bigEndian) + tiffWord(type, 2, bigEndian) + tiffWord(1, 4, bigEndian);
    tiff += tiffWord(static_cast<uint32_t>(orientation), 2, bigEndian) + std::string(2, '\0');
    // An offset of 0 ends the chain of directories.
    tiff += tiffWord(0, 4, bigEndian);
    std::string body = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment length is big-endian whatever order the TIFF part uses, and it counts its own
    // two bytes: 6 + 26 bytes of body give 34.
    std::string segment = "\xFF\xE1" + tiffWord(static_cast<uint32_t>(body.size() + 2), 2, true) + body;
    std::string bytes(reinterpret_cast<const char*>(jpeg.bytes()), jpeg.size());
    // Position 2 is just past the start marker, which must stay in front for the data to be
    // recognised as a JPEG.
    bytes.insert(2, segment);
    return Data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The margins leave room for JPEG loss. Green is not looked at, which is enough to tell the two
// halves apart.
bool isReddish(uint32_t p)
{
    return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60;
}
bool isBluish(uint32_t p)
{
    return (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 60;
}

// Gives each test a folder of its own, made before it and removed with its contents afterwards.
// gtest builds a new fixture object per test, so no test depends on files left by another.
class ImageDestinationFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "image-source-XXXXXX").string();
        // mkdtemp writes the final name into pattern and returns a pointer to it, so the string
        // must be modifiable; m_folder then takes its own copy.
        m_folder = ::mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    String path(const std::string& name) const { return String(m_folder + "/" + name); }
    URL url(const std::string& name) const { return URL::fileURL(path(name)); }

    std::string m_folder;
};

} // namespace

// Width and height are those of the stored pixels: 40 x 30 even for orientation 6, which would be
// displayed as 30 x 40. A value outside 1 to 8, or an entry of another type, falls back to 1.
TEST(ImageSourceProperties, ReadsSizeAndOrientationWithoutDecoding)
{
    Data plain = halvesJPEG(40, 30);
    struct Case {
        Data data;
        int orientation;
    };
    Case cases[] = {
        { plain, 1 }, { withExifOrientation(plain, 6, true), 6 }, { withExifOrientation(plain, 8, false), 8 },
        { withExifOrientation(plain, 3, false), 3 }, { withExifOrientation(plain, 9, true), 1 }, // out of range
        { withExifOrientation(plain, 6, true, 4), 1 }, // not a SHORT
    };
    for (auto& c : cases) {
        auto source = ImageSource::create(c.data);
        ASSERT_TRUE(source);
        auto properties = source->propertiesAtIndex(0);
        ASSERT_TRUE(properties);
        EXPECT_EQ(properties->pixelWidth, 40);
        EXPECT_EQ(properties->pixelHeight, 30);
        EXPECT_EQ(properties->orientation, c.orientation);
        EXPECT_FALSE(properties->hasAlpha);
        EXPECT_FALSE(source->propertiesAtIndex(1));
    }
}

TEST(ImageSourceProperties, ATruncatedExifSegmentIsIgnored)
{
    // An IFD claiming 500 entries in a segment that holds one: read as upright, never past the segment.
    Data jpeg = withExifOrientation(halvesJPEG(16, 16), 6, true);
    std::string bytes(reinterpret_cast<const char*>(jpeg.bytes()), jpeg.size());
    // The count field lies 8 bytes after the byte-order mark. The mark is at byte 12, behind 2
    // bytes of start marker, 4 of segment head and 6 of Exif name, so the count takes bytes 20 and
    // 21. The value 0x01F4 written there is 500.
    size_t count = bytes.find("MM") + 8;
    bytes[count] = 0x01;
    bytes[count + 1] = static_cast<char>(0xF4);
    // Turns the tag 0x0112 into 0x0100. With the only real entry no longer the wanted one, a
    // reader goes on to the next, where the end of the segment has to stop it.
    bytes[count + 3] = 0x00; // the first entry's tag no longer matches
    auto source = ImageSource::create(Data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(source);
    auto properties = source->propertiesAtIndex(0);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->orientation, 1);
}

TEST(ImageSourceProperties, PNGAlphaAndTypeHints)
{
    auto bitmap = BitmapImage::create(5, 4, BitmapImage::Format::ARGB32);
    Data png = ImageCodecs::encodePNG(*bitmap);
    auto source = ImageSource::create(png);
    ASSERT_TRUE(source);
    auto properties = source->propertiesAtIndex(0);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->pixelWidth, 5);
    EXPECT_EQ(properties->pixelHeight, 4);
    EXPECT_TRUE(properties->hasAlpha);
    EXPECT_EQ(source->typeIdentifier(), String("public.png"));

    // The hint does not override the bytes.
    ImageSourceOptions jpegHint;
    jpegHint.typeIdentifierHint = "public.jpeg";
    auto hinted = ImageSource::create(png, jpegHint);
    ASSERT_TRUE(hinted);
    EXPECT_EQ(hinted->type(), ImageCodecs::Type::PNG);
    // Nor does the hint make unrecognised bytes acceptable: creation itself fails.
    EXPECT_FALSE(ImageSource::create(Data::fromBytes("plain text"), jpegHint));
}

TEST(ImageCodecsScaledDecode, DecodesAtAFractionOfTheSize)
{
    Data jpeg = halvesJPEG(65, 48);
    // Sizes round up: 65 / 2 gives 33, 65 / 4 gives 17 and 65 / 8 gives 9. A denominator of 3
    // decodes like 2, and 16 like 8, so a caller may get a larger image than it asked for and has
    // to read the size from the result.
    struct Case {
        unsigned denominator;
        int64_t width, height;
    } cases[] = { { 1, 65, 48 }, { 2, 33, 24 }, { 3, 33, 24 }, { 4, 17, 12 }, { 8, 9, 6 }, { 16, 9, 6 } };
    for (auto c : cases) {
        auto bitmap = ImageCodecs::decodeJPEG(jpeg, c.denominator);
        ASSERT_TRUE(bitmap) << c.denominator;
        EXPECT_EQ(bitmap->width(), c.width) << c.denominator;
        EXPECT_EQ(bitmap->height(), c.height) << c.denominator;
    }
}

TEST(ImageCodecsOrientation, EachOrientationMovesThePixels)
{
    // 3 x 2 pixels numbered 1 to 6 row by row.
    auto bitmap = opaqueBitmap(3, 2, [](int x, int y) { return static_cast<uint32_t>(y * 3 + x + 1); });
    // Orientation 6 is a quarter turn clockwise: the left column 1, 4 becomes the top row, read as
    // 4, 1, and the result is 2 wide. The values 5 to 8 exchange width and height in this way,
    // while 0, outside the range, leaves the picture as it is.
    struct Case {
        int orientation;
        int64_t width;
        std::vector<uint32_t> rows;
    } cases[] = {
        { 1, 3, { 1, 2, 3, 4, 5, 6 } },
        { 2, 3, { 3, 2, 1, 6, 5, 4 } },
        { 3, 3, { 6, 5, 4, 3, 2, 1 } },
        { 4, 3, { 4, 5, 6, 1, 2, 3 } },
        { 5, 2, { 1, 4, 2, 5, 3, 6 } },
        { 6, 2, { 4, 1, 5, 2, 6, 3 } },
        { 7, 2, { 6, 3, 5, 2, 4, 1 } },
        { 8, 2, { 3, 6, 2, 5, 1, 4 } },
        { 0, 3, { 1, 2, 3, 4, 5, 6 } },
    };
    for (auto& c : cases) {
        auto oriented = ImageCodecs::applyOrientation(bitmap, c.orientation);
        ASSERT_TRUE(oriented);
        ASSERT_EQ(oriented->width(), c.width) << c.orientation;
        ASSERT_EQ(oriented->height(), 6 / c.width) << c.orientation;
        // Collected row by row with alpha masked off, since opaqueBitmap adds 0xFF above each
        // number.
        std::vector<uint32_t> seen;
        for (int64_t y = 0; y < oriented->height(); ++y)
            for (int64_t x = 0; x < oriented->width(); ++x)
                seen.push_back(oriented->pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(seen, c.rows) << c.orientation;
    }
}

TEST(ImageSourceThumbnail, BoundsTheLongerSideAndNeverScalesUp)
{
    auto source = ImageSource::create(halvesJPEG(400, 200));
    ASSERT_TRUE(source);
    // The shorter side is rounded: 200 * 333 / 400 = 166.5 gives 167, and at a maximum of 1 the
    // 0.5 gives 1, so the side does not vanish. With 400, 5000 or no maximum the full size is
    // kept.
    struct Case {
        std::optional<int64_t> maximum;
        int64_t width, height;
    } cases[] = { { 100, 100, 50 }, { 333, 333, 167 }, { 399, 399, 200 }, { 400, 400, 200 }, { 5000, 400, 200 },
        { std::nullopt, 400, 200 }, { 1, 1, 1 } };
    for (auto c : cases) {
        ImageThumbnailOptions options;
        options.maxPixelSize = c.maximum;
        auto thumbnail = source->thumbnailAtIndex(0, options);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width(), c.width);
        EXPECT_EQ(thumbnail->height(), c.height);
    }
    ImageThumbnailOptions small;
    // Gives 40 x 20 pixels with the seam at column 20, so columns 2 and 37 are well clear of any
    // blended colour.
    small.maxPixelSize = 40;
    auto thumbnail = source->thumbnailAtIndex(0, small);
    EXPECT_TRUE(isReddish(thumbnail->pixel(2, 10)));
    EXPECT_TRUE(isBluish(thumbnail->pixel(37, 10)));
    EXPECT_FALSE(source->thumbnailAtIndex(1, small));
}

TEST(ImageSourceThumbnail, AppliesTheOrientationOnlyWhenAsked)
{
    // Turned a quarter clockwise for display: the left (red) half ends up on top.
    auto source = ImageSource::create(withExifOrientation(halvesJPEG(64, 32), 6, true));
    ASSERT_TRUE(source);
    ImageThumbnailOptions options;
    // The maximum bounds the longer side in both cases: 64 x 32 becomes 32 x 16 as stored and 16 x
    // 32 once turned.
    options.maxPixelSize = 32;
    auto stored = source->thumbnailAtIndex(0, options);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 32);
    EXPECT_EQ(stored->height(), 16);
    options.createWithTransform = true;
    auto upright = source->thumbnailAtIndex(0, options);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width(), 16);
    EXPECT_EQ(upright->height(), 32);
    // After the turn the seam runs across at row 16, so rows 3 and 28 lie in different halves.
    EXPECT_TRUE(isReddish(upright->pixel(8, 3)));
    EXPECT_TRUE(isBluish(upright->pixel(8, 28)));
}

TEST(ImageSourceThumbnail, CorruptDataGivesAnError)
{
    Data jpeg = halvesJPEG(64, 64);
    Data cut(jpeg.bytes(), 40); // the header breaks off
    // The first bytes still say JPEG, so creation succeeds, unlike with plain text. The damage
    // shows later, as a count of 0, absent properties and an error from the thumbnail; callers
    // therefore cannot take a non-null source as proof of a readable image.
    auto source = ImageSource::create(cut);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->count(), 0u);
    ErrorRef error;
    EXPECT_FALSE(source->thumbnailAtIndex(0, ImageThumbnailOptions(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ImageCodecs::errorDomain());
    EXPECT_FALSE(source->propertiesAtIndex(0));
}

// Source and destination are both JPEG, so the encoded bytes pass through untouched. Comparing the
// whole file covers the Exif segment too, and the very low quality would change the data if the
// image were encoded again.
TEST_F(ImageDestinationFiles, JPEGDestinationCopiesAJPEGSourceByteForByte)
{
    Data jpeg = withExifOrientation(halvesJPEG(30, 20), 6, false);
    ASSERT_TRUE(FileManager::defaultManager().writeFile(path("in.jpg"), jpeg));
    ImageSourceOptions options;
    options.typeIdentifierHint = "public.jpeg";
    auto source = ImageSource::create(url("in.jpg"), options);
    ASSERT_TRUE(source);
    auto destination = ImageDestination::create(url("out.jpg"), "public.jpeg", 1);
    ASSERT_TRUE(destination);
    destination->addImageFromSource(*source, 0, 0.1); // a quality would only matter for a re-encode
    ASSERT_TRUE(destination->finalize());
    Data written = FileManager::defaultManager().contentsOfFile(path("out.jpg"));
    EXPECT_EQ(written, jpeg);
}

// PNG bytes cannot be copied into a JPEG file, so the pixels are decoded and encoded again.
// Because that is lossy, green is only required to exceed 200.
TEST_F(ImageDestinationFiles, JPEGDestinationReencodesAPNGSource)
{
    Data png = ImageCodecs::encodePNG(*opaqueBitmap(12, 10, [](int, int) { return 0x00FF00u; }));
    auto source = ImageSource::create(png);
    ASSERT_TRUE(source);
    auto destination = ImageDestination::create(url("out.jpg"), "public.jpeg", 1);
    destination->addImageFromSource(*source, 0);
    ASSERT_TRUE(destination->finalize());
    Data written = FileManager::defaultManager().contentsOfFile(path("out.jpg"));
    EXPECT_EQ(ImageCodecs::sniff(written), ImageCodecs::Type::JPEG);
    auto decoded = ImageCodecs::decode(written);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 12);
    EXPECT_GT((decoded->pixel(5, 5) >> 8) & 0xFF, 200u);
}

TEST_F(ImageDestinationFiles, JPEGDestinationRefusesACorruptSourceAndASecondImage)
{
    Data jpeg = halvesJPEG(30, 20);
    auto broken = ImageSource::create(Data(jpeg.bytes(), 30));
    ASSERT_TRUE(broken);
    auto destination = ImageDestination::create(url("broken.jpg"), "public.jpeg", 1);
    // Adding an unreadable source reports nothing by itself. The failure comes out at finalize,
    // which must then leave no file behind, not even an empty one.
    destination->addImageFromSource(*broken, 0);
    EXPECT_FALSE(destination->finalize());
    EXPECT_FALSE(FileManager::defaultManager().fileExists(path("broken.jpg")));

    auto good = ImageSource::create(jpeg);
    auto other = ImageSource::create(halvesJPEG(8, 8));
    auto once = ImageDestination::create(url("once.jpg"), "public.jpeg", 1);
    once->addImageFromSource(*good, 0);
    // The destination was created for one image, so this second one is dropped without spoiling
    // the first: finalize still succeeds and the file equals the first source byte for byte.
    once->addImageFromSource(*other, 0);
    ASSERT_TRUE(once->finalize());
    EXPECT_EQ(FileManager::defaultManager().contentsOfFile(path("once.jpg")), jpeg);
}

// cairo pads rows to a multiple of four bytes: five grey pixels take 8 bytes and eight alpha
// pixels fit exactly, while formats with four bytes a pixel need no padding. Code that steps from
// row to row has to use this length and not the width.
TEST(BitmapImageRows, BytesPerRowIsTheStoredRowLength)
{
    struct Case {
        BitmapImage::Format format;
        int64_t width;
        size_t bytes;
    } cases[] = { { BitmapImage::Format::ARGB32, 5, 20 }, { BitmapImage::Format::RGB24, 7, 28 },
        { BitmapImage::Format::Grey8, 5, 8 }, { BitmapImage::Format::Alpha8, 8, 8 } };
    for (auto c : cases) {
        auto bitmap = BitmapImage::create(c.width, 3, c.format);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->bytesPerRow(), c.bytes);
        EXPECT_EQ(bitmap->bytesPerRow(), static_cast<size_t>(cairo_image_surface_get_stride(bitmap->surface())));
    }
}
