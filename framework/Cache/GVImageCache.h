#pragma once

#include "framework/Cache/GVMemoryCache.h"
#include "framework/Cache/GVPersistentCache.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/notifications/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

inline constexpr const char* kJPGType = "image/jpeg";
inline constexpr const char* kPNGType = "image/png";

// A two-tier keyed store of images: a memory tier bounded by a byte budget in
// front of one persistent cache file in the base path, shared through the
// persistent cache manager. Writes reach memory at once and the file later, on
// the cache's own serial background queue, so writes and deletes of one key
// reach the file in the order they were made. Reads try memory, then the file,
// and keep what they decoded in memory. Size variants live under derived keys
// ("<key>-{w,h}"), made from the base image the first time they are asked for.
class GVImageCache : public pf::Object {
public:
    using ImageRef = std::shared_ptr<pf::Image>;
    using KeyCompletion = std::function<void(const ImageRef&, const pf::String& key)>;
    using SizeCompletion = std::function<void(const ImageRef&, const pf::String& baseKey, pf::Size)>;
    using DownloadCompletion = std::function<void(const ImageRef&)>;

    static std::shared_ptr<GVImageCache> create(
        const pf::String& identifier, const pf::String& basePath, int64_t memorySize);
    // In the application's caches folder.
    static std::shared_ptr<GVImageCache> create(const pf::String& identifier, int64_t memorySize);
    ~GVImageCache() override;

    pf::String className() const override { return "GVImageCache"; }

    const pf::String& persistentCachePath() const { return m_persistentCachePath; }
    // kPNGType while unset.
    pf::String defaultType() const;
    void setDefaultType(const pf::String&);
    const std::shared_ptr<GVMemoryCache>& memoryCache() const { return m_memoryCache; }
    // Where persisting and deletes run, one at a time.
    const pf::dispatch::QueueRef& backgroundQueue() const { return m_backgroundQueue; }

    void flushMemoryCache();
    // Empties the file behind the writes and deletes already queued, waiting
    // for them: the flushed images do not come back.
    void flushPersistentCache();
    void flushAllCaches();
    // The file alone decides: YES when it holds no key.
    bool isEmpty();

    // A null image does nothing. Into memory now; with persist, into the file
    // later unless the file has the key.
    void setImage(
        const ImageRef&, const pf::String& key, const pf::String& type, bool persist, const pf::Dictionary& properties);
    void setImage(const ImageRef&, const pf::String& key, const pf::String& type, bool persist);
    void setImage(const ImageRef&, const pf::String& key, const pf::String& type);
    void setImage(const ImageRef&, const pf::String& key);
    // From memory now; from the file now (synchronous, after the writes already
    // queued) or later.
    void removeImageForKey(const pf::String& key, bool synchronous);
    void removeImageForKey(const pf::String& key);
    // Every key that really begins with the root, in both tiers.
    void removeImageWithRootKey(const pf::String& rootKey);

    ImageRef imageForKey(const pf::String& key);
    ImageRef imageForKey(const pf::String& key, bool forceDecode);
    ImageRef imageForKey(const pf::String& key, pf::Size);
    ImageRef imageForKey(const pf::String& key, pf::Size, bool forceDecode);
    ImageRef imageForKeySizeResizeOptions(const pf::String& key, pf::Size, int32_t resizeOptions);
    ImageRef imageForKeySizeResizeOptions(const pf::String& key, pf::Size, int32_t resizeOptions, bool forceDecode);
    // On the queue (the main queue when null).
    void imageForKey(const pf::String& key, KeyCompletion, const pf::dispatch::QueueRef& queue);
    void imageForKey(const pf::String& key, pf::Size, SizeCompletion, const pf::dispatch::QueueRef& queue);
    void imageForKey(
        const pf::String& key, pf::Size, SizeCompletion, const pf::dispatch::QueueRef& queue, int32_t resizeOptions);

    // Downloads the image unless the target key is cached; a failed download or
    // bytes that are no image answer null (on the loader's thread) and store
    // nothing.
    void addImageFromURL(
        const pf::URL&, const pf::String& key, pf::Size, DownloadCompletion, const pf::dispatch::QueueRef& queue);
    void addImageFromURL(const pf::URL&, pf::Size, DownloadCompletion, const pf::dispatch::QueueRef& queue);
    void addImageFromURL(const pf::URL&, DownloadCompletion, const pf::dispatch::QueueRef& queue);

    bool hasImageForKey(const pf::String& key);
    bool hasImageForKey(const pf::String& key, pf::Size);
    // Pixel size and scale from the row's metadata (zeros without); both slots
    // are required (throws otherwise).
    void getImageMetadataForKey(const pf::String& key, pf::Size* size, float* scale);

protected:
    GVImageCache(const pf::String& identifier, const pf::String& basePath, int64_t memorySize);

    ImageRef _fetchImageForKey(const pf::String& key, bool forceDecode);
    static pf::String _keyForSize(pf::Size, const pf::String& baseKey);

private:
    class PersistentTier;
    void startObservingMemoryWarnings();
    // On the background queue, behind what is queued there, and waits for it
    // (at once when already there).
    void runOnBackgroundQueueAndWait(const std::function<void()>&);

    std::shared_ptr<GVMemoryCache> m_memoryCache;
    pf::String m_persistentCachePath;
    std::shared_ptr<GVPersistentCache> m_heldPersistentCache; // the request held for the cache's whole life
    mutable std::mutex m_lock; // the default type and the metadata cache
    pf::String m_defaultType;
    std::map<pf::String, pf::Dictionary> m_metadataCache;
    pf::dispatch::QueueRef m_backgroundQueue;
    pf::NotificationCenter::Token m_memoryWarningObserver;
};
