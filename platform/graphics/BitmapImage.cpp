/*
 * Wraps a cairo image surface as a shared bitmap and derives other forms from it. create()
 * allocates and passes on to adopt(), which checks the surface before the constructor takes it.
 * drawableSurface() and maskSurface() build their converted forms on first use, each under its own
 * once flag, so concurrent first callers share one result. crop() and withMask() produce new
 * bitmaps and leave this one's pixels alone.
 */
#include "platform/graphics/BitmapImage.h"

#include "platform/graphics/GraphicsLog.h"

#include <cairo.h>
#include <cstring>

namespace pf {

// The function-local static is built on first use, so it does not depend on the order in which
// source files are initialised.
const Log& graphicsLog()
{
    static const Log log("com.vornel.platform", "graphics");
    return log;
}

namespace {

    // Grey8 and Alpha8 both map to A8, so the cairo format cannot tell them apart; only m_format
    // says how the byte is to be read.
    cairo_format_t cairoFormat(BitmapImage::Format format)
    {
        switch (format) {
        case BitmapImage::Format::ARGB32:
            return CAIRO_FORMAT_ARGB32;
        case BitmapImage::Format::RGB24:
            return CAIRO_FORMAT_RGB24;
        case BitmapImage::Format::Grey8:
        case BitmapImage::Format::Alpha8:
            break;
        }
        return CAIRO_FORMAT_A8;
    }

    constexpr int64_t maximumSide = 32767;

} // namespace

// Takes over the caller's reference without adding one. The surface must already have passed the
// checks in adopt().
BitmapImage::BitmapImage(cairo_surface_t* surface, Format format)
    : m_surface(surface)
    , m_format(format)
    , m_width(cairo_image_surface_get_width(surface))
    , m_height(cairo_image_surface_get_height(surface))
{
}

// The derived surfaces may be null, if never asked for, or the same pointer as m_surface; the
// comparisons keep that one reference from being released twice.
BitmapImage::~BitmapImage()
{
    if (m_drawable && m_drawable != m_surface)
        cairo_surface_destroy(m_drawable);
    if (m_mask && m_mask != m_surface)
        cairo_surface_destroy(m_mask);
    cairo_surface_destroy(m_surface);
}

std::shared_ptr<BitmapImage> BitmapImage::create(int64_t width, int64_t height, Format format)
{
    if (width < 1 || height < 1 || width > maximumSide || height > maximumSide)
        return nullptr;
    cairo_surface_t* surface
        = cairo_image_surface_create(cairoFormat(format), static_cast<int>(width), static_cast<int>(height));
    return adopt(surface, format);
}

// Ownership passes in even on failure: a rejected surface is destroyed here, so the caller must
// not release it again.
std::shared_ptr<BitmapImage> BitmapImage::adopt(cairo_surface_t* surface, Format format)
{
    if (!surface)
        return nullptr;
    // Cairo reports a failed allocation through an error surface, not a null pointer, so the
    // status check is what catches it for create().
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_image_surface_get_format(surface) != cairoFormat(format)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return std::shared_ptr<BitmapImage>(new BitmapImage(surface, format));
}

cairo_surface_t* BitmapImage::drawableSurface() const
{
    // The members are mutable because this const method fills them in; call_once also makes later
    // callers wait until the pixels are complete.
    std::call_once(m_drawableOnce, [this] {
        if (m_format == Format::ARGB32 || m_format == Format::RGB24) {
            m_drawable = m_surface;
            return;
        }
        bool grey = m_format == Format::Grey8;
        cairo_surface_t* converted = cairo_image_surface_create(
            grey ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, static_cast<int>(m_width), static_cast<int>(m_height));
        const uint8_t* source = cairo_image_surface_get_data(m_surface);
        int sourceStride = cairo_image_surface_get_stride(m_surface);
        uint8_t* target = cairo_image_surface_get_data(converted);
        int targetStride = cairo_image_surface_get_stride(converted);
        for (int64_t y = 0; y < m_height; ++y) {
            const uint8_t* in = source + y * sourceStride;
            uint32_t* out = reinterpret_cast<uint32_t*>(target + y * targetStride);
            for (int64_t x = 0; x < m_width; ++x) {
                // Level 0x80 becomes 0xFF808080 as grey and 0x80000000 as coverage; black needs no
                // premultiplying.
                uint32_t v = in[x];
                // A grey level is an opaque grey; a coverage value is black at that alpha.
                out[x] = grey ? (0xFF000000u | v << 16 | v << 8 | v) : (v << 24);
            }
        }
        cairo_surface_mark_dirty(converted);
        m_drawable = converted;
    });
    return m_drawable;
}

cairo_surface_t* BitmapImage::maskSurface() const
{
    std::call_once(m_maskOnce, [this] {
        // One-byte bitmaps already have A8 storage, so their level or coverage serves as the mask
        // directly.
        if (m_format == Format::Grey8 || m_format == Format::Alpha8) {
            m_mask = m_surface;
            return;
        }
        cairo_surface_t* mask
            = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(m_width), static_cast<int>(m_height));
        cairo_t* cr = cairo_create(mask);
        cairo_set_source_surface(cr, m_surface, 0, 0);
        // Painting onto an A8 surface keeps only the source's alpha, and the source operator
        // stores it unblended. An RGB24 bitmap counts as opaque, so its mask is full everywhere.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(mask);
        m_mask = mask;
    });
    return m_mask;
}

size_t BitmapImage::bytesPerRow() const
{
    return static_cast<size_t>(cairo_image_surface_get_stride(m_surface));
}

uint32_t BitmapImage::pixel(int64_t x, int64_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const uint8_t* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
    switch (m_format) {
    case Format::ARGB32:
        return reinterpret_cast<const uint32_t*>(row)[x];
    case Format::RGB24:
        // The unused top byte of RGB24 can hold anything, so it is masked off and replaced by full
        // alpha.
        return 0xFF000000u | (reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu);
    case Format::Grey8: {
        uint32_t v = row[x];
        return 0xFF000000u | v << 16 | v << 8 | v;
    }
    case Format::Alpha8:
        // Coverage 0x40 reads as 0x40000000, black at that alpha, the same value drawableSurface()
        // gives.
        return static_cast<uint32_t>(row[x]) << 24;
    }
    return 0;
}

std::shared_ptr<BitmapImage> BitmapImage::crop(const Rect& pixelRect) const
{
    Rect cut
        = pixelRect.integral().intersection(Rect(0, 0, static_cast<double>(m_width), static_cast<double>(m_height)));
    if (cut.isEmpty())
        return nullptr;
    // The size is clamped to what remains after the origin, so the row copies stay inside the
    // source: in a bitmap 100 wide, a cut from 90 asking for 20 gets 10.
    int64_t x0 = clampToInteger(cut.minX(), 0, m_width);
    int64_t y0 = clampToInteger(cut.minY(), 0, m_height);
    int64_t w = clampToInteger(cut.width(), 0, m_width - x0);
    int64_t h = clampToInteger(cut.height(), 0, m_height - y0);
    auto result = create(w, h, m_format);
    if (!result)
        return nullptr;
    int bytesPerPixel = (m_format == Format::ARGB32 || m_format == Format::RGB24) ? 4 : 1;
    const uint8_t* source = cairo_image_surface_get_data(m_surface);
    int sourceStride = cairo_image_surface_get_stride(m_surface);
    uint8_t* target = cairo_image_surface_get_data(result->m_surface);
    int targetStride = cairo_image_surface_get_stride(result->m_surface);
    // Rows are copied one at a time because the strides differ: a grey bitmap 100 wide has rows of
    // 100 bytes, a crop 10 wide has rows padded to 12.
    for (int64_t y = 0; y < h; ++y)
        std::memcpy(
            target + y * targetStride, source + (y0 + y) * sourceStride + x0 * bytesPerPixel, w * bytesPerPixel);
    cairo_surface_mark_dirty(result->m_surface);
    return result;
}

std::shared_ptr<BitmapImage> BitmapImage::withMask(const BitmapImage& mask) const
{
    // The result is ARGB32 whatever this bitmap's format, because masking can make any pixel
    // transparent.
    auto result = create(m_width, m_height, Format::ARGB32);
    if (!result)
        return nullptr;
    // The mask's grey levels, stretched to this size, become coverage with black showing.
    cairo_surface_t* coverage
        = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(m_width), static_cast<int>(m_height));
    uint8_t* data = cairo_image_surface_get_data(coverage);
    int stride = cairo_image_surface_get_stride(coverage);
    for (int64_t y = 0; y < m_height; ++y) {
        // Nearest-neighbour scaling by integer division: with a mask 2 rows high and a bitmap of
        // 4, rows 0 and 1 read mask row 0, rows 2 and 3 read row 1. The index stays below the
        // mask's height because y stays below m_height.
        int64_t my = y * mask.height() / m_height;
        for (int64_t x = 0; x < m_width; ++x) {
            int64_t mx = x * mask.width() / m_width;
            uint32_t p = mask.pixel(mx, my);
            uint32_t grey = (299 * ((p >> 16) & 0xFF) + 587 * ((p >> 8) & 0xFF) + 114 * (p & 0xFF) + 500) / 1000;
            // Inverted because black shows: level 0 gives coverage 255, 128 gives 127 and 255
            // gives 0.
            data[y * stride + x] = static_cast<uint8_t>(255 - grey);
        }
    }
    cairo_surface_mark_dirty(coverage);
    cairo_t* cr = cairo_create(result->m_surface);
    // The drawable form is used so that grey and alpha bitmaps can be masked too. Painted over a
    // transparent result, each premultiplied pixel is simply scaled by its coverage.
    cairo_set_source_surface(cr, drawableSurface(), 0, 0);
    cairo_mask_surface(cr, coverage, 0, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(coverage);
    // The result's memory is read directly later, by pixel() for one, so the drawing must be
    // finished here.
    cairo_surface_flush(result->m_surface);
    return result;
}

} // namespace pf
