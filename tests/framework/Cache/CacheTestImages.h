// Images and log checks the cache tests share.
#pragma once

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/log/SystemLog.h"

#include <cairo.h>
#include <cstdint>
#include <memory>
#include <string>

namespace cachetests {

// An opaque bitmap of one colour (0xRRGGBB).
inline std::shared_ptr<pf::BitmapImage> solidBitmap(int64_t width, int64_t height, uint32_t rgb)
{
    auto bitmap = pf::BitmapImage::create(width, height, pf::BitmapImage::Format::RGB24);
    uint8_t* pixels = cairo_image_surface_get_data(bitmap->surface());
    int stride = cairo_image_surface_get_stride(bitmap->surface());
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + y * stride)[x] = 0xFF000000u | rgb;
    cairo_surface_mark_dirty(bitmap->surface());
    return bitmap;
}

inline std::shared_ptr<pf::Image> solidImage(int64_t width, int64_t height, double scale = 1, uint32_t rgb = 0x2080C0)
{
    return pf::Image::create(solidBitmap(width, height, rgb), scale);
}

// Whether a framework logger line holding the text went out since the system log's record was last cleared.
inline bool systemLogContains(const std::string& text)
{
    for (const auto& record : pf::SystemLog::sentMessages()) {
        if (record.message["Message"].stringValue().utf8().find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace cachetests
