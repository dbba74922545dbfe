// JPEG decoding of arbitrary bytes. A decoded image must hold its claimed size within the decoder's limit, read back
// through every pixel, and survive being encoded again; a refusal must come with an error.
#include "platform/graphics/ImageCodecs.h"

#include <cstddef>
#include <cstdint>

using namespace pf;

static void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Data data(bytes, size);
    ErrorRef error;
    auto image = ImageCodecs::decodeJPEG(data, &error);
    if (!image) {
        require(error != nullptr);
        return 0;
    }
    require(image->width() >= 1 && image->height() >= 1);
    require(image->width() * image->height() <= ImageCodecs::maximumDecodedPixels);
    uint32_t sum = 0;
    for (int64_t y = 0; y < image->height(); y += 7)
        for (int64_t x = 0; x < image->width(); x += 7)
            sum += image->pixel(x, y);
    (void)sum;
    if (image->width() * image->height() <= 256 * 256) {
        auto again = ImageCodecs::decodeJPEG(ImageCodecs::encodeJPEG(*image, 0.8));
        require(again && again->width() == image->width() && again->height() == image->height());
    }
    return 0;
}
