// One persistent cache row as a file on disk could hold it: the figures a row claims (width, height, bits per
// component, bytes per pixel, bytes per row), its type and its blob. Whatever the figures say, decoding reads only
// the blob's bytes, and a decoded raw image really is the row's width and height.
//
// Input: type selector (1 byte: 0 raw 1555, 1 PNG, 2 JPEG, other: an unknown type), width and height (16-bit
// little-endian, signed), bits per component and bytes per pixel (1 byte each), bytes per row (32-bit little-endian,
// signed), then the blob.
#include "framework/Cache/GVPersistentCache.h"

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

int64_t readSigned(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t index = 0; index < count; ++index)
        value |= static_cast<uint64_t>(bytes[index]) << (8 * index);
    if (count < 8 && (value & (uint64_t { 1 } << (8 * count - 1))))
        value |= ~uint64_t { 0 } << (8 * count);
    return static_cast<int64_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t header = 11;
    if (size < header)
        return 0;
    static const pf::String types[] = { "image/argb1555", "image/png", "image/jpeg", "application/octet-stream" };
    const pf::String& type = types[data[0] < 3 ? data[0] : 3];
    int64_t width = readSigned(data + 1, 2);
    int64_t height = readSigned(data + 3, 2);
    int64_t bitsPerComponent = data[5];
    int64_t bytesPerPixel = data[6];
    int64_t bytesPerRow = readSigned(data + 7, 4);
    pf::Data blob(data + header, size - header);

    auto image
        = GVPersistentCache::imageFromRow(width, height, bitsPerComponent, bytesPerPixel, bytesPerRow, type, blob);
    if (!image)
        return 0;
    require(image->width() >= 1 && image->height() >= 1);
    if (data[0] == 0) {
        require(image->width() == width && image->height() == height);
        require(bitsPerComponent == 5 && bytesPerPixel == 2 && bytesPerRow >= 2 * width);
        require(static_cast<uint64_t>(height) * static_cast<uint64_t>(bytesPerRow) <= blob.size());
        // Every raw pixel is opaque.
        for (int64_t y = 0; y < image->height(); y += 3)
            for (int64_t x = 0; x < image->width(); x += 3)
                require((image->pixel(x, y) >> 24) == 0xFF);
    }
    return 0;
}
