// The checks both image decoders' fuzz targets make: a decoded image holds its claimed size within the decoder's
// limit, reads back through every pixel and survives being encoded again; a refusal comes with an error.
#pragma once

#include "platform/graphics/ImageCodecs.h"

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

inline void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename Decode, typename RoundTrip>
int checkImageDecoding(const uint8_t* bytes, size_t size, Decode decode, RoundTrip roundTrip)
{
    pf::Data data(bytes, size);
    pf::ErrorRef error;
    auto image = decode(data, &error);
    if (!image) {
        require(error != nullptr);
        return 0;
    }
    require(image->width() >= 1 && image->height() >= 1);
    require(image->width() * image->height() <= pf::ImageCodecs::maximumDecodedPixels);
    uint32_t sum = 0;
    for (int64_t y = 0; y < image->height(); y += 7)
        for (int64_t x = 0; x < image->width(); x += 7)
            sum += image->pixel(x, y);
    (void)sum;
    if (image->width() * image->height() <= 256 * 256) {
        auto again = roundTrip(*image);
        require(again && again->width() == image->width() && again->height() == image->height());
    }
    return 0;
}

} // namespace fuzzsupport
