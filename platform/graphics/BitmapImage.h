#pragma once

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>

typedef struct _cairo_surface cairo_surface_t;

namespace pf {

// An immutable bitmap, row 0 at the top. Colour pixels are premultiplied 32-bit ARGB (with or without alpha); a
// grey bitmap holds one grey level per pixel, an alpha-only bitmap one coverage value.
class BitmapImage {
public:
    enum class Format { ARGB32, RGB24, Grey8, Alpha8 };

    // A transparent (or black) bitmap; null for a size outside 1...32767 pixels per side.
    static std::shared_ptr<BitmapImage> create(int64_t width, int64_t height, Format);
    // Takes over a cairo image surface in the matching cairo format (A8 for Grey8 and Alpha8); null for null.
    static std::shared_ptr<BitmapImage> adopt(cairo_surface_t*, Format);
    ~BitmapImage();
    BitmapImage(const BitmapImage&) = delete;
    BitmapImage& operator=(const BitmapImage&) = delete;

    int64_t width() const { return m_width; }
    int64_t height() const { return m_height; }
    Format format() const { return m_format; }
    bool hasAlpha() const { return m_format == Format::ARGB32 || m_format == Format::Alpha8; }
    bool isGrey() const { return m_format == Format::Grey8; }
    // The length of one stored row in bytes (at least the width times the bytes of a pixel).
    size_t bytesPerRow() const;

    // The pixels as stored (do not draw into it).
    cairo_surface_t* surface() const { return m_surface; }
    // A colour surface for drawing: the bitmap itself, or for grey and alpha bitmaps a converted copy made once.
    cairo_surface_t* drawableSurface() const;
    // The coverage a mask made from this bitmap gives: the alpha, or for a grey bitmap its level (white shows).
    // An A8 surface made once.
    cairo_surface_t* maskSurface() const;

    // Premultiplied 0xAARRGGBB of a pixel (grey levels read as opaque grey); 0 outside the bitmap.
    uint32_t pixel(int64_t x, int64_t y) const;

    // The part inside the pixel rectangle (made integral, cut to the bitmap); null when nothing is left.
    std::shared_ptr<BitmapImage> crop(const Rect& pixelRect) const;
    // This bitmap shown through a grey mask, black showing and white hiding (the mask is stretched to this size).
    std::shared_ptr<BitmapImage> withMask(const BitmapImage& mask) const;

private:
    BitmapImage(cairo_surface_t*, Format);

    cairo_surface_t* m_surface { nullptr };
    Format m_format;
    int64_t m_width { 0 };
    int64_t m_height { 0 };
    mutable std::once_flag m_drawableOnce;
    mutable cairo_surface_t* m_drawable { nullptr };
    mutable std::once_flag m_maskOnce;
    mutable cairo_surface_t* m_mask { nullptr };
};

} // namespace pf
