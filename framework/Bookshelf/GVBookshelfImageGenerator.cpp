/*
 * Keeps up to four shelf image sets, one for each mix of orientation and normal or alternate size,
 * and answers image requests from them. The settings come first, then createWithSize fills a slot,
 * then the getters read it; an empty slot gives no image, and the alternate getters then turn to
 * the normal set. A memory warning empties the sets but leaves them in their slots. The default
 * configuration is shared by all generators behind a lock, and writeCgImageRef stands apart, using
 * no generator state.
 */
#include "framework/Bookshelf/GVBookshelfImageGenerator.h"

#include "framework/Utilities/Application+GVCompatibility.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/foundation/URL.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/ui/Application.h"

#include <mutex>

namespace {

// Guards the shared pointer only, not the fields of the configuration it points to.
std::mutex defaultConfigurationLock;
// Returns a reference so that the setter can assign through it; callers hold the lock while they
// use it.
std::shared_ptr<GVBookshelfImageConfiguration>& sharedDefaultConfiguration()
{
    static std::shared_ptr<GVBookshelfImageConfiguration> configuration;
    return configuration;
}

GVBookshelfImageGenerator::ImageArray imageArrayOf(const std::shared_ptr<GVTopShelf>& set)
{
    return set ? set->imageArray() : std::nullopt;
}

GVBookshelfImageGenerator::ImageRef imageOf(const std::shared_ptr<GVTopShelf>& set)
{
    return set ? set->image() : nullptr;
}

} // namespace

GVBookshelfImageGenerator::GVBookshelfImageGenerator()
    : m_outputDirectory(Application_GVCompatibility::applicationCacheDirectory())
{
    // The callback holds a bare this, so the destructor has to remove the observer before the
    // object is gone.
    m_memoryWarningObserver
        = pf::NotificationCenter::defaultCenter()->addObserver(pf::ApplicationDidReceiveMemoryWarningNotification,
            nullptr, nullptr, [this](const pf::Notification& notification) { memoryWarning(notification); });
}

GVBookshelfImageGenerator::~GVBookshelfImageGenerator()
{
    _releaseImages();
    pf::NotificationCenter::defaultCenter()->removeObserver(m_memoryWarningObserver);
}

std::shared_ptr<GVBookshelfImageConfiguration> GVBookshelfImageGenerator::defaultConfiguration()
{
    std::lock_guard guard(defaultConfigurationLock);
    return sharedDefaultConfiguration();
}

void GVBookshelfImageGenerator::setDefaultConfiguration(std::shared_ptr<GVBookshelfImageConfiguration> configuration)
{
    std::lock_guard guard(defaultConfigurationLock);
    sharedDefaultConfiguration() = std::move(configuration);
}

// The result is a reference to the member itself, which lets createWithSize fill the slot by
// assigning to it.
std::shared_ptr<GVTopShelf>& GVBookshelfImageGenerator::slot(bool isPortrait, bool alternate)
{
    if (isPortrait)
        return alternate ? m_alternatePortraitTopShelf : m_portraitTopShelf;
    return alternate ? m_alternateLandscapeTopShelf : m_landscapeTopShelf;
}

void GVBookshelfImageGenerator::createWithSize(pf::Size size, bool isPad, bool isPortrait, double scale, bool alternate)
{
    std::shared_ptr<GVTopShelf>& set = slot(isPortrait, alternate);
    // A filled slot is kept even when the new call brings another size or scale.
    if (set)
        return;
    // The generator's own configuration goes before the shared default. When both are missing the
    // slot stays empty, so a later call can still fill it.
    auto configuration = m_configuration ? m_configuration : defaultConfiguration();
    if (!configuration) {
        GVLogCategoryDefault.error("No shelf image configuration is set; the shelf images are not made");
        return;
    }
    // A negative count becomes 0 before the cast; -1 would otherwise turn into the largest 64-bit
    // value.
    uint64_t count = m_numberOfShelves > 0 ? static_cast<uint64_t>(m_numberOfShelves) : 0;
    set = std::make_shared<GVTopShelf>(size, scale, m_shelfHeight, count, isPad, isPortrait, alternate,
        m_useSynchronousWrites, m_outputDirectory, configuration);
    // The returned image is dropped: the call is made for the loading or rendering it sets off.
    if (m_useSynchronousWrites)
        set->image();
}

GVBookshelfImageGenerator::ImageArray GVBookshelfImageGenerator::portraitImageArray()
{
    return imageArrayOf(m_portraitTopShelf);
}

GVBookshelfImageGenerator::ImageArray GVBookshelfImageGenerator::landscapeImageArray()
{
    return imageArrayOf(m_landscapeTopShelf);
}

// Falls back only when the alternate set has no array at all; an empty array counts as an answer
// and is returned.
GVBookshelfImageGenerator::ImageArray GVBookshelfImageGenerator::alternatePortraitImageArray()
{
    auto images = imageArrayOf(m_alternatePortraitTopShelf);
    return images ? images : portraitImageArray();
}

GVBookshelfImageGenerator::ImageArray GVBookshelfImageGenerator::alternateLandscapeImageArray()
{
    auto images = imageArrayOf(m_alternateLandscapeTopShelf);
    return images ? images : landscapeImageArray();
}

GVBookshelfImageGenerator::ImageRef GVBookshelfImageGenerator::portraitTopShelfImage()
{
    return imageOf(m_portraitTopShelf);
}

GVBookshelfImageGenerator::ImageRef GVBookshelfImageGenerator::landscapeTopShelfImage()
{
    return imageOf(m_landscapeTopShelf);
}

// Decided apart from the image array, so one layout may combine a normal top image with alternate
// shelf images, or the reverse.
GVBookshelfImageGenerator::ImageRef GVBookshelfImageGenerator::alternatePortraitTopShelfImage()
{
    auto image = imageOf(m_alternatePortraitTopShelf);
    return image ? image : portraitTopShelfImage();
}

GVBookshelfImageGenerator::ImageRef GVBookshelfImageGenerator::alternateLandscapeTopShelfImage()
{
    auto image = imageOf(m_alternateLandscapeTopShelf);
    return image ? image : landscapeTopShelfImage();
}

void GVBookshelfImageGenerator::memoryWarning(const pf::Notification&)
{
    // The write queue is shared by all sets, so a write for another generator also holds back the
    // release. A skipped release is not made up for later; the images then stay until the next
    // warning or the destructor.
    if (GVTopShelf::writeQueue()->operationCount() == 0)
        _releaseImages();
}

// The sets remain in their slots, so createWithSize still treats those slots as filled afterwards.
void GVBookshelfImageGenerator::_releaseImages()
{
    for (auto* set :
        { &m_portraitTopShelf, &m_alternatePortraitTopShelf, &m_landscapeTopShelf, &m_alternateLandscapeTopShelf }) {
        if (*set)
            (*set)->releaseImages();
    }
}

bool GVBookshelfImageGenerator::writeCgImageRef(
    const std::shared_ptr<const pf::BitmapImage>& image, const pf::String& path, const pf::String& type)
{
    if (!image)
        return false;
    pf::FileManager files;
    // The item itself, not what a link points to: a dangling link must be replaced too, not written through.
    auto existing = files.attributesOfItem(path);
    if (existing && !existing->isDirectory())
        files.removeItem(path);
    // Looks again because the result of the removal is not checked: a link that is still there
    // ends the write, as writing would go through to its target.
    existing = files.attributesOfItem(path);
    if (existing && existing->type == pf::FileType::SymbolicLink)
        return false;
    pf::URL url = pf::URL::fileURL(path);
    if (isRel0400OrLater()) {
        auto destination = pf::ImageDestination::create(url, type, 1);
        if (!destination)
            return false;
        // The float 0.8f widened to double is about 0.800000012, not the double 0.8.
        destination->addImage(image, static_cast<double>(0.8f));
        return destination->finalize();
    }
    auto wrapped = pf::Image::create(image);
    // Any type other than "public.jpeg" is encoded as PNG on this path; the quality applies to
    // JPEG alone.
    pf::Data data = type == pf::String("public.jpeg") ? wrapped->jpegData(0.7) : wrapped->pngData();
    if (data.isNull())
        return false;
    return files.writeFile(url.path(), data, true);
}
