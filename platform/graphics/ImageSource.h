#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/ImageCodecs.h"

#include <memory>
#include <optional>

namespace pf {

// Images read from a file or from bytes. PNG and JPEG hold one image each.
class ImageSource {
public:
    // Null when the file cannot be read or is neither PNG nor JPEG.
    static std::shared_ptr<ImageSource> create(const URL&);
    static std::shared_ptr<ImageSource> create(const Data&);

    ImageCodecs::Type type() const { return m_type; }
    size_t count() const { return 1; }
    // Decoded on each call; null (and the decoder's error) for corrupt data or an index other than 0.
    std::shared_ptr<BitmapImage> imageAtIndex(size_t index, ErrorRef* error = nullptr) const;

private:
    ImageSource(Data, ImageCodecs::Type);

    Data m_data;
    ImageCodecs::Type m_type;
};

// Images written to a file on finalize(), through pf::fs.
class ImageDestination {
public:
    // Type "public.png" or "public.jpeg"; null for other types, a count other than 1, or a URL that is no file.
    static std::shared_ptr<ImageDestination> create(const URL&, const String& type, size_t count);

    // The quality (0 to 1) applies to JPEG; without one it is 0.9.
    void addImage(std::shared_ptr<const BitmapImage>, std::optional<double> lossyQuality = std::nullopt);
    // Encodes and writes; false when nothing was added, encoding fails or the file cannot be written.
    bool finalize(ErrorRef* error = nullptr);

private:
    ImageDestination(String path, ImageCodecs::Type);

    String m_path;
    ImageCodecs::Type m_type;
    std::shared_ptr<const BitmapImage> m_image;
    double m_quality { 0.9 };
    bool m_finalized { false };
};

} // namespace pf
