#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/ImageCodecs.h"

#include <memory>
#include <optional>

namespace pf {

// How a source is opened. The source never keeps decoded pixels (each decode starts from the bytes), so a request
// not to cache them is always met. The type hint ("public.jpeg") is only a hint: the bytes decide the format.
// Hardware acceleration is a request the stand-in meets in software.
struct ImageSourceOptions {
    bool shouldCache { false };
    String typeIdentifierHint;
    bool useHardwareAcceleration { false };
};

// What a source says of one image without decoding it: pixel size, EXIF orientation (1 to 8) and alpha.
struct ImageSourceProperties {
    int64_t pixelWidth { 0 };
    int64_t pixelHeight { 0 };
    int orientation { 1 };
    bool hasAlpha { false };
};

// How a thumbnail is made. Without a maximum the thumbnail has the image's full size; with one, the longer side of
// the (oriented) result is at most that many pixels, the aspect ratio kept and never scaled up. A JPEG is decoded
// at the smallest of 1/2, 1/4 or 1/8 that still covers the result, so the full-size pixels are not held for a small
// thumbnail. Floating-point pixels are allowed but never needed (every format here is 8-bit).
struct ImageThumbnailOptions {
    std::optional<int64_t> maxPixelSize;
    bool createFromImageAlways { true };
    bool createWithTransform { false }; // applies the orientation
    bool allowFloat { false };
    bool useHardwareAcceleration { false };
};

// Images read from a file or from bytes. PNG and JPEG hold one image each.
class ImageSource {
public:
    // Null when the file cannot be read or is neither PNG nor JPEG.
    static std::shared_ptr<ImageSource> create(const URL&);
    static std::shared_ptr<ImageSource> create(const Data&);
    static std::shared_ptr<ImageSource> create(const URL&, const ImageSourceOptions&);
    static std::shared_ptr<ImageSource> create(const Data&, const ImageSourceOptions&);

    ImageCodecs::Type type() const { return m_type; }
    // "public.png" or "public.jpeg".
    String typeIdentifier() const;
    // 1, or 0 when the header cannot be read.
    size_t count() const { return m_count; }
    const Data& data() const { return m_data; }
    // Decoded on each call; null (and the decoder's error) for corrupt data or an index other than 0.
    std::shared_ptr<BitmapImage> imageAtIndex(size_t index, ErrorRef* error = nullptr) const;
    // From the header alone; null for a corrupt header, a size that may not be decoded or an index other than 0.
    std::optional<ImageSourceProperties> propertiesAtIndex(size_t index, ErrorRef* error = nullptr) const;
    // Null (and an error) when the image cannot be decoded or the index is not 0.
    std::shared_ptr<const BitmapImage> thumbnailAtIndex(
        size_t index, const ImageThumbnailOptions&, ErrorRef* error = nullptr) const;

private:
    ImageSource(Data, ImageCodecs::Type);

    Data m_data;
    ImageCodecs::Type m_type;
    size_t m_count { 0 };
};

// Images written to a file on finalize(), through pf::fs.
class ImageDestination {
public:
    // Type "public.png" or "public.jpeg"; null for other types, a count other than 1, or a URL that is no file.
    static std::shared_ptr<ImageDestination> create(const URL&, const String& type, size_t count);

    // The quality (0 to 1) applies to JPEG; without one it is 0.9.
    void addImage(std::shared_ptr<const BitmapImage>, std::optional<double> lossyQuality = std::nullopt);
    // The source's image as it is stored: a source of the destination's type is written byte for byte, without
    // decoding and encoding again; a source of another type is decoded now and encoded on finalize(). Nothing is
    // added for an index other than 0 or an image that does not decode.
    void addImageFromSource(const ImageSource&, size_t index, std::optional<double> lossyQuality = std::nullopt);
    // Encodes and writes; false when nothing was added, encoding fails or the file cannot be written.
    bool finalize(ErrorRef* error = nullptr);

private:
    ImageDestination(String path, ImageCodecs::Type);

    String m_path;
    ImageCodecs::Type m_type;
    std::shared_ptr<const BitmapImage> m_image;
    Data m_encoded; // a source's bytes, written as they are
    double m_quality { 0.9 };
    bool m_finalized { false };
};

} // namespace pf
