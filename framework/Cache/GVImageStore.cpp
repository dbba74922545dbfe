/*
 * Looks images up in memory first and then on disk, and copies a disk hit into memory so that the
 * next read is quicker. A request with a size is turned into a derived key; on a miss the source
 * is scaled, optionally modified, and stored under that key through the ordinary add path. The
 * overloads fill in defaults and pass on to the fullest form. Asynchronous work holds the store
 * weakly, so a pending operation doesn't keep it alive. One mutex guards the memory tier pointer
 * and the fetch queue pointer, and callers work on copies taken under it.
 */
#include "framework/Cache/GVImageStore.h"

#include "framework/Utilities/Application+GVCompatibility.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/dispatch/KeepAliveTransaction.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Application.h"

#include <cfloat>

namespace {

// Guards the slot below; both the lookup in defaultStore and the test reset take it. As a
// function-local static it is constructed on first use, so it is ready even for a caller that runs
// during static initialisation.
std::mutex& defaultStoreLock()
{
    static std::mutex lock;
    return lock;
}

// Hold defaultStoreLock while touching the returned reference, because the slot itself has no
// protection.
std::shared_ptr<GVImageStore>& defaultStoreSlot()
{
    static std::shared_ptr<GVImageStore> store;
    return store;
}

// The bitmap's bytes: bytes per row times the pixel height.
uint64_t memoryCost(const pf::Image& image)
{
    // An image without a bitmap costs 0. With 400 bytes per row and a height of 50 the cost is
    // 20,000 bytes; any row padding counts, since the row length is used rather than the width.
    const auto& bitmap = image.bitmap();
    return bitmap ? static_cast<uint64_t>(bitmap->bytesPerRow()) * static_cast<uint64_t>(bitmap->height()) : 0;
}

pf::String describe(const GVImageStore::ModifierRef& modifier)
{
    if (!modifier)
        return "(null)";
    // The modifier interface does not derive from pf::Object, so a cast finds out whether this one
    // has a description; otherwise its cache key stands in for it in the message.
    if (auto object = dynamic_cast<const pf::Object*>(modifier.get()))
        return object->description();
    return modifier->modificationCacheKey();
}

// Null and a modifier that changes nothing are treated alike, so both lead to the plain scaled
// image and its key.
bool hasModifications(const GVImageStore::ModifierRef& modifier)
{
    return modifier && modifier->hasModifications();
}

} // namespace

// Protected, because an instance must be owned by a shared_ptr before its observer can be set up;
// the create functions do both. The name is initialised first, as fullName reads it for the memory
// tier and for the folder.
GVImageStore::GVImageStore(
    const pf::String& name, const pf::String& basePath, double maxImageSize, int64_t maxConcurrentOperations)
    : m_name(name)
{
    configureMemoryCache();
    // Without a base path the folder is just the full name. With base path "/data" and name
    // "Default" it becomes "/data/GVImageStore-Default".
    pf::String folder = basePath.isNull() ? fullName() : basePath.appendingPathComponent(fullName());
    m_diskCache = GVImageDiskCache::create(folder, maxImageSize);
    m_fetchOperationQueue = pf::dispatch::OperationQueue::create("com.vornel.podcasts.GVImageStore");
    m_fetchOperationQueue->setMaxConcurrentOperationCount(maxConcurrentOperations);
    m_fetchOperationQueue->setUnderlyingQueue(pf::dispatch::Queue::global(pf::dispatch::Priority::Default));
    m_fetchOperationQueue->setSuspended(false);
}

std::shared_ptr<GVImageStore> GVImageStore::create(
    const pf::String& name, const pf::String& basePath, double maxImageSize, int64_t maxConcurrentOperations)
{
    // make_shared cannot reach the protected constructor, hence the explicit new.
    auto store = std::shared_ptr<GVImageStore>(new GVImageStore(name, basePath, maxImageSize, maxConcurrentOperations));
    // This has to wait until the shared_ptr exists: shared_from_this has no owner to refer to
    // inside the constructor.
    store->startObservingMemoryWarnings();
    return store;
}

std::shared_ptr<GVImageStore> GVImageStore::create(
    const pf::String& name, const pf::String& basePath, double maxImageSize)
{
    return create(name, basePath, maxImageSize, pf::dispatch::OperationQueue::defaultMaxConcurrentOperationCount);
}

std::shared_ptr<GVImageStore> GVImageStore::create(const pf::String& name, const pf::String& basePath)
{
    return create(name, basePath, defaultMaxImageSize());
}

std::shared_ptr<GVImageStore> GVImageStore::create(const pf::String& name)
{
    return create(name, defaultBasePath());
}

std::shared_ptr<GVImageStore> GVImageStore::create()
{
    return create(defaultName());
}

std::shared_ptr<GVImageStore> GVImageStore::defaultStore()
{
    // Held across creation too, so two threads making the first call get the same store.
    std::lock_guard guard(defaultStoreLock());
    auto& store = defaultStoreSlot();
    if (!store) {
        store = create();
        // Registered each time a store is made. After a reset the slot is empty and the next call
        // builds a new store, while holders of the old one keep it alive.
        pf::testing::registerSharedInstanceReset("GVImageStore.defaultStore", [] {
            std::lock_guard guard(defaultStoreLock());
            defaultStoreSlot().reset();
        });
    }
    return store;
}

GVImageStore::~GVImageStore()
{
    // The token is unset if observing never began, and then there is nothing to remove.
    if (m_memoryWarningObserver)
        pf::NotificationCenter::defaultCenter()->removeObserver(m_memoryWarningObserver);
}

void GVImageStore::startObservingMemoryWarnings()
{
    // The observer block outlives this call, so a strong reference in it would keep the store from
    // being destroyed and its destructor from removing the observer.
    std::weak_ptr<GVImageStore> weakSelf = std::static_pointer_cast<GVImageStore>(shared_from_this());
    m_memoryWarningObserver = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::String(pf::ApplicationDidReceiveMemoryWarningNotification), nullptr, nullptr,
        [weakSelf](const pf::Notification&) {
            if (auto self = weakSelf.lock())
                self->memoryWarning();
        });
}

pf::String GVImageStore::defaultName()
{
    return "Default";
}

pf::String GVImageStore::defaultBasePath()
{
    return Application_GVCompatibility::applicationDocumentsDirectory();
}

double GVImageStore::defaultMaxImageSize()
{
    return DBL_MAX;
}

uint64_t GVImageStore::_memorySize() const
{
    // The threshold is decimal, so a device reporting 1 GiB (1,073,741,824 bytes) gets the larger
    // limit.
    return physicalMemory() < 1000000000ull ? 33554432ull : 67108864ull;
}

pf::String GVImageStore::fullName() const
{
    return pf::format("GVImageStore-%@", m_name);
}

pf::dispatch::OperationQueueRef GVImageStore::fetchOperationQueue() const
{
    // Returns a shared reference copied under the lock, so the queue stays valid for the caller
    // even if another thread replaces it.
    std::lock_guard guard(m_lock);
    return m_fetchOperationQueue;
}

void GVImageStore::setFetchOperationQueue(const pf::dispatch::OperationQueueRef& queue)
{
    // Affects later reads; operations already added stay on the previous queue.
    std::lock_guard guard(m_lock);
    m_fetchOperationQueue = queue;
}

std::shared_ptr<GVMemoryCache> GVImageStore::memoryCache() const
{
    std::lock_guard guard(m_lock);
    return m_memoryCache;
}

void GVImageStore::setDisableMemoryCache(bool disable)
{
    // Declared outside the locked block so that emptying the tier, and possibly destroying it,
    // happens after the lock is released.
    std::shared_ptr<GVMemoryCache> dropped;
    {
        std::lock_guard guard(m_lock);
        if (disable && m_memoryCache)
            dropped = std::move(m_memoryCache);
    }
    if (dropped) {
        // Dropping the pointer alone would not be enough: another thread may still hold a copy of
        // it, and with it all the images.
        dropped->removeAllObjects();
        return;
    }
    // Both calls take m_lock, which is not recursive, so they must stay outside the block above.
    if (!disable && !memoryCache())
        configureMemoryCache();
}

void GVImageStore::configureMemoryCache()
{
    // The new tier is fully named and limited before it is published, so other threads don't see
    // it half configured.
    auto cache = std::make_shared<GVMemoryCache>();
    cache->setName(fullName());
    cache->setTotalCostLimit(_memorySize());
    // Checked again under the lock: if two threads enable the tier at once, the first one's cache
    // stays and the second is discarded.
    std::lock_guard guard(m_lock);
    if (!m_memoryCache)
        m_memoryCache = std::move(cache);
}

void GVImageStore::memoryWarning()
{
    if (auto memory = memoryCache())
        memory->removeAllObjects();
}

// ---- adding ----

void GVImageStore::addImage(const ImageRef& image, const pf::String& key)
{
    addImage(image, key, true);
}

void GVImageStore::addImage(const ImageRef& image, const pf::String& key, bool persist)
{
    addImage(image, key, persist, false);
}

void GVImageStore::addImage(const ImageRef& image, const pf::String& key, bool persist, bool discardTransparrency)
{
    // A null image or empty key is ignored silently here, whereas reading with an empty key
    // throws.
    if (!image || key.isEmpty())
        return;
    // With discardTransparrency the original is kept out of memory as well, since it may still
    // have an alpha channel that the JPEG file cannot hold. A later read brings in the flattened
    // file. While a key is being written the disk tier answers null, so a read right after such an
    // add can miss.
    if (persist) {
        bool downscaling = m_diskCache->addImage(image, key);
        // A downscaled image enters memory only once its smaller file is read back.
        if (!downscaling && !discardTransparrency)
            _addImage(image, key);
        return;
    }
    // Without persistence the image lives in the memory tier alone, so transparency has to be
    // removed here by drawing over white. If that tier is disabled, nothing is stored.
    ImageRef stored
        = discardTransparrency ? Image_GVAdditions::gv_imageWithBackgroundColor(image, pf::Color::white()) : image;
    _addImage(stored, key);
}

void GVImageStore::addImage(const pf::URL& fileURL, const pf::String& key, bool enforceSquare, AddCompletion completion)
{
    // A refused argument is answered at once on the calling thread, not on the worker queue.
    if (fileURL.isNull() || key.isEmpty()) {
        if (completion)
            completion(false);
        return;
    }
    std::weak_ptr<GVImageStore> weakSelf = std::static_pointer_cast<GVImageStore>(shared_from_this());
    m_diskCache->addImage(fileURL, key, enforceSquare, [weakSelf, key, completion](bool success) {
        if (success) {
            if (auto self = weakSelf.lock()) {
                // Reads the new file back before the caller is told, so that a first read
                // afterwards can be served from memory. With the memory tier disabled the decode
                // would be wasted and is skipped.
                auto memory = self->memoryCache();
                if (memory && !memory->objectForKey<pf::Image>(key))
                    self->_loadDiskCacheImageForKey(key);
            }
        }
        // Outside the check on the store, so the caller hears the result even if the store has
        // gone meanwhile.
        if (completion)
            completion(success);
    });
}

void GVImageStore::asyncAddImage(const ImageRef& image, const pf::String& key)
{
    // The block keeps the image alive but not the store; if the store is gone when the block runs,
    // the image is dropped.
    std::weak_ptr<GVImageStore> weakSelf = std::static_pointer_cast<GVImageStore>(shared_from_this());
    pf::dispatch::Queue::global(pf::dispatch::Priority::Background)->async([weakSelf, image, key] {
        if (auto self = weakSelf.lock())
            self->addImage(image, key);
    });
}

void GVImageStore::_addImage(const ImageRef& image, const pf::String& key)
{
    // The local copy keeps the tier alive through the insert even if it is disabled concurrently.
    auto memory = memoryCache();
    if (!memory || !image || key.isEmpty())
        return;
    memory->setObject<pf::Image>(image, key, memoryCost(*image));
}

// ---- reading ----

GVImageStore::ImageRef GVImageStore::memoryImageForKey(const pf::String& key)
{
    auto memory = memoryCache();
    return memory ? memory->objectForKey<pf::Image>(key) : nullptr;
}

GVImageStore::ImageRef GVImageStore::_loadDiskCacheImageForKey(const pf::String& key)
{
    // Misses are not remembered, so asking again for an absent key goes to the disk again.
    auto image = m_diskCache->imageForKey(key);
    if (image)
        _addImage(image, key);
    return image;
}

GVImageStore::ImageRef GVImageStore::imageForKey(const pf::String& key)
{
    if (key.isEmpty())
        pf::throwInvalidParameter("[key length] > 0");
    if (auto image = memoryImageForKey(key))
        return image;
    return _loadDiskCacheImageForKey(key);
}

GVImageStore::ImageRef GVImageStore::imageForKey(const pf::String& key, pf::Size size)
{
    return imageForKey(key, size, defaultImageResizeOptions(), nullptr);
}

GVImageStore::ImageRef GVImageStore::imageForKey(const pf::String& key, pf::Size size, int32_t resizeOptions)
{
    return imageForKey(key, size, resizeOptions, nullptr);
}

GVImageStore::ImageRef GVImageStore::imageForKey(const pf::String& key, pf::Size size, const ModifierRef& modifier)
{
    return imageForKey(key, size, defaultImageResizeOptions(), modifier);
}

GVImageStore::ImageRef GVImageStore::imageForKey(
    const pf::String& key, pf::Size size, int32_t resizeOptions, const ModifierRef& modifier)
{
    if (key.isEmpty())
        return nullptr;
    // Written as a negated comparison so that NaN is refused too; "width <= 0" would let it
    // through.
    if (!(size.width > 0) || !(size.height > 0)) {
        pf::Exception::raise(pf::InternalInconsistencyException,
            pf::format("size must be non-zero in both dimensions: %@", pf::description(size)));
    }
    // Derived images are looked up by the ordinary read, so one made in an earlier run can be
    // found on disk.
    pf::String derivedKey = _keyForSize(size, key, modifier);
    if (auto image = imageForKey(derivedKey))
        return image;
    if (hasModifications(modifier))
        return _createModifiedImageFromSourceKey(key, derivedKey, modifier, size, resizeOptions);
    return _createScaledImageFromSourceKey(key, derivedKey, size, resizeOptions);
}

GVImageStore::ImageRef GVImageStore::imageInMemoryForKey(const pf::String& key, pf::Size size)
{
    return imageInMemoryForKey(key, size, nullptr);
}

GVImageStore::ImageRef GVImageStore::imageInMemoryForKey(
    const pf::String& key, pf::Size size, const ModifierRef& modifier)
{
    // An empty base key raises inside _keyForSize rather than giving null.
    pf::String derivedKey = _keyForSize(size, key, modifier);
    return derivedKey.isEmpty() ? nullptr : memoryImageForKey(derivedKey);
}

GVImageStore::ImageRef GVImageStore::_createScaledImageFromSourceKey(
    const pf::String& sourceKey, const pf::String& newImageKey, pf::Size size, int32_t resizeOptions)
{
    return _performImagingTransactionNamed("image resize", [&]() -> ImageRef {
        auto image = imageForKey(sourceKey);
        if (!image)
            return nullptr;
        pf::Size original = image->size();
        // One side being too large is enough: asking for 50 by 200 from a 100 by 100 source
        // returns the source unchanged. An exactly equal size goes on to be scaled.
        if (size.height > original.height || size.width > original.width)
            return image; // never scaled up, and nothing stored
        auto scaled = Image_GVAdditions::imageWithSizeResizeOptions(image, size, resizeOptions);
        // Persists to both tiers. If scaling gave null, the add ignores it and the caller receives
        // null.
        addImage(scaled, newImageKey);
        return scaled;
    });
}

GVImageStore::ImageRef GVImageStore::_createModifiedImageFromSourceKey(const pf::String& sourceKey,
    const pf::String& newImageKey, const ModifierRef& modifier, pf::Size size, int32_t resizeOptions)
{
    // Calls back with no modifier, which takes the scaling branch, so this goes one level deep.
    // The scaled image is cached under its own key and can be reused by other modifiers. It runs
    // before the transaction below because scaling opens its own.
    auto scaled = imageForKey(sourceKey, size, resizeOptions, nullptr);
    return _performImagingTransactionNamed("image blur", [&]() -> ImageRef {
        if (!scaled)
            return nullptr;
        auto modified = modifier->imageFromSourceImage(scaled);
        if (modified)
            addImage(modified, newImageKey);
        return modified;
    });
}

pf::String GVImageStore::_keyForSize(pf::Size size, const pf::String& baseKey)
{
    return _keyForSize(size, baseKey, nullptr);
}

pf::String GVImageStore::_keyForSize(pf::Size size, const pf::String& baseKey, const ModifierRef& modifier)
{
    // Logs before raising so that the details survive even where the exception is caught, as the
    // asynchronous reads do. The code after each call relies on it not returning.
    auto violation = [&](const char* what) {
        pf::String message
            = pf::format("%s in call to -[%@ _keyForSize:%@ baseKey:%@ modifier:%@]", what, description(),
                pf::description(size), baseKey.isNull() ? pf::String("(null)") : baseKey, describe(modifier));
        GVLogCategoryDefault.error("%@", message);
        pf::Exception::raise(pf::InternalInconsistencyException, message);
    };
    if (baseKey.isEmpty())
        violation("Invalid baseKey encountered");
    // The key begins with the base key, so removing by prefix also reaches derived images. "cover"
    // at 100 by 50 gives "cover-{100.000000,50.000000}", and a modifier key "blur" appends
    // "-blur".
    pf::String key = pf::format("%@-{%f,%f}", baseKey, size.width, size.height);
    if (hasModifications(modifier)) {
        // An empty key is refused because different modifiers returning it would share one cache
        // entry.
        pf::String cacheKey = modifier->modificationCacheKey();
        if (cacheKey.isEmpty())
            violation("Invalid modifier cache key");
        key = key + pf::format("-%@", cacheKey);
    }
    return key;
}

GVImageStore::ImageRef GVImageStore::_performImagingTransactionNamed(
    const char* transactionName, const std::function<ImageRef()>& block)
{
    if (!block)
        return nullptr;
    if (!transactionName)
        pf::throwInvalidParameter("transactionName != nil");
    // The named local lasts until the block has returned or thrown; as an unnamed temporary it
    // would end before the work began.
    auto transaction = pf::KeepAliveTransaction::create(transactionName);
    return block();
}

// ---- asynchronous reads ----

void GVImageStore::asyncImageForKey(const pf::String& key, FetchCompletion completion)
{
    std::weak_ptr<GVImageStore> weakSelf = std::static_pointer_cast<GVImageStore>(shared_from_this());
    fetchOperationQueue()->addOperation([weakSelf, key, completion] {
        ImageRef image;
        if (auto self = weakSelf.lock()) {
            try {
                image = self->imageForKey(key);
            } catch (const pf::Exception&) {
                // A refused key reaches the caller as a miss, never past the operation.
            }
        }
        // Posted whether or not an image was found or the store still exists, so a waiting caller
        // gets an answer.
        if (completion)
            pf::dispatch::Queue::main()->async([completion, image, key] { completion(image, key); });
    });
}

void GVImageStore::asyncImageForKey(const pf::String& key, pf::Size size, FetchCompletion completion)
{
    asyncImageForKey(key, size, defaultImageResizeOptions(), nullptr, std::move(completion));
}

void GVImageStore::asyncImageForKey(
    const pf::String& key, pf::Size size, int32_t resizeOptions, FetchCompletion completion)
{
    asyncImageForKey(key, size, resizeOptions, nullptr, std::move(completion));
}

void GVImageStore::asyncImageForKey(
    const pf::String& key, pf::Size size, const ModifierRef& modifier, FetchCompletion completion)
{
    asyncImageForKey(key, size, defaultImageResizeOptions(), modifier, std::move(completion));
}

void GVImageStore::asyncImageForKey(const pf::String& key, pf::Size size, int32_t resizeOptions,
    const ModifierRef& modifier, FetchCompletion completion)
{
    std::weak_ptr<GVImageStore> weakSelf = std::static_pointer_cast<GVImageStore>(shared_from_this());
    // The size and modifier are checked when the operation runs, so a violation is caught below
    // instead of being thrown at the caller of this method.
    fetchOperationQueue()->addOperation([weakSelf, key, size, resizeOptions, modifier, completion] {
        ImageRef image;
        if (auto self = weakSelf.lock()) {
            try {
                image = self->imageForKey(key, size, resizeOptions, modifier);
            } catch (const pf::Exception&) {
                // A refused size or modifier reaches the caller as a miss, never
                // past the operation.
            }
        }
        if (completion)
            pf::dispatch::Queue::main()->async([completion, image, key] { completion(image, key); });
    });
}

// ---- presence and removal ----

bool GVImageStore::hasItemForKey(const pf::String& key)
{
    if (key.isEmpty())
        pf::throwInvalidParameter("[key length] > 0");
    // Asking memory first avoids the disk, and also finds images that were added without
    // persistence.
    if (memoryImageForKey(key))
        return true;
    return m_diskCache->hasItemForKey(key);
}

bool GVImageStore::hasItemForKey(const pf::String& key, pf::Size size)
{
    return hasItemForKey(key, size, nullptr);
}

bool GVImageStore::hasItemForKey(const pf::String& key, pf::Size size, const ModifierRef& modifier)
{
    return hasItemForKey(_keyForSize(size, key, modifier));
}

void GVImageStore::removeItemForKey(const pf::String& key)
{
    // Removes this exact key; images derived from it have longer keys and stay in both tiers.
    if (auto memory = memoryCache())
        memory->removeObjectForKey(key);
    m_diskCache->removeItemForKey(key);
}

void GVImageStore::removeItemsWithPrefx(const pf::String& prefix)
{
    if (prefix.isEmpty())
        pf::throwInvalidParameter("[prefix length] > 0");
    // Matches plain text, so the prefix "cover" takes "cover2" along with the sizes derived from
    // "cover".
    if (auto memory = memoryCache())
        memory->removeObjectsForKeyWithPrefix(prefix);
    m_diskCache->removeItemsWithPrefx(prefix);
}

void GVImageStore::clearCache()
{
    if (auto memory = memoryCache())
        memory->removeAllObjects();
    m_diskCache->clearCache();
}

bool GVImageStore::isEmpty()
{
    // An image added without persistence does not count, so this can answer true while memory
    // still holds it.
    return m_diskCache->isEmpty();
}
