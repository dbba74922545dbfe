#pragma once

#include "framework/Cache/GVCache.h"
#include "framework/Cache/GVImageDiskCache.h"
#include "framework/Cache/GVImageModifier.h"
#include "framework/Cache/GVMemoryCache.h"
#include "platform/dispatch/Operation.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/notifications/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// A named, two-tier store of images by key: a memory tier bounded by the
// device's memory in front of a disk tier of JPEG files in "<base
// path>/GVImageStore-<name>". Besides a key's image it serves the image scaled
// to a size and, optionally, passed through a modifier (a blur); such a derived
// image is made on the first request and kept in both tiers under a derived
// key. Reads are synchronous, or asynchronous on the fetch operation queue with
// the answer on the main queue.
class GVImageStore : public pf::Object, public GVCache {
public:
    using ImageRef = std::shared_ptr<pf::Image>;
    using ModifierRef = std::shared_ptr<const GVImageModifier>;
    using AddCompletion = std::function<void(bool success)>;
    // Receives the base key that was asked for, never the derived one.
    using FetchCompletion = std::function<void(const ImageRef&, const pf::String& key)>;

    // One store per process, made on first use.
    static std::shared_ptr<GVImageStore> defaultStore();
    static std::shared_ptr<GVImageStore> create();
    static std::shared_ptr<GVImageStore> create(const pf::String& name);
    static std::shared_ptr<GVImageStore> create(const pf::String& name, const pf::String& basePath);
    static std::shared_ptr<GVImageStore> create(
        const pf::String& name, const pf::String& basePath, double maxImageSize);
    // maxConcurrentOperations -1: the platform's default concurrency.
    static std::shared_ptr<GVImageStore> create(
        const pf::String& name, const pf::String& basePath, double maxImageSize, int64_t maxConcurrentOperations);
    ~GVImageStore() override;

    static pf::String defaultName(); // "Default"
    static pf::String defaultBasePath(); // the documents folder
    static double defaultMaxImageSize(); // the largest finite double: no downscaling
    virtual int32_t defaultImageResizeOptions() const { return 1; } // aspect fit
    // 32 MiB below 1,000,000,000 bytes of device memory, else 64 MiB.
    virtual uint64_t _memorySize() const;

    const pf::String& name() const { return m_name; }
    pf::String fullName() const; // "GVImageStore-<name>"
    pf::dispatch::OperationQueueRef fetchOperationQueue() const;
    void setFetchOperationQueue(const pf::dispatch::OperationQueueRef&);
    // Null while the memory tier is disabled.
    std::shared_ptr<GVMemoryCache> memoryCache() const;
    const std::shared_ptr<GVImageDiskCache>& diskCache() const { return m_diskCache; }
    bool disableMemoryCache() const { return !memoryCache(); }
    // YES empties and drops the memory tier, NO makes a new one when there is
    // none.
    void setDisableMemoryCache(bool);

    void addImage(const ImageRef&, const pf::String& key);
    void addImage(const ImageRef&, const pf::String& key, bool persist);
    void addImage(const ImageRef&, const pf::String& key, bool persist, bool discardTransparrency);
    // Copies an image file into the disk tier; the completion runs on the disk
    // tier's worker queue.
    void addImage(const pf::URL& fileURL, const pf::String& key, bool enforceSquare, AddCompletion);
    // addImage(image, key) on the background queue.
    void asyncAddImage(const ImageRef&, const pf::String& key);

    // An empty key is a contract violation (throws).
    ImageRef imageForKey(const pf::String& key);
    // An empty key answers null; a size not above 0 on both sides is a contract
    // violation (throws).
    ImageRef imageForKey(const pf::String& key, pf::Size);
    ImageRef imageForKey(const pf::String& key, pf::Size, int32_t resizeOptions);
    ImageRef imageForKey(const pf::String& key, pf::Size, const ModifierRef&);
    ImageRef imageForKey(const pf::String& key, pf::Size, int32_t resizeOptions, const ModifierRef&);
    // The memory tier's entry of the derived key; never reads the disk.
    ImageRef imageInMemoryForKey(const pf::String& key, pf::Size);
    ImageRef imageInMemoryForKey(const pf::String& key, pf::Size, const ModifierRef&);

    // Completions run on the main queue, with null on a miss, a refused argument
    // or a store that has gone.
    void asyncImageForKey(const pf::String& key, FetchCompletion);
    void asyncImageForKey(const pf::String& key, pf::Size, FetchCompletion);
    void asyncImageForKey(const pf::String& key, pf::Size, int32_t resizeOptions, FetchCompletion);
    void asyncImageForKey(const pf::String& key, pf::Size, const ModifierRef&, FetchCompletion);
    void asyncImageForKey(const pf::String& key, pf::Size, int32_t resizeOptions, const ModifierRef&, FetchCompletion);

    // An empty key is a contract violation (throws).
    bool hasItemForKey(const pf::String& key) override;
    bool hasItemForKey(const pf::String& key, pf::Size);
    bool hasItemForKey(const pf::String& key, pf::Size, const ModifierRef&);
    void removeItemForKey(const pf::String& key) override;
    // An empty prefix is a contract violation (throws).
    void removeItemsWithPrefx(const pf::String& prefix) override;
    void clearCache() override;
    // The disk tier's answer alone.
    bool isEmpty() override;
    // Empties the memory tier.
    void memoryWarning();

    pf::String className() const override { return "GVImageStore"; }

protected:
    GVImageStore(
        const pf::String& name, const pf::String& basePath, double maxImageSize, int64_t maxConcurrentOperations);

    void configureMemoryCache();
    void _addImage(const ImageRef&, const pf::String& key);
    ImageRef _loadDiskCacheImageForKey(const pf::String& key);
    pf::String _keyForSize(pf::Size, const pf::String& baseKey);
    pf::String _keyForSize(pf::Size, const pf::String& baseKey, const ModifierRef&);
    ImageRef _createScaledImageFromSourceKey(
        const pf::String& sourceKey, const pf::String& newImageKey, pf::Size, int32_t resizeOptions);
    ImageRef _createModifiedImageFromSourceKey(const pf::String& sourceKey, const pf::String& newImageKey,
        const ModifierRef&, pf::Size, int32_t resizeOptions);
    ImageRef _performImagingTransactionNamed(const char* transactionName, const std::function<ImageRef()>& block);

private:
    void startObservingMemoryWarnings();
    ImageRef memoryImageForKey(const pf::String& key);

    pf::String m_name;
    mutable std::mutex m_lock; // the memory tier pointer and the fetch queue
    std::shared_ptr<GVMemoryCache> m_memoryCache;
    std::shared_ptr<GVImageDiskCache> m_diskCache;
    pf::dispatch::OperationQueueRef m_fetchOperationQueue;
    pf::NotificationCenter::Token m_memoryWarningObserver;
};
