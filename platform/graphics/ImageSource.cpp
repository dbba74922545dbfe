#include "platform/graphics/ImageSource.h"

#include "platform/fs/FileManager.h"

namespace pf {

ImageSource::ImageSource(Data data, ImageCodecs::Type type)
    : m_data(std::move(data))
    , m_type(type)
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
    auto type = ImageCodecs::sniff(data);
    if (type == ImageCodecs::Type::Unknown)
        return nullptr;
    return std::shared_ptr<ImageSource>(new ImageSource(data, type));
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
    if (m_image || !image)
        return; // one image per destination
    m_image = std::move(image);
    if (lossyQuality && std::isfinite(*lossyQuality))
        m_quality = std::fmax(0, std::fmin(1, *lossyQuality));
}

bool ImageDestination::finalize(ErrorRef* error)
{
    if (m_finalized || !m_image)
        return false;
    m_finalized = true;
    Data data = m_type == ImageCodecs::Type::PNG ? ImageCodecs::encodePNG(*m_image, error)
                                                 : ImageCodecs::encodeJPEG(*m_image, m_quality, error);
    if (data.isNull())
        return false;
    return FileManager::defaultManager().writeFile(m_path, data, true, error);
}

} // namespace pf
