/*
 * Keeps the pixels in a cairo surface and, on request, a second copy in the caller's byte layout.
 * The flag m_dataHandedOut tells whether that copy may hold newer edits: data() converts out and
 * sets it, takeBackData() converts back and clears it. The take-back is registered as the graphics
 * context's will-draw hook and is also called by makeImage(), so edits reach the surface before it
 * is used.
 */
#include "platform/graphics/BitmapContext.h"

#include <cairo.h>
#include <cstring>

namespace pf {

std::unique_ptr<BitmapContext> BitmapContext::create(int64_t width, int64_t height, Layout layout)
{
    // The bound matches the largest side of a cairo image surface and keeps the casts to int
    // exact.
    if (width < 1 || height < 1 || width > 32767 || height > 32767)
        return nullptr;
    return std::unique_ptr<BitmapContext>(new BitmapContext(width, height, layout));
}

BitmapContext::BitmapContext(int64_t width, int64_t height, Layout layout)
    : m_width(width)
    , m_height(height)
    , m_layout(layout)
{
    // Both layouts without alpha draw on RGB24, where cairo ignores the top byte; grey exists only
    // in the converted copy.
    bool opaque = layout == Layout::NoneSkipFirstLittleEndian || layout == Layout::Grey8;
    m_surface = cairo_image_surface_create(
        opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (opaque) {
        // An opaque bitmap starts black, as the platform's zeroed memory reads.
        cairo_t* cr = cairo_create(m_surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // Y up: user y = 0 is the last row.
    m_context
        = std::make_unique<GraphicsContext>(m_surface, AffineTransform { 1, 0, 0, -1, 0, static_cast<double>(height) });
    // The hook holds a plain pointer to this object, which owns the context and destroys it first.
    m_context->setWillDraw([this] { takeBackData(); });
}

BitmapContext::~BitmapContext()
{
    // The context draws on m_surface, so it must go before the surface is released; left to member
    // destruction it would go after.
    m_context.reset();
    cairo_surface_destroy(m_surface);
}

size_t BitmapContext::bytesPerRow() const
{
    // Rows are packed without padding: 10 pixels take 40 bytes, or 10 in grey, while the surface's
    // own row stays at 4 bytes a pixel.
    return static_cast<size_t>(m_width) * (m_layout == Layout::Grey8 ? 1 : 4);
}

uint8_t* BitmapContext::data()
{
    // A repeated call must not convert again, or it would overwrite edits the caller has already
    // made.
    if (m_dataHandedOut)
        return m_data.data();
    // Pending cairo drawing has to reach memory before the pixels are read directly.
    cairo_surface_flush(m_surface);
    const uint8_t* pixels = cairo_image_surface_get_data(m_surface);
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(m_surface));
    size_t rowBytes = bytesPerRow();
    m_data.assign(rowBytes * static_cast<size_t>(m_height), 0);
    for (int64_t y = 0; y < m_height; ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(pixels + stride * y);
        uint8_t* out = m_data.data() + rowBytes * y;
        for (int64_t x = 0; x < m_width; ++x) {
            uint32_t p = in[x];
            uint8_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            switch (m_layout) {
            case Layout::AlphaFirstLittleEndian:
            case Layout::NoneSkipFirstLittleEndian:
                std::memcpy(out + x * 4, &p, 4);
                // The top byte of an RGB24 pixel is undefined, so the copy gets a fixed 0xFF
                // there.
                if (m_layout == Layout::NoneSkipFirstLittleEndian)
                    out[x * 4 + 3] = 0xFF;
                break;
            case Layout::AlphaFirstBigEndian:
                out[x * 4] = a;
                out[x * 4 + 1] = r;
                out[x * 4 + 2] = g;
                out[x * 4 + 3] = b;
                break;
            case Layout::AlphaLast:
                out[x * 4] = r;
                out[x * 4 + 1] = g;
                out[x * 4 + 2] = b;
                out[x * 4 + 3] = a;
                break;
            case Layout::Grey8:
                // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245
                // + 500) / 1000 = 76, white gives 255.
                out[x] = static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
                break;
            }
        }
    }
    m_dataHandedOut = true;
    return m_data.data();
}

// Does nothing unless data() has handed out the copy. Afterwards the surface is the valid one
// again, and the next data() call rebuilds the copy, so bytes written later through an old pointer
// are lost.
void BitmapContext::takeBackData()
{
    if (!m_dataHandedOut)
        return;
    m_dataHandedOut = false;
    uint8_t* pixels = cairo_image_surface_get_data(m_surface);
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(m_surface));
    size_t rowBytes = bytesPerRow();
    for (int64_t y = 0; y < m_height; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(pixels + stride * y);
        const uint8_t* in = m_data.data() + rowBytes * y;
        for (int64_t x = 0; x < m_width; ++x) {
            uint32_t a = 0, r = 0, g = 0, b = 0;
            switch (m_layout) {
            case Layout::AlphaFirstLittleEndian:
            case Layout::NoneSkipFirstLittleEndian: {
                uint32_t p;
                std::memcpy(&p, in + x * 4, 4);
                if (m_layout == Layout::NoneSkipFirstLittleEndian)
                    p |= 0xFF000000u;
                out[x] = p;
                // The word is already in the surface's format, so the packing below the switch is
                // skipped.
                continue;
            }
            case Layout::AlphaFirstBigEndian:
                a = in[x * 4], r = in[x * 4 + 1], g = in[x * 4 + 2], b = in[x * 4 + 3];
                break;
            case Layout::AlphaLast:
                r = in[x * 4], g = in[x * 4 + 1], b = in[x * 4 + 2], a = in[x * 4 + 3];
                break;
            case Layout::Grey8:
                // An untouched grey byte survives the round trip, since (1000 v + 500) / 1000 is v
                // again, but the surface's colours become grey.
                a = 0xFF, r = g = b = in[x];
                break;
            }
            out[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // Tells cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(m_surface);
}

std::shared_ptr<BitmapImage> BitmapContext::makeImage()
{
    takeBackData();
    cairo_surface_flush(m_surface);
    if (m_layout == Layout::Grey8) {
        auto grey = BitmapImage::create(m_width, m_height, BitmapImage::Format::Grey8);
        // Borrows data() for its grey conversion; the surface itself keeps its colours.
        const uint8_t* source = data();
        uint8_t* target = cairo_image_surface_get_data(grey->surface());
        size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(grey->surface()));
        for (int64_t y = 0; y < m_height; ++y)
            std::memcpy(target + stride * y, source + bytesPerRow() * y, static_cast<size_t>(m_width));
        // This copy was for internal use, so it must not count as handed out; otherwise the next
        // take-back would write grey over the surface's colours.
        m_dataHandedOut = false;
        cairo_surface_mark_dirty(grey->surface());
        return grey;
    }
    bool opaque = m_layout == Layout::NoneSkipFirstLittleEndian;
    auto image
        = BitmapImage::create(m_width, m_height, opaque ? BitmapImage::Format::RGB24 : BitmapImage::Format::ARGB32);
    // One block copy is enough because the image has the same cairo format and width, and so the
    // same stride.
    size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(m_surface)) * static_cast<size_t>(m_height);
    std::memcpy(cairo_image_surface_get_data(image->surface()), cairo_image_surface_get_data(m_surface), bytes);
    cairo_surface_mark_dirty(image->surface());
    return image;
}

} // namespace pf
