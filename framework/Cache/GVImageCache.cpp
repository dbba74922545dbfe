/*
 * Keeps images under string keys in memory and in a file, makes size variants on demand and
 * downloads what is absent. The setImage overloads narrow down to the one with properties, and the
 * image lookups to _fetchImageForKey, so the rules for both tiers sit in these two. File access
 * goes through a short-lived PersistentTier; writes and deletes run on the serial background
 * queue, while lookups run on the calling thread or the queue given. Queued blocks hold the cache
 * strongly through shared_from_this, so an instance must come from create.
 */
#include "framework/Cache/GVImageCache.h"

#include "framework/Cache/GVPersistentCacheManager.h"
#include "framework/Utilities/Application+GVCompatibility.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/ImageContext.h"
#include "platform/net/URLSession.h"
#include "platform/ui/Application.h"

#include <cmath>

// A macro, not a function, so that __LINE__ is the line of the log call.
#define IMAGE_CACHE_LOG(...) GVLogger::sharedLogger()->logFile("GVImageCache.cpp", __LINE__, __VA_ARGS__)

namespace {

// The format of the file's name; it holds no placeholder, so every image cache
// of one folder shares one file (and, through the manager, one connection).
constexpr const char* persistentCacheFileFormat = "user@example.com";

// Bytes of the bitmap as laid out in memory, row padding included: 50 rows of 400 bytes cost
// 20000. Both factors are widened before the product so it cannot overflow 32 bits; an image
// without a bitmap costs 0.
uint64_t writeCost(const pf::Image& image)
{
    const auto& bitmap = image.bitmap();
    return bitmap ? static_cast<uint64_t>(bitmap->bytesPerRow()) * static_cast<uint64_t>(bitmap->height()) : 0;
}

// What an image read back from the file costs: its point area times 4,
// truncated.
uint64_t readCost(const pf::Image& image)
{
    pf::Size size = image.size();
    double cost = std::trunc(size.width * size.height * 4);
    // Converting a negative, infinite or NaN value to an unsigned integer is undefined, so those
    // cost 0. An image of 100 by 50 points costs 20000.
    return cost > 0 && std::isfinite(cost) ? static_cast<uint64_t>(cost) : 0;
}

// Both sides must be 0. addImageFromURL takes such a size as "keep the original"; 0 by 50 still
// counts as a request to resize.
bool isZero(pf::Size size)
{
    return size.width == 0 && size.height == 0;
}

pf::dispatch::QueueRef queueOrMain(const pf::dispatch::QueueRef& queue)
{
    return queue ? queue : pf::dispatch::Queue::main();
}

} // namespace

// One request for the persistent cache, given back when it goes out of scope. A
// manager that cannot give a cache is logged and leaves the tier empty: every
// lookup misses, nothing is stored.
class GVImageCache::PersistentTier {
public:
    explicit PersistentTier(const pf::String& path)
        : m_path(path)
        , m_cache(GVPersistentCacheManager::sharedInstance()->cacheForPath(path, 0))
    {
        if (!m_cache)
            IMAGE_CACHE_LOG("could not retrieve or create an GVPersistentCache");
    }
    ~PersistentTier()
    {
        // Balances the constructor's request, so it is skipped when no cache was given. m_cache is
        // still alive during this call, since members are destroyed after the destructor's body.
        if (m_cache)
            GVPersistentCacheManager::sharedInstance()->purgeFromCache(m_path);
    }
    // A copy would give the same request back twice.
    PersistentTier(const PersistentTier&) = delete;
    PersistentTier& operator=(const PersistentTier&) = delete;

    // Unchecked: test the tier as a bool before going through the arrow.
    GVPersistentCache* operator->() const { return m_cache.get(); }
    explicit operator bool() const { return static_cast<bool>(m_cache); }

private:
    pf::String m_path;
    std::shared_ptr<GVPersistentCache> m_cache;
};

GVImageCache::GVImageCache(const pf::String& identifier, const pf::String& basePath, int64_t memorySize)
    : m_memoryCache(std::make_shared<GVMemoryCache>())
    , m_backgroundQueue(pf::dispatch::Queue::create("GVImageCache-background", pf::dispatch::Queue::Kind::Serial,
          pf::dispatch::Queue::global(pf::dispatch::Priority::Background)))
{
    (void)identifier; // the file's name format has no place for it
    // A negative budget cast straight to unsigned would become an enormous limit; it is passed on
    // as 0 instead.
    m_memoryCache->setTotalCostLimit(memorySize > 0 ? static_cast<uint64_t>(memorySize) : 0);
    m_persistentCachePath
        = basePath.isNull() ? pf::String() : basePath.appendingPathComponent(persistentCacheFileFormat);
    // This request is made once and given back in the destructor; the PersistentTier requests of
    // single operations come and go inside it. A null base path makes no request here.
    if (!m_persistentCachePath.isNull())
        m_heldPersistentCache = GVPersistentCacheManager::sharedInstance()->cacheForPath(m_persistentCachePath, 0);
    if (!m_heldPersistentCache)
        IMAGE_CACHE_LOG("could not retrieve or create an GVPersistentCache");
}

std::shared_ptr<GVImageCache> GVImageCache::create(
    const pf::String& identifier, const pf::String& basePath, int64_t memorySize)
{
    auto cache = std::shared_ptr<GVImageCache>(new GVImageCache(identifier, basePath, memorySize));
    // Has to wait until a shared pointer owns the object: shared_from_this does not work inside
    // the constructor.
    cache->startObservingMemoryWarnings();
    return cache;
}

std::shared_ptr<GVImageCache> GVImageCache::create(const pf::String& identifier, int64_t memorySize)
{
    return create(identifier, Application_GVCompatibility::applicationCacheDirectory(), memorySize);
}

GVImageCache::~GVImageCache()
{
    if (m_memoryWarningObserver)
        pf::NotificationCenter::defaultCenter()->removeObserver(m_memoryWarningObserver);
    // Queued writes hold the cache, so none is left once it goes; give back the
    // request held since creation.
    if (m_heldPersistentCache)
        GVPersistentCacheManager::sharedInstance()->purgeFromCache(m_persistentCachePath);
}

void GVImageCache::startObservingMemoryWarnings()
{
    // The metadata cache is the platform's evictable kind: memory pressure
    // empties it.
    std::weak_ptr<GVImageCache> weakSelf = std::static_pointer_cast<GVImageCache>(shared_from_this());
    // The observer holds the cache weakly. A strong reference would keep the cache alive through
    // its own registration, and the destructor that removes the observer would never run.
    m_memoryWarningObserver = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::String(pf::ApplicationDidReceiveMemoryWarningNotification), nullptr, nullptr,
        [weakSelf](const pf::Notification&) {
            if (auto self = weakSelf.lock()) {
                std::lock_guard guard(self->m_lock);
                self->m_metadataCache.clear();
            }
        });
}

pf::String GVImageCache::defaultType() const
{
    std::lock_guard guard(m_lock);
    // A null type means unset, so setDefaultType with null brings PNG back. The answer is a copy
    // made under the lock, which a later set cannot change.
    return m_defaultType.isNull() ? pf::String(kPNGType) : m_defaultType;
}

void GVImageCache::setDefaultType(const pf::String& type)
{
    std::lock_guard guard(m_lock);
    m_defaultType = type;
}

void GVImageCache::flushMemoryCache()
{
    m_memoryCache->removeAllObjects();
}

void GVImageCache::flushPersistentCache()
{
    // Behind the writes already queued, or they would bring the flushed images back.
    auto self = std::static_pointer_cast<GVImageCache>(shared_from_this());
    runOnBackgroundQueueAndWait([self] {
        PersistentTier tier(self->m_persistentCachePath);
        if (tier)
            tier->clear();
    });
}

void GVImageCache::runOnBackgroundQueueAndWait(const std::function<void()>& work)
{
    // Waiting on a serial queue from one of its own blocks would deadlock, so work already on that
    // queue runs in place.
    if (m_backgroundQueue->isCurrent())
        work();
    else
        m_backgroundQueue->sync(work);
}

void GVImageCache::flushAllCaches()
{
    flushMemoryCache();
    flushPersistentCache();
}

bool GVImageCache::isEmpty()
{
    PersistentTier tier(m_persistentCachePath);
    // An image just stored may still wait in the background queue, so this can say true while
    // memory already answers for it. A file that cannot be opened also counts as empty.
    return !tier || tier->allKeys().empty();
}

// ---- writing ----

void GVImageCache::setImage(const ImageRef& image, const pf::String& key, const pf::String& type, bool persist,
    const pf::Dictionary& properties)
{
    if (!image || key.isEmpty())
        return;
    // Memory is filled before the call returns, so a lookup right after it need not wait for the
    // file.
    m_memoryCache->setObject<pf::Image>(image, key, writeCost(*image));
    // Without a bitmap there is nothing to write, and the image lives in memory only.
    if (!persist || !image->bitmap())
        return;
    auto self = std::static_pointer_cast<GVImageCache>(shared_from_this());
    // The block keeps its own references to the image, the key and the cache, so the write still
    // happens when the caller lets go of all three.
    m_backgroundQueue->async([self, image, key, type, properties] {
        PersistentTier tier(self->m_persistentCachePath);
        // Asked inside the block, not by the caller: the queue is serial, so the second of two
        // quick writes of one key sees the first one's row. To replace a stored image, remove its
        // key first; that delete runs ahead of the new write.
        if (!tier || tier->hasItemForKey(key))
            return; // a later write of a key already on disk does not replace it
        auto bitmap = std::const_pointer_cast<pf::BitmapImage>(image->bitmap());
        tier->insertCGImage(bitmap, key, type, image->scale(), properties);
    });
}

void GVImageCache::setImage(const ImageRef& image, const pf::String& key, const pf::String& type, bool persist)
{
    setImage(image, key, type, persist, pf::Dictionary());
}

void GVImageCache::setImage(const ImageRef& image, const pf::String& key, const pf::String& type)
{
    setImage(image, key, type, true);
}

void GVImageCache::setImage(const ImageRef& image, const pf::String& key)
{
    // The default type is read now, so changing it later does not affect a write already queued.
    setImage(image, key, defaultType());
}

void GVImageCache::removeImageForKey(const pf::String& key, bool synchronous)
{
    if (key.isEmpty())
        return;
    // Memory forgets the key before the call returns in both modes; synchronous only decides
    // whether the caller waits for the file.
    m_memoryCache->removeObjectForKey(key);
    auto self = std::static_pointer_cast<GVImageCache>(shared_from_this());
    auto remove = [self, key] {
        PersistentTier tier(self->m_persistentCachePath);
        if (tier)
            tier->deleteItemForKey(key);
    };
    // Deletes queue behind the writes already made, so a write then a delete
    // never reaches the file reversed.
    if (synchronous)
        runOnBackgroundQueueAndWait(remove);
    else
        m_backgroundQueue->async(remove);
}

void GVImageCache::removeImageForKey(const pf::String& key)
{
    removeImageForKey(key, false);
}

void GVImageCache::removeImageWithRootKey(const pf::String& rootKey)
{
    // An empty root is a prefix of every key and would wipe the cache, so it is refused. The root
    // "photo" removes "photo" and "photo-{100.000000,50.000000}", but also "photo2".
    if (rootKey.isEmpty())
        return;
    m_memoryCache->removeObjectsForKeyWithPrefix(rootKey);
    auto self = std::static_pointer_cast<GVImageCache>(shared_from_this());
    m_backgroundQueue->async([self, rootKey] {
        PersistentTier tier(self->m_persistentCachePath);
        // A true prefix: "_" and "%" are common in escaped URL keys and would be
        // wildcards of a LIKE pattern.
        if (tier)
            tier->deleteItemsWithKeyPrefix(rootKey);
    });
}

// ---- reading ----

GVImageCache::ImageRef GVImageCache::_fetchImageForKey(const pf::String& key, bool forceDecode)
{
    if (key.isEmpty())
        return nullptr;
    // A memory hit is returned as it is; forceDecode matters only for an image read from the file.
    if (auto image = m_memoryCache->objectForKey<pf::Image>(key))
        return image;
    std::shared_ptr<pf::BitmapImage> bitmap;
    float scale = 1;
    {
        // The tier has a scope of its own so that its request is given back before the drawing
        // below.
        PersistentTier tier(m_persistentCachePath);
        if (!tier)
            return nullptr;
        bitmap = tier->copyCGImageForKey(key, nullptr, &scale);
    }
    if (!bitmap)
        return nullptr;
    // A scale that is zero, negative, infinite or NaN cannot size an image, so it falls back to 1.
    double imageScale = std::isfinite(scale) && scale > 0 ? scale : 1;
    ImageRef image = pf::Image::create(std::move(bitmap), imageScale, pf::ImageOrientation::Up);
    // Drawing the image once makes its pixels get decoded here instead of at first display. The
    // result must be taken before the context ends; when there is no context or no result, the
    // image as read is used.
    if (forceDecode && pf::ImageContext::begin(image->size(), true, imageScale)) {
        image->drawInRect(pf::Rect(pf::Point(0, 0), image->size()));
        auto decoded = pf::ImageContext::image();
        pf::ImageContext::end();
        if (decoded)
            image = decoded;
    }
    // Stored under the requested key, so the next lookup stops at the memory tier and gets the
    // decoded version if one was made.
    m_memoryCache->setObject<pf::Image>(image, key, readCost(*image));
    return image;
}

pf::String GVImageCache::_keyForSize(pf::Size size, const pf::String& baseKey)
{
    // The key "photo" at 100 by 50 gives "photo-{100.000000,50.000000}". The base key stands first
    // so that removeImageWithRootKey reaches the variants as well; a new format would leave
    // variants already in the file unfound.
    return pf::format("%@-{%f,%f}", baseKey, size.width, size.height);
}

GVImageCache::ImageRef GVImageCache::imageForKey(const pf::String& key)
{
    return _fetchImageForKey(key, false);
}

GVImageCache::ImageRef GVImageCache::imageForKey(const pf::String& key, bool forceDecode)
{
    return _fetchImageForKey(key, forceDecode);
}

GVImageCache::ImageRef GVImageCache::imageForKey(const pf::String& key, pf::Size size)
{
    // Decoding is on by default here, whereas the overload that takes resize options defaults to
    // off.
    return imageForKey(key, size, true);
}

GVImageCache::ImageRef GVImageCache::imageForKey(const pf::String& key, pf::Size size, bool forceDecode)
{
    // Preserving the aspect ratio is resize option 1.
    return imageForKeySizeResizeOptions(key, size, 1, forceDecode);
}

GVImageCache::ImageRef GVImageCache::imageForKeySizeResizeOptions(
    const pf::String& key, pf::Size size, int32_t resizeOptions)
{
    return imageForKeySizeResizeOptions(key, size, resizeOptions, false);
}

GVImageCache::ImageRef GVImageCache::imageForKeySizeResizeOptions(
    const pf::String& key, pf::Size size, int32_t resizeOptions, bool forceDecode)
{
    pf::String sizeKey = _keyForSize(size, key);
    // The variant is tried first, so the base image is read and resized only when this size is in
    // neither tier.
    if (auto variant = _fetchImageForKey(sizeKey, forceDecode))
        return variant;
    auto base = _fetchImageForKey(key, false);
    if (!base)
        return nullptr;
    auto resized = Image_GVAdditions::imageWithSizeResizeOptions(base, size, resizeOptions);
    // A failed resize gives null, which setImage ignores, so the next call tries again. A good one
    // also goes to the file, under the default type.
    setImage(resized, sizeKey);
    return resized;
}

void GVImageCache::imageForKey(const pf::String& key, KeyCompletion completion, const pf::dispatch::QueueRef& queue)
{
    auto self = std::static_pointer_cast<GVImageCache>(shared_from_this());
    // The lookup itself runs on the target queue, so with a null queue any file read happens on
    // the main queue. Without a completion it still brings the image into memory.
    queueOrMain(queue)->async([self, key, completion] {
        auto image = self->_fetchImageForKey(key, false);
        if (completion)
            completion(image, key);
    });
}

void GVImageCache::imageForKey(
    const pf::String& key, pf::Size size, SizeCompletion completion, const pf::dispatch::QueueRef& queue)
{
    imageForKey(key, size, std::move(completion), queue, 1);
}

void GVImageCache::imageForKey(const pf::String& key, pf::Size size, SizeCompletion completion,
    const pf::dispatch::QueueRef& queue, int32_t resizeOptions)
{
    // Both lookups of this overload run on the caller's thread; only the resizing moves to the
    // background.
    pf::String sizeKey = _keyForSize(size, key);
    if (auto variant = _fetchImageForKey(sizeKey, false)) {
        if (completion)
            queueOrMain(queue)->async([completion, variant, key, size] { completion(variant, key, size); });
        return;
    }
    auto base = _fetchImageForKey(key, false);
    auto self = std::static_pointer_cast<GVImageCache>(shared_from_this());
    auto target = queueOrMain(queue);
    // A global queue, not the cache's serial one, so a slow resize does not hold up queued writes
    // and deletes.
    pf::dispatch::Queue::global(pf::dispatch::Priority::Background)
        ->async([self, base, key, sizeKey, size, resizeOptions, completion, target] {
            ImageRef resized
                = base ? Image_GVAdditions::imageWithSizeResizeOptions(base, size, resizeOptions) : nullptr;
            if (resized)
                self->setImage(resized, sizeKey);
            // Answered with null when the base is absent or cannot be resized. The completion gets
            // the base key, not the derived one.
            if (completion)
                target->async([completion, resized, key, size] { completion(resized, key, size); });
        });
}

void GVImageCache::addImageFromURL(const pf::URL& url, const pf::String& key, pf::Size size,
    DownloadCompletion completion, const pf::dispatch::QueueRef& queue)
{
    bool resize = !isZero(size);
    pf::String targetKey = resize ? _keyForSize(size, key) : key;
    // With a size, only the variant counts: a cached base image alone does not prevent the
    // download. The cached answer is given before this call returns, on the caller's thread rather
    // than the queue.
    if (hasImageForKey(targetKey)) {
        auto image = imageForKey(targetKey);
        if (completion)
            completion(image);
        return;
    }
    pf::net::URLRequest request;
    request.url = url;
    auto self = std::static_pointer_cast<GVImageCache>(shared_from_this());
    auto target = queueOrMain(queue);
    pf::net::URLSession::dataTaskWithRequest(request, nullptr,
        [self, key, targetKey, size, resize, completion, target](
            const pf::Data& body, const pf::net::HTTPURLResponse&, const pf::ErrorRef& error) {
            ImageRef image = error || body.isNull() || body.isEmpty() ? nullptr : pf::Image::fromData(body);
            if (!image) {
                // No data, an error, or bytes that are no image (an error page):
                // nothing is stored.
                if (completion)
                    completion(nullptr);
                return;
            }
            // The original is stored even when a size was asked for, so other sizes can later be
            // made without a download.
            self->setImage(image, key);
            ImageRef answer = image;
            if (resize) {
                // If resizing fails, the completion gets the full image and nothing is stored
                // under the variant's key.
                auto resized = Image_GVAdditions::imageWithSizePreserveAspectRatio(image, size, true);
                if (resized) {
                    self->setImage(resized, targetKey);
                    answer = resized;
                }
            }
            if (completion)
                target->async([completion, answer] { completion(answer); });
        });
}

void GVImageCache::addImageFromURL(
    const pf::URL& url, pf::Size size, DownloadCompletion completion, const pf::dispatch::QueueRef& queue)
{
    // The URL's text becomes the key, so two spellings of one address are two entries.
    addImageFromURL(url, url.absoluteString(), size, std::move(completion), queue);
}

void GVImageCache::addImageFromURL(
    const pf::URL& url, DownloadCompletion completion, const pf::dispatch::QueueRef& queue)
{
    addImageFromURL(url, pf::Size(0, 0), std::move(completion), queue);
}

bool GVImageCache::hasImageForKey(const pf::String& key)
{
    if (key.isEmpty())
        return false;
    // Memory is asked first, which also finds an image whose file write is still queued.
    if (m_memoryCache->objectForKey<pf::Image>(key))
        return true;
    PersistentTier tier(m_persistentCachePath);
    return tier && tier->hasItemForKey(key);
}

bool GVImageCache::hasImageForKey(const pf::String& key, pf::Size size)
{
    return hasImageForKey(_keyForSize(size, key));
}

void GVImageCache::getImageMetadataForKey(const pf::String& key, pf::Size* size, float* scale)
{
    if (!size || !scale)
        pf::throwInvalidParameter("size != NULL && scale != NULL");
    std::optional<pf::Dictionary> metadata;
    {
        // The lock covers only the map. The file is read without it, so a slow read does not block
        // other users of the lock; two threads may then both read the same row and store it.
        std::lock_guard guard(m_lock);
        auto found = m_metadataCache.find(key);
        if (found != m_metadataCache.end())
            metadata = found->second;
    }
    if (!metadata && !key.isEmpty()) {
        PersistentTier tier(m_persistentCachePath);
        if (tier)
            metadata = tier->metadataForKey(key);
        // Only a found row is remembered. A miss is asked again next time, so an image stored
        // later is noticed.
        if (metadata) {
            std::lock_guard guard(m_lock);
            m_metadataCache[key] = *metadata;
        }
    }
    if (!metadata) {
        *size = pf::Size(0, 0);
        *scale = 0;
        return;
    }
    // An entry absent from the metadata reads as 0.
    auto number = [&](const char* name) { return static_cast<float>((*metadata)[name].doubleValue(0)); };
    *size = pf::Size(number("width"), number("height"));
    *scale = number("scale");
}
