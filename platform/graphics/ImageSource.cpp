/*
 * Reads PNG and JPEG bytes into properties, full images or thumbnails, and writes a single image
 * back to a file. A source keeps the encoded bytes and returns to them for each request, so
 * properties cost one header read and images are decoded anew. A destination works the other way:
 * it takes one image, as pixels or as ready encoded bytes, and touches the file system only in
 * finalize(). The overloads taking a URL load the whole file and end in the one taking bytes.
 */
#include "platform/graphics/ImageSource.h"

#include "platform/fs/FileManager.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace pf {

// The count is read from m_data because the parameter has already been moved from; this needs
// m_data declared before m_count.
ImageSource::ImageSource(Data data, ImageCodecs::Type type)
    : m_data(std::move(data))
    , m_type(type)
    , m_count(ImageCodecs::readHeader(m_data) ? 1 : 0)
{
}

std::shared_ptr<ImageSource> ImageSource::create(const URL& url)
{
    if (!url.isFileURL())
        return nullptr;
    return create(FileManager::defaultManager().contentsOfFile(url.path()));
}

std::shared_ptr<ImageSource> ImageSource::create(const Data& data)
{
    if (data.isNull())
        return nullptr;
    // A recognised format does not promise a readable header: such a source is still created, with
    // a count of 0.
    auto type = ImageCodecs::sniff(data);
    if (type == ImageCodecs::Type::Unknown)
        return nullptr;
    return std::shared_ptr<ImageSource>(new ImageSource(data, type));
}

std::shared_ptr<ImageSource> ImageSource::create(const URL& url, const ImageSourceOptions& options)
{
    if (!url.isFileURL())
        return nullptr;
    return create(FileManager::defaultManager().contentsOfFile(url.path()), options);
}

std::shared_ptr<ImageSource> ImageSource::create(const Data& data, const ImageSourceOptions& options)
{
    (void)options; // nothing here caches or needs a hint
    return create(data);
}

String ImageSource::typeIdentifier() const
{
    return m_type == ImageCodecs::Type::PNG ? String("public.png") : String("public.jpeg");
}

std::optional<ImageSourceProperties> ImageSource::propertiesAtIndex(size_t index, ErrorRef* error) const
{
    if (index != 0)
        return std::nullopt;
    auto header = ImageCodecs::readHeader(m_data, error);
    if (!header)
        return std::nullopt;
    return ImageSourceProperties { header->width, header->height, header->orientation, header->hasAlpha };
}

namespace {

    // The bitmap drawn at the given pixel size with cairo's best filter (a proper reduction, not point sampling).
    std::shared_ptr<const BitmapImage> scaledBitmap(
        const std::shared_ptr<const BitmapImage>& bitmap, int64_t width, int64_t height)
    {
        if (bitmap->width() == width && bitmap->height() == height)
            return bitmap;
        // Alpha is kept only for an ARGB32 bitmap; any other format becomes opaque RGB24.
        auto format = bitmap->format() == BitmapImage::Format::ARGB32 ? BitmapImage::Format::ARGB32
                                                                      : BitmapImage::Format::RGB24;
        auto result = BitmapImage::create(width, height, format);
        if (!result)
            return nullptr;
        cairo_t* cr = cairo_create(result->surface());
        // The scale has to be set before the source, because cairo ties a source to the user space
        // in force when it is set.
        cairo_scale(cr, static_cast<double>(width) / static_cast<double>(bitmap->width()),
            static_cast<double>(height) / static_cast<double>(bitmap->height()));
        cairo_set_source_surface(cr, bitmap->drawableSurface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // Padding repeats the edge pixels, so the filter does not mix transparency into the
        // borders.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(result->surface());
        return result;
    }

} // namespace

// Works in the stored axes throughout: target size from the header, reduced decode, exact scaling,
// then orientation. A quarter turn swaps the sides but not the longer length, so the maximum holds
// for the turned result too.
std::shared_ptr<const BitmapImage> ImageSource::thumbnailAtIndex(
    size_t index, const ImageThumbnailOptions& options, ErrorRef* error) const
{
    if (index != 0)
        return nullptr;
    auto header = ImageCodecs::readHeader(m_data, error);
    if (!header)
        return nullptr;
    int orientation = options.createWithTransform ? header->orientation : 1;
    int64_t width = header->width, height = header->height;
    int64_t longer = std::max(width, height);
    int64_t targetWidth = width, targetHeight = height;
    // A maximum below 1, or not below the longer side, is ignored. With 4000 x 3000 and a maximum
    // of 500 the ratio is 0.125 and the target 500 x 375. The lower clamp keeps a thin image
    // alive: 4000 x 2 at a maximum of 100 rounds to a height of 0, which becomes 1.
    if (options.maxPixelSize && *options.maxPixelSize >= 1 && *options.maxPixelSize < longer) {
        double ratio = static_cast<double>(*options.maxPixelSize) / static_cast<double>(longer);
        targetWidth = std::clamp<int64_t>(std::llround(static_cast<double>(width) * ratio), 1, *options.maxPixelSize);
        targetHeight = std::clamp<int64_t>(std::llround(static_cast<double>(height) * ratio), 1, *options.maxPixelSize);
    }
    std::shared_ptr<const BitmapImage> bitmap;
    if (m_type == ImageCodecs::Type::JPEG) {
        unsigned denominator = 1;
        // Doubles the denominator while the next reduction, rounded up, still covers the target on
        // both sides. 4000 x 3000 for 500 x 375 reaches 8; for 600 x 450 it stops at 4, since an
        // eighth would be only 500 wide and would have to be enlarged.
        while (denominator < 8 && (width + denominator * 2 - 1) / (denominator * 2) >= targetWidth
            && (height + denominator * 2 - 1) / (denominator * 2) >= targetHeight)
            denominator *= 2;
        bitmap = ImageCodecs::decodeJPEG(m_data, denominator, error);
    } else {
        bitmap = ImageCodecs::decode(m_data, error);
    }
    if (!bitmap)
        return nullptr;
    bitmap = scaledBitmap(bitmap, targetWidth, targetHeight);
    if (!bitmap)
        return nullptr;
    // Turning comes last because the target width and height belong to the unturned image;
    // orientation 1 means no turn.
    return ImageCodecs::applyOrientation(std::move(bitmap), orientation);
}

std::shared_ptr<BitmapImage> ImageSource::imageAtIndex(size_t index, ErrorRef* error) const
{
    if (index != 0)
        return nullptr;
    return ImageCodecs::decode(m_data, error);
}

ImageDestination::ImageDestination(String path, ImageCodecs::Type type)
    : m_path(std::move(path))
    , m_type(type)
{
}

std::shared_ptr<ImageDestination> ImageDestination::create(const URL& url, const String& type, size_t count)
{
    auto codec = ImageCodecs::typeFromIdentifier(type);
    if (codec == ImageCodecs::Type::Unknown || count != 1 || !url.isFileURL())
        return nullptr;
    return std::shared_ptr<ImageDestination>(new ImageDestination(url.path(), codec));
}

void ImageDestination::addImage(std::shared_ptr<const BitmapImage> image, std::optional<double> lossyQuality)
{
    // The first image accepted wins, and a null image does not use up the place.
    if (m_image || !m_encoded.isNull() || !image)
        return; // one image per destination
    m_image = std::move(image);
    // A quality that is not finite leaves the default in force; others are clamped, so 1.4 becomes
    // 1.
    if (lossyQuality && std::isfinite(*lossyQuality))
        m_quality = std::fmax(0, std::fmin(1, *lossyQuality));
}

void ImageDestination::addImageFromSource(const ImageSource& source, size_t index, std::optional<double> lossyQuality)
{
    if (m_image || !m_encoded.isNull() || index != 0)
        return; // one image per destination
    if (source.type() == m_type) {
        // The quality plays no part on this path, as nothing is encoded again. An unreadable
        // header leaves the destination empty, so a later add can still fill it.
        if (!ImageCodecs::readHeader(source.data()))
            return;
        m_encoded = source.data();
        return;
    }
    addImage(source.imageAtIndex(index), lossyQuality);
}

bool ImageDestination::finalize(ErrorRef* error)
{
    if (m_finalized || (!m_image && m_encoded.isNull()))
        return false;
    // Set before encoding and writing, so a failed attempt also uses up the destination. An empty
    // destination returns earlier and can still be filled and finalized.
    m_finalized = true;
    if (!m_encoded.isNull())
        return FileManager::defaultManager().writeFile(m_path, m_encoded, true, error);
    Data data = m_type == ImageCodecs::Type::PNG ? ImageCodecs::encodePNG(*m_image, error)
                                                 : ImageCodecs::encodeJPEG(*m_image, m_quality, error);
    if (data.isNull())
        return false;
    return FileManager::defaultManager().writeFile(m_path, data, true, error);
}

} // namespace pf
