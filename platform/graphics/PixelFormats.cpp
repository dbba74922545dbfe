/*
 * Converts between bitmaps and packed 16-bit pixels with five bits a channel. Towards the packed
 * form, a BitmapContext draws the image at the wanted size and its 32-bit rows are then packed;
 * the other way, words are unpacked straight into a cairo surface. Both directions pass their
 * sizes through one shared check first, and the pixel loops depend on it, having no bounds tests
 * of their own.
 */
#include "platform/graphics/PixelFormats.h"

#include "platform/graphics/BitmapContext.h"

#include <cairo.h>
#include <limits>

namespace pf::PixelFormats {

namespace {

    // The rows' total, or false when it does not fit in size_t or the row is too short for the width.
    bool checkedImageBytes(int64_t width, int64_t height, int64_t bytesPerRow, size_t& total)
    {
        if (width <= 0 || height <= 0 || bytesPerRow <= 0)
            return false;
        // The first test keeps 2 * width from overflowing in the second.
        if (width > std::numeric_limits<int64_t>::max() / 2 || bytesPerRow < 2 * width)
            return false;
        auto rows = static_cast<uint64_t>(height);
        auto rowBytes = static_cast<uint64_t>(bytesPerRow);
        // Dividing tests the product without forming it. The total counts the last row's padding
        // too: 3 x 2 pixels in 8-byte rows need 16 bytes, although the pixels end at 14.
        if (rows > std::numeric_limits<size_t>::max() / rowBytes)
            return false;
        total = static_cast<size_t>(rows * rowBytes);
        return true;
    }

    uint8_t expand5(uint16_t value)
    {
        // The top bits are repeated at the bottom so that the range is filled: 31 becomes 255, 16
        // becomes 132 and 0 stays 0.
        return static_cast<uint8_t>((value << 3) | (value >> 2));
    }

} // namespace

bool drawXRGB1555(
    const BitmapImage& image, int64_t width, int64_t height, size_t bytesPerRow, uint8_t* buffer, size_t bufferLength)
{
    size_t needed = 0;
    // The range test has to precede the cast, which could otherwise turn a huge row length
    // negative.
    if (!buffer || bytesPerRow > static_cast<size_t>(std::numeric_limits<int64_t>::max())
        || !checkedImageBytes(width, height, static_cast<int64_t>(bytesPerRow), needed) || bufferLength < needed)
        return false;
    auto context = BitmapContext::create(width, height, BitmapContext::Layout::NoneSkipFirstLittleEndian);
    if (!context)
        return false;
    context->context().drawImage(Rect(0, 0, static_cast<double>(width), static_cast<double>(height)), image);
    const uint8_t* pixels = context->data();
    size_t sourceRow = context->bytesPerRow();
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + sourceRow * static_cast<size_t>(y);
        uint8_t* out = buffer + bytesPerRow * static_cast<size_t>(y);
        for (int64_t x = 0; x < width; ++x) {
            // The context's bytes are B G R x.
            uint16_t blue = in[x * 4] >> 3, green = in[x * 4 + 1] >> 3, red = in[x * 4 + 2] >> 3;
            // The low three bits of each channel are dropped, not rounded. Full red gives 31 << 10
            // = 0x7C00, stored as 00 7C.
            uint16_t word = static_cast<uint16_t>((red << 10) | (green << 5) | blue);
            out[x * 2] = static_cast<uint8_t>(word & 0xFF);
            out[x * 2 + 1] = static_cast<uint8_t>(word >> 8);
        }
    }
    return true;
}

std::shared_ptr<BitmapImage> imageFromXRGB1555(
    const uint8_t* bytes, size_t length, int64_t width, int64_t height, int64_t bytesPerRow)
{
    size_t needed = 0;
    if (!bytes || !checkedImageBytes(width, height, bytesPerRow, needed) || length < needed)
        return nullptr;
    auto image = BitmapImage::create(width, height, BitmapImage::Format::RGB24);
    if (!image)
        return nullptr;
    cairo_surface_t* surface = image->surface();
    // Cairo requires a flush before its pixels are accessed directly and a mark_dirty after they
    // are changed.
    cairo_surface_flush(surface);
    uint8_t* pixels = cairo_image_surface_get_data(surface);
    // Cairo chooses the stride, so it must not be computed from the width.
    auto stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = bytes + static_cast<size_t>(bytesPerRow) * static_cast<size_t>(y);
        auto* out = reinterpret_cast<uint32_t*>(pixels + stride * static_cast<size_t>(y));
        for (int64_t x = 0; x < width; ++x) {
            uint16_t word = static_cast<uint16_t>(in[x * 2] | (in[x * 2 + 1] << 8));
            uint32_t red = expand5((word >> 10) & 0x1F), green = expand5((word >> 5) & 0x1F),
                     blue = expand5(word & 0x1F);
            // Cairo's RGB24 pixel is a 32-bit word in host byte order, hence the whole-word write.
            // 0x7C00 becomes 0xFFFF0000.
            out[x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
        }
    }
    cairo_surface_mark_dirty(surface);
    return image;
}

} // namespace pf::PixelFormats
