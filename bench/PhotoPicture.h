// The benchmarks' photograph-like picture: smooth gradients with a little noise, opaque, the same on every run.
#pragma once

#include "platform/graphics/BitmapImage.h"

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <memory>

namespace benchsupport {

// Fills a square picture pixel by pixel from a left-to-right red ramp, a top-to-bottom green ramp
// and a diagonal blue one that wraps at 256, with noise from a generator whose seed is fixed.
inline std::shared_ptr<pf::BitmapImage> photoPicture(int side)
{
    auto image = pf::BitmapImage::create(side, side, pf::BitmapImage::Format::RGB24);
    auto* pixels = cairo_image_surface_get_data(image->surface());
    int stride = cairo_image_surface_get_stride(image->surface());
    uint32_t seed = 12345;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The masked bits give 0 to 15, so the noise runs from -8 to 7.
            int noise = static_cast<int>((seed >> 24) & 15) - 8;
            auto channel = [noise](int v) { return static_cast<uint32_t>(std::clamp(v + noise, 0, 255)); };
            uint32_t r = channel(x * 255 / side), g = channel(y * 255 / side), b = channel(((x + y) / 8) % 256);
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    // The pixels were written directly, so cairo must be told before it uses the surface again.
    cairo_surface_mark_dirty(image->surface());
    return image;
}

} // namespace benchsupport
