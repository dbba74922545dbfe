// JPEG decoding of arbitrary bytes through the drawing layer.
#include "fuzz/ImageDecodeCheck.h"

namespace ImageCodecs = pf::ImageCodecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    return fuzzsupport::checkImageDecoding(
        bytes, size, [](const pf::Data& data, pf::ErrorRef* error) { return ImageCodecs::decodeJPEG(data, error); },
        [](const auto& image) { return ImageCodecs::decodeJPEG(ImageCodecs::encodeJPEG(image, 0.8)); });
}
