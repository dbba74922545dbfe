#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/BitmapImage.h"

#include <memory>
#include <optional>

namespace pf {

// PNG and JPEG reading and writing. Decoders check the size a header claims before they allocate anything and
// refuse images of more than maximumDecodedPixels pixels (or more than 32767 on a side) with an error, so a few
// bytes claiming a gigapixel cost nothing. Truncated or corrupt data answers null and an error; nothing here
// throws or aborts.
namespace ImageCodecs {

    inline constexpr int64_t maximumDecodedPixels = 64ll * 1024 * 1024;
    inline constexpr int64_t maximumSide = 32767;
    // Whether an image of that many pixels may be decoded or drawn: 1 to maximumSide on each side and no more than
    // maximumDecodedPixels in all. Image contexts are held to the same bound as decoded images.
    bool pixelSizeAllowed(int64_t width, int64_t height);
    const String& errorDomain(); // "ImageCodecErrorDomain"
    enum ErrorCode : int64_t { UnknownFormat = 1, Corrupt = 2, TooLarge = 3, Unsupported = 4, EncodingFailed = 5 };

    enum class Type { Unknown, PNG, JPEG };
    Type sniff(const Data&);
    // "public.png", "public.jpeg"; Unknown for other texts.
    Type typeFromIdentifier(const String&);

    std::shared_ptr<BitmapImage> decode(const Data&, ErrorRef* error = nullptr);
    // Opaque PNGs decode as RGB24, grey ones without alpha as Grey8, the rest as premultiplied ARGB32.
    std::shared_ptr<BitmapImage> decodePNG(const Data&, ErrorRef* error = nullptr);
    // Grey JPEGs decode as Grey8, the rest as RGB24.
    std::shared_ptr<BitmapImage> decodeJPEG(const Data&, ErrorRef* error = nullptr);

    // What a header says, read without decoding pixels. The orientation is the EXIF value 1 to 8 (1, upright, when
    // the file carries none or an unknown one); only JPEG files carry one here.
    struct Header {
        Type type { Type::Unknown };
        int64_t width { 0 };
        int64_t height { 0 };
        int orientation { 1 };
        bool hasAlpha { false };
    };
    // Null (and an error) for data that is neither format, a corrupt header or a size that may not be decoded.
    std::optional<Header> readHeader(const Data&, ErrorRef* error = nullptr);

    // A JPEG decoded at 1/1, 1/2, 1/4 or 1/8 of its size in the decoder itself (each side rounded up), which is far
    // cheaper than decoding in full and scaling down. Other denominators count as the next smaller of these.
    std::shared_ptr<BitmapImage> decodeJPEG(const Data&, unsigned scaleDenominator, ErrorRef* error = nullptr);

    // The bitmap turned upright for an EXIF orientation (2 to 8 mirror and/or rotate, the left and right ones swap
    // width and height); orientation 1 or an unknown value answers the bitmap itself.
    std::shared_ptr<const BitmapImage> applyOrientation(std::shared_ptr<const BitmapImage>, int orientation);

    Data encodePNG(const BitmapImage&, ErrorRef* error = nullptr);
    // Quality from 0 to 1 (clamped); alpha is dropped over black.
    Data encodeJPEG(const BitmapImage&, double quality, ErrorRef* error = nullptr);

} // namespace ImageCodecs

} // namespace pf
