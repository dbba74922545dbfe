/*
 * Round-trips known bitmaps through the PNG and JPEG codecs and checks that damaged or oversized
 * input fails with the right error code. Bitmaps are filled by formula, encoded, decoded again and
 * compared by pixel, with a tolerance that suits each format. The helpers assemble raw PNG and
 * JPEG bytes by hand, so that a header can claim a size without a matching image behind it. The
 * last test goes through the disk: a destination takes an image, writes it on finalize, and a
 * source opened on the same path reads it back.
 */
#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageSource.h"

#include <cairo.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

using namespace pf;

namespace {

// Derives pixels from x and y, so a swapped axis or a shifted row shows up in a comparison. Colour
// is premultiplied, as cairo stores it: for ARGB32 at (2, 1) alpha is 215, red is 72 * 215 / 255 =
// 60 and green is 42.
std::shared_ptr<BitmapImage> sampleBitmap(BitmapImage::Format format, int width = 7, int height = 5)
{
    auto bitmap = BitmapImage::create(width, height, format);
    uint8_t* pixels = cairo_image_surface_get_data(bitmap->surface());
    int stride = cairo_image_surface_get_stride(bitmap->surface());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (format == BitmapImage::Format::Grey8) {
                pixels[y * stride + x] = static_cast<uint8_t>(x * 30 + y * 7);
                continue;
            }
            // Column 0 is fully transparent in ARGB32, which forces its colour channels to 0;
            // elsewhere alpha starts at 255 and falls by 40 a row. RGB24 keeps alpha at 255, so
            // premultiplied and straight values are the same.
            uint32_t a = format == BitmapImage::Format::RGB24 ? 255 : (x == 0 ? 0 : 255 - y * 40);
            uint32_t r = (x * 36) * a / 255, g = (y * 50) * a / 255, b = 128 * a / 255;
            reinterpret_cast<uint32_t*>(pixels + y * stride)[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // The pixels were written directly into memory; without this call cairo may go on using what
    // it had cached for the surface.
    cairo_surface_mark_dirty(bitmap->surface());
    return bitmap;
}

// Lays out one PNG chunk as length, type, body and checksum. Both numbers are big-endian, so an
// 8-byte body starts with 00 00 00 08. Exactly four characters of type are read, so it must have
// at least that many.
void appendChunk(std::string& png, const char* type, const std::string& body)
{
    uint32_t length = static_cast<uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<char>((length >> shift) & 0xFF));
    std::string typed = std::string(type, 4) + body;
    png += typed;
    // The checksum covers the type and the body but not the length, which is why those two are
    // joined first. With a wrong value a reader could reject the chunk for that reason instead of
    // for its claimed size.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<char>((crc >> shift) & 0xFF));
}

// A PNG header that claims width × height pixels and holds no image data at all.
Data pngClaiming(uint32_t width, uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (uint32_t value : { width, height })
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<char>((value >> shift) & 0xFF));
    // The explicit length keeps the zero bytes, at which a plain literal would be cut off. With
    // the two sizes the header body comes to 4 + 4 + 5 = 13 bytes.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    appendChunk(png, "IEND", "");
    return Data::fromBytes(png);
}

// A baseline JPEG header that claims the size, and no image data.
Data jpegClaiming(uint16_t width, uint16_t height)
{
    std::string jpeg("\xFF\xD8", 2);
    // A quantisation table so that the frame header is read.
    jpeg += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    // Segment lengths count their own two bytes but not the marker: 0x11 is 17, made of 2 for the
    // length, 1 for the byte after it, 4 for the sizes and 10 for the bytes appended last. Height
    // goes before width, the reverse of the parameter order.
    jpeg += std::string("\xFF\xC0\x00\x11\x08", 5);
    jpeg.push_back(static_cast<char>(height >> 8));
    jpeg.push_back(static_cast<char>(height & 0xFF));
    jpeg.push_back(static_cast<char>(width >> 8));
    jpeg.push_back(static_cast<char>(width & 0xFF));
    jpeg += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    // A scan header, so that the header reader stops here; no entropy-coded data follows.
    jpeg += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
    return Data::fromBytes(jpeg);
}

} // namespace

TEST(ImageCodecs, PNGRoundTripsEveryFormatExactly)
{
    for (auto format : { BitmapImage::Format::ARGB32, BitmapImage::Format::RGB24, BitmapImage::Format::Grey8 }) {
        auto bitmap = sampleBitmap(format);
        Data png = ImageCodecs::encodePNG(*bitmap);
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(ImageCodecs::sniff(png), ImageCodecs::Type::PNG);
        auto decoded = ImageCodecs::decodePNG(png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->format(), format);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                // Green 42 at alpha 215 becomes straight 49 or 50 depending on rounding, and
                // multiplying back gives 41 or 42.
                uint32_t expected = bitmap->pixel(x, y), actual = decoded->pixel(x, y);
                // Premultiplied values survive the trip through straight alpha within one step.
                for (int shift = 0; shift < 32; shift += 8)
                    EXPECT_NEAR(
                        static_cast<int>((expected >> shift) & 0xFF), static_cast<int>((actual >> shift) & 0xFF), 1)
                        << "pixel " << x << "," << y;
            }
        }
    }
}

// JPEG is lossy, so red is compared within 12 at (3, 2), where the sample holds 108; alpha must be
// exact. The second half checks that a grey bitmap comes back grey and is not widened to colour.
TEST(ImageCodecs, JPEGRoundTripsCloseToTheOriginal)
{
    auto bitmap = sampleBitmap(BitmapImage::Format::RGB24, 16, 16);
    Data jpeg = ImageCodecs::encodeJPEG(*bitmap, 1.0);
    ASSERT_EQ(ImageCodecs::sniff(jpeg), ImageCodecs::Type::JPEG);
    auto decoded = ImageCodecs::decodeJPEG(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format(), BitmapImage::Format::RGB24);
    EXPECT_EQ(decoded->width(), 16);
    uint32_t p = decoded->pixel(3, 2), q = bitmap->pixel(3, 2);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((q >> 16) & 0xFF), 12);
    auto grey = ImageCodecs::decodeJPEG(ImageCodecs::encodeJPEG(*sampleBitmap(BitmapImage::Format::Grey8), 0.9));
    ASSERT_TRUE(grey);
    EXPECT_TRUE(grey->isGrey());
}

// TooLarge instead of Corrupt shows that the claimed size is judged before the absent pixels are
// missed. 32000 x 32000 keeps its sides within 32767 but has 1024000000 pixels, 100000 x 1 has few
// pixels but an overlong side, and 10000 x 10000 exceeds the total of 8192 x 8192 with moderate
// sides.
TEST(ImageCodecs, HeadersClaimingHugeImagesAreRefusedBeforeAnyAllocation)
{
    struct Case {
        const char* name;
        Data data;
    };
    const Case cases[] = {
        { "PNG 1 gigapixel", pngClaiming(32000, 32000) },
        { "PNG 100000 wide", pngClaiming(100000, 1) },
        { "JPEG 60000 x 60000", jpegClaiming(60000, 60000) },
        { "JPEG 10000 x 10000", jpegClaiming(10000, 10000) },
    };
    for (const auto& c : cases) {
        ErrorRef error;
        EXPECT_FALSE(ImageCodecs::decode(c.data, &error)) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain(), ImageCodecs::errorDomain());
        EXPECT_EQ(error->code(), ImageCodecs::TooLarge) << c.name << ": " << error->description();
    }
}

// The code depends on how far recognition gets: eight signature bytes are enough for PNG, so data
// that breaks off there is Corrupt, while unrecognised bytes and the empty buffer are
// UnknownFormat.
TEST(ImageCodecs, DamagedDataAnswersAnErrorAndNothingElse)
{
    Data png = ImageCodecs::encodePNG(*sampleBitmap(BitmapImage::Format::ARGB32));
    Data jpeg = ImageCodecs::encodeJPEG(*sampleBitmap(BitmapImage::Format::RGB24, 32, 32), 0.8);
    struct Case {
        const char* name;
        Data data;
        int64_t code;
    };
    const Case cases[] = {
        { "truncated PNG", png.subdata(0, png.size() / 2), ImageCodecs::Corrupt },
        { "PNG signature only", png.subdata(0, 8), ImageCodecs::Corrupt },
        { "truncated JPEG", jpeg.subdata(0, 40), ImageCodecs::Corrupt },
        { "text", Data::fromBytes("GIF89a not really"), ImageCodecs::UnknownFormat },
        { "nothing", Data::empty(), ImageCodecs::UnknownFormat },
    };
    for (const auto& c : cases) {
        ErrorRef error;
        EXPECT_FALSE(ImageCodecs::decode(c.data, &error)) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name << ": " << error->description();
    }
}

TEST(ImageSource, DestinationWritesAFileThatTheSourceReadsBack)
{
    char folder[] = "/tmp/voxlet-codecs-XXXXXX";
    // mkdtemp replaces the X characters in place, so folder has to be a writable array and names
    // the real directory only after this call.
    ASSERT_TRUE(mkdtemp(folder));
    String path = String(folder) + "/shelf.jpg";
    auto destination = ImageDestination::create(URL::fileURL(path), "public.jpeg", 1);
    ASSERT_TRUE(destination);
    ErrorRef error;
    // Both are refused at creation and not later at finalize: a type that the destination does not
    // write, and a count of 2.
    EXPECT_FALSE(ImageDestination::create(URL::fileURL(path), "public.tiff", 1));
    EXPECT_FALSE(ImageDestination::create(URL::fileURL(path), "public.jpeg", 2));
    destination->addImage(sampleBitmap(BitmapImage::Format::RGB24, 20, 10), 0.7);
    EXPECT_TRUE(destination->finalize(&error));
    EXPECT_FALSE(destination->finalize()) << "a destination finalises once";

    auto source = ImageSource::create(URL::fileURL(path));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), ImageCodecs::Type::JPEG);
    auto image = source->imageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 20);
    EXPECT_FALSE(source->imageAtIndex(1));
    EXPECT_FALSE(ImageSource::create(URL::fileURL(String(folder) + "/missing.png")));

    auto empty = ImageDestination::create(URL::fileURL(String(folder) + "/empty.png"), "public.png", 1);
    EXPECT_FALSE(empty->finalize()) << "nothing added";
    FileManager::defaultManager().removeItem(String(folder));
}
