/*
 * Stores images as JPEG files, one per key, fed either by image objects or by copying an image
 * file. Both ways first claim the key in m_proccessingKeys under m_processingLock, then do the
 * encoding on the work queue, and finally release the key. While a key is claimed, lookups answer
 * null and further file copies join its list of completions, which is answered on release. Images
 * above the size limit are shrunk on the way in.
 */
#include "framework/Cache/GVImageDiskCache.h"

#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/dispatch/KeepAliveTransaction.h"
#include "platform/foundation/Format.h"
#include "platform/fs/FileManager.h"
#include "platform/ui/Screen.h"

#include <cfloat>
#include <cmath>

#define DISK_CACHE_LOG(...) GVLogger::sharedLogger()->logFile("GVImageDiskCache.cpp", __LINE__, __VA_ARGS__)

namespace {

constexpr const char* addTransactionName = "add image to disk store";
constexpr double jpegQuality = 0.9;

pf::ImageSourceOptions jpegSourceOptions(bool hardwareAcceleration)
{
    pf::ImageSourceOptions options;
    // Decoded pixels are not to be kept by the image source, since this class reads each file for
    // a single use.
    options.shouldCache = false;
    options.typeIdentifierHint = "public.jpeg";
    options.useHardwareAcceleration = hardwareAcceleration;
    return options;
}

pf::ImageThumbnailOptions thumbnailOptions(double maxSize, bool hardwareAcceleration)
{
    pf::ImageThumbnailOptions options;
    options.allowFloat = true;
    // The transform turns the pixels upright, which is why the callers label the result as Up.
    // Building from the full image avoids a small preview embedded in the file. The limit applies
    // to the longer side: 1024.7 becomes 1024, so 4000 by 3000 shrinks to 1024 by 768.
    options.createWithTransform = true;
    options.createFromImageAlways = true;
    // A size below 1 pixel gives nothing to draw; one beyond any image never shrinks it.
    options.maxPixelSize = static_cast<int64_t>(pf::clampToInteger(std::floor(maxSize), 1, INT32_MAX, INT32_MAX));
    options.useHardwareAcceleration = hardwareAcceleration;
    return options;
}

} // namespace

GVImageDiskCache::GVImageDiskCache(const pf::String& basePath, double maxImageSize)
    : GVBaseDiskCache(basePath)
    , m_workQueue(pf::dispatch::Queue::create(pf::format("%@-worker", pf::String("GVImageDiskCache")).utf8()))
    , m_maxImageSize(maxImageSize)
{
}

std::shared_ptr<GVImageDiskCache> GVImageDiskCache::create()
{
    return create(defaultBasePath("GVImageDiskCache"));
}

std::shared_ptr<GVImageDiskCache> GVImageDiskCache::create(const pf::String& basePath)
{
    // No image exceeds DBL_MAX, so such a cache never shrinks anything.
    return create(basePath, DBL_MAX);
}

std::shared_ptr<GVImageDiskCache> GVImageDiskCache::create(const pf::String& basePath, double maxImageSize)
{
    auto cache = std::shared_ptr<GVImageDiskCache>(new GVImageDiskCache(basePath, maxImageSize));
    // Runs after construction, once a shared pointer owns the object; callers receive only
    // initialized caches.
    cache->initialize();
    return cache;
}

GVImageDiskCache::~GVImageDiskCache()
{
    // A file-copy block that finds the cache gone writes nothing; whoever waited on it hears NO here instead of
    // never hearing at all.
    std::map<pf::String, std::vector<Completion>> waiting;
    {
        std::lock_guard guard(m_processingLock);
        // Swapped out so that the completions run without the lock held.
        waiting.swap(m_completionHandlers);
    }
    for (auto& [key, completions] : waiting) {
        for (auto& completion : completions)
            completion(false);
    }
}

pf::String GVImageDiskCache::pathForKey(const pf::String& key)
{
    if (key.isEmpty())
        return pf::String();
    // The extension is added before the base class maps the key, so "photo" is looked up as
    // "photo.jpg". Callers have to check for a null path.
    return GVBaseDiskCache::pathForKey(key.appendingPathExtension("jpg"));
}

// True means only that a smaller copy is being made in the background. False covers a refused
// image as well as a normal write that has been queued, so it is no sign of failure.
bool GVImageDiskCache::addImage(const std::shared_ptr<pf::Image>& image, const pf::String& key)
{
    // The block below holds this transaction too, so it lasts until the write is over.
    auto transaction = pf::KeepAliveTransaction::create(addTransactionName);
    if (!image || key.isEmpty())
        return false;
    pf::Size size = image->size();
    bool downscale = size.width > m_maxImageSize || size.height > m_maxImageSize;
    // An oversized "photo" is first written whole as "photo-raw", then shrunk from that file and
    // added again as "photo".
    pf::String keyToWrite = downscale ? key + "-raw" : key;
    if (pathForKey(keyToWrite).isNull())
        return false; // a key no file can be named after
    {
        // The check and the claim share one lock, or two threads could both start writing the same
        // path. The helpers called here lock the same mutex again, so it has to be re-entrant.
        std::lock_guard guard(m_processingLock);
        if (_isProcessingKey(keyToWrite) || hasItemForKey(keyToWrite)) {
            DISK_CACHE_LOG("Skipping adding image for key %@, since it already exists", keyToWrite);
            return false;
        }
        _startProcessingKey(keyToWrite);
    }
    if (downscale) {
        DISK_CACHE_LOG("Image for key %@ is larger than max size so downscaling asynchronously ({%f,%f} > max size of "
                       "%f)",
            keyToWrite, size.width, size.height, m_maxImageSize);
    }
    auto self = std::static_pointer_cast<GVImageDiskCache>(shared_from_this());
    // Holds the cache strongly, unlike the file copy below: an image handed over as an object is
    // still written when its last outside owner lets the cache go.
    m_workQueue->async([self, key, keyToWrite, image, transaction, downscale] {
        pf::String path = self->pathForKey(keyToWrite);
        auto destination = pf::ImageDestination::create(pf::URL::fileURL(path), "public.jpeg", 1);
        if (destination && image->bitmap()) {
            destination->addImage(image->bitmap(), jpegQuality);
            destination->finalize(); // a failed write of this path is not reported
        }
        if (downscale) {
            // Reads the file by its path; imageForKey would answer null, because the raw key is
            // still claimed.
            auto copy = self->_resizeImageForKey(keyToWrite, self->m_maxImageSize);
            // This second add does not shrink again. With a limit of 1024 the copy has at most
            // 1024 pixels a side, and 512 points at a screen scale of 2, so it is written directly
            // under the real key.
            if (copy)
                self->addImage(copy, key);
            self->removeItemForKey(keyToWrite);
        }
        // Comes last, after the raw file is removed, so no other add can claim the raw key while
        // its file is in use.
        self->_finishProcessingKey(keyToWrite);
    });
    return downscale;
}

void GVImageDiskCache::addImage(
    const pf::URL& fileURL, const pf::String& key, bool enforceSquare, Completion completion)
{
    if (fileURL.isNull() || key.isEmpty() || pathForKey(key).isNull()) {
        if (completion)
            completion(false);
        return;
    }
    {
        std::lock_guard guard(m_processingLock);
        // The completion is passed by value, so the caller's copy is still usable below when the
        // key turns out to be free.
        if (_isProcessingKey(key, completion))
            return; // told when the running write ends
        // A file already under the key counts as success, and the source is not read.
        if (hasItemForKey(key)) {
            if (completion)
                completion(true);
            return;
        }
        _startProcessingKey(key, completion);
    }
    std::weak_ptr<GVImageDiskCache> weakSelf = std::static_pointer_cast<GVImageDiskCache>(shared_from_this());
    m_workQueue->async([weakSelf, fileURL, key, enforceSquare] {
        // The copy is dropped when the cache is gone by now; the destructor has then answered the
        // waiting completions.
        auto self = weakSelf.lock();
        if (!self)
            return;
        bool success = self->copyImageFrom(
            fileURL, pf::URL::fileURL(self->pathForKey(key)), enforceSquare, self->m_maxImageSize);
        self->_finishProcessingKey(key, success);
    });
}

bool GVImageDiskCache::copyImageFrom(
    const pf::URL& sourceURL, const pf::URL& destinationURL, bool enforceSquare, double maxSize)
{
    auto transaction = pf::KeepAliveTransaction::create(addTransactionName);
    bool hardware = isRel0800OrLater();
    auto source = pf::ImageSource::create(sourceURL, jpegSourceOptions(false));
    if (!source) {
        DISK_CACHE_LOG("Could not create image source using fileUrl: %@", sourceURL.path());
        return false;
    }
    if (source->count() == 0) {
        DISK_CACHE_LOG("Image source has no images, fileUrl: %@", sourceURL.path());
        return false;
    }
    auto destination = pf::ImageDestination::create(destinationURL, "public.jpeg", 1);
    if (!destination) {
        DISK_CACHE_LOG("Could not create image destination with url: %@", destinationURL.path());
        return false;
    }
    // Shrinking comes before squaring, so the square is cut from the small bitmap and not from the
    // full picture.
    if (needsResizing(*source, maxSize)) {
        auto thumbnail = source->thumbnailAtIndex(0, thumbnailOptions(maxSize, hardware));
        if (thumbnail && enforceSquare) {
            // Only the bitmap is used afterwards, so the screen's scale does not reach the file.
            auto image = pf::Image::create(thumbnail, pf::Screen::mainScreen()->scale(), pf::ImageOrientation::Up);
            auto square = Image_GVAdditions::squareImage(image);
            if (square && square->bitmap())
                destination->addImage(square->bitmap(), jpegQuality);
        } else if (thumbnail) {
            destination->addImage(thumbnail, jpegQuality);
        }
    } else if (enforceSquare) {
        auto image = pf::Image::contentsOfFile(sourceURL.path());
        auto square = image ? Image_GVAdditions::squareImage(image) : nullptr;
        if (square && square->bitmap())
            destination->addImage(square->bitmap(), jpegQuality);
    } else {
        // Neither shrunk nor squared: the picture goes from source to destination without an image
        // object in between.
        destination->addImageFromSource(*source, 0, jpegQuality);
    }
    // The branches above report no failure of their own, for instance when no thumbnail could be
    // made; the answer of finalize is the result for all of them.
    bool written = destination->finalize();
    if (!written)
        DISK_CACHE_LOG("Failed to write image data the destination: %@", destinationURL.path());
    return written;
}

bool GVImageDiskCache::needsResizing(const pf::ImageSource& source, double maxSize)
{
    auto properties = source.propertiesAtIndex(0);
    // With unknown dimensions the image is treated as small enough. One side over the limit is
    // enough to resize, and a side equal to it is not over.
    if (!properties)
        return false;
    return maxSize < static_cast<double>(properties->pixelWidth)
        || maxSize < static_cast<double>(properties->pixelHeight);
}

std::shared_ptr<pf::Image> GVImageDiskCache::imageForKey(const pf::String& key)
{
    if (key.isNull())
        return nullptr;
    if (_isProcessingKey(key))
        return nullptr; // a half-written file is never read
    pf::String path = pathForKey(key);
    if (path.isEmpty() || !pf::FileManager::defaultManager().fileExists(path))
        return nullptr;
    auto source = pf::ImageSource::create(pf::URL::fileURL(path), jpegSourceOptions(isRel0800OrLater()));
    if (!source)
        return nullptr;
    auto bitmap = source->imageAtIndex(0);
    if (!bitmap)
        return nullptr;
    // With scale 1, the size in points equals the size in pixels: a file of 1024 by 768 gives an
    // image of that size on any screen.
    return pf::Image::create(std::move(bitmap), 1, pf::ImageOrientation::Up);
}

std::shared_ptr<pf::Image> GVImageDiskCache::_resizeImageForKey(const pf::String& key, double size)
{
    // Written as a negation so that NaN is refused along with sizes below 1.
    if (!(size >= 1) || key.isEmpty())
        return nullptr;
    pf::String path = pathForKey(key);
    if (path.isEmpty() || !pf::FileManager::defaultManager().fileExists(path))
        return nullptr;
    auto source = pf::ImageSource::create(pf::URL::fileURL(path), jpegSourceOptions(false));
    if (!source)
        return nullptr;
    auto thumbnail = source->thumbnailAtIndex(0, thumbnailOptions(size, isRel0800OrLater()));
    if (!thumbnail)
        return nullptr;
    return pf::Image::create(std::move(thumbnail), pf::Screen::mainScreen()->scale(), pf::ImageOrientation::Up);
}

bool GVImageDiskCache::_isProcessingKey(const pf::String& key)
{
    std::lock_guard guard(m_processingLock);
    return m_proccessingKeys.count(key) != 0;
}

void GVImageDiskCache::_startProcessingKey(const pf::String& key)
{
    std::lock_guard guard(m_processingLock);
    m_proccessingKeys.insert(key);
}

void GVImageDiskCache::_finishProcessingKey(const pf::String& key)
{
    std::lock_guard guard(m_processingLock);
    m_proccessingKeys.erase(key);
    // A file-copy add may have joined a write of this path; it hears whether a file now stands under the key.
    if (m_completionHandlers.count(key))
        runCompletions(key, hasItemForKey(key));
}

void GVImageDiskCache::_startProcessingKey(const pf::String& key, Completion completion)
{
    // The claim and its first completion are entered under one lock, so the key cannot be released
    // between them.
    std::lock_guard guard(m_processingLock);
    m_proccessingKeys.insert(key);
    if (completion)
        m_completionHandlers[key].push_back(std::move(completion));
}

bool GVImageDiskCache::_isProcessingKey(const pf::String& key, Completion completion)
{
    // The test and the joining are one step under the lock; otherwise the write could end in
    // between and leave the completion unanswered. When the key is free, the completion passed in
    // is dropped and the caller has to register it.
    std::lock_guard guard(m_processingLock);
    if (!m_proccessingKeys.count(key))
        return false;
    if (completion) {
        auto list = m_completionHandlers.find(key);
        if (list == m_completionHandlers.end()) {
            // The running write came from an image object and nobody waits on it yet: start the list, so that this
            // completion is answered when that write ends.
            DISK_CACHE_LOG("no handlers for key: %@", key);
            list = m_completionHandlers.emplace(key, std::vector<Completion>()).first;
        }
        list->second.push_back(std::move(completion));
    }
    return true;
}

void GVImageDiskCache::_finishProcessingKey(const pf::String& key, bool success)
{
    std::lock_guard guard(m_processingLock);
    // Released before the completions run, so one of them can already read the new image through
    // imageForKey.
    m_proccessingKeys.erase(key);
    runCompletions(key, success);
}

void GVImageDiskCache::runCompletions(const pf::String& key, bool success)
{
    // The callers hold m_processingLock, and it stays held while the completions run. A completion
    // may call back into the cache on this thread because the lock is re-entrant; other threads
    // wait until the whole list is done.
    auto list = m_completionHandlers.find(key);
    if (list == m_completionHandlers.end())
        return;
    // Taken out before they run, so a completion that adds the key again starts a list of its own.
    std::vector<Completion> completions = std::move(list->second);
    m_completionHandlers.erase(list);
    for (auto& completion : completions)
        completion(success);
}
