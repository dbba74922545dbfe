#pragma once

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/GraphicsContext.h"

#include <memory>
#include <vector>

namespace pf {

// A y-up drawing surface of whole pixels, origin at the bottom left, as the platform's bitmap contexts are. Drawing
// happens in premultiplied ARGB; data() hands out the pixels in the layout asked for at creation, converted on read,
// and changes made to that memory are taken back before the next drawing operation or makeImage().
class BitmapContext {
public:
    enum class Layout {
        AlphaFirstLittleEndian, // premultiplied, 32-bit little-endian: bytes B G R A
        AlphaFirstBigEndian, // premultiplied, bytes A R G B
        AlphaLast, // premultiplied, bytes R G B A
        NoneSkipFirstLittleEndian, // opaque: bytes B G R x
        Grey8, // one grey byte, 0.299 R + 0.587 G + 0.114 B over black
    };

    // Null for a size outside 1...32767 pixels per side.
    static std::unique_ptr<BitmapContext> create(int64_t width, int64_t height, Layout);
    ~BitmapContext();

    int64_t width() const { return m_width; }
    int64_t height() const { return m_height; }
    Layout layout() const { return m_layout; }
    size_t bytesPerRow() const;

    GraphicsContext& context() { return *m_context; }

    // The pixels, row 0 at the top, in the context's layout; valid until the next drawing operation.
    uint8_t* data();
    // A snapshot as an image (grey layout: a grey image).
    std::shared_ptr<BitmapImage> makeImage();

private:
    BitmapContext(int64_t width, int64_t height, Layout);
    void takeBackData();

    int64_t m_width;
    int64_t m_height;
    Layout m_layout;
    cairo_surface_t* m_surface;
    std::unique_ptr<GraphicsContext> m_context;
    std::vector<uint8_t> m_data;
    bool m_dataHandedOut { false };
};

} // namespace pf
