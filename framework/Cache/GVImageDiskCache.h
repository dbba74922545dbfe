#pragma once

#include "framework/Cache/GVBaseDiskCache.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RecursiveLock.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// A disk cache of JPEG files, one per key ("<escaped key>.jpg"). Entries come from image objects or are copied
// from image files; images larger than the maximum are downscaled on the serial worker queue, and callers adding a
// key that is being written are all told the outcome of that one write, in the order they asked.
class GVImageDiskCache : public GVBaseDiskCache {
public:
    using Completion = std::function<void(bool success)>;

    static std::shared_ptr<GVImageDiskCache> create();
    // Never downscales.
    static std::shared_ptr<GVImageDiskCache> create(const pf::String& basePath);
    static std::shared_ptr<GVImageDiskCache> create(const pf::String& basePath, double maxImageSize);
    // Completions still waiting for a write that will now never run are told NO.
    ~GVImageDiskCache() override;

    double maxImageSize() const { return m_maxImageSize; }
    const pf::dispatch::QueueRef& workQueue() const { return m_workQueue; }

    pf::String pathForKey(const pf::String& key) override;

    // YES only when the image is larger than the maximum and is being written and downscaled; NO otherwise, also
    // for a normal queued write.
    bool addImage(const std::shared_ptr<pf::Image>& image, const pf::String& key);
    // Copies the image file into the cache on the worker queue; the completion (optional) runs once with the result.
    void addImage(const pf::URL& fileURL, const pf::String& key, bool enforceSquare, Completion completion);
    // Null for a key that is missing or being written, and for a file that does not decode.
    std::shared_ptr<pf::Image> imageForKey(const pf::String& key);

    bool copyImageFrom(const pf::URL& source, const pf::URL& destination, bool enforceSquare, double maxSize);
    bool needsResizing(const pf::ImageSource& source, double maxSize);

    pf::String className() const override { return "GVImageDiskCache"; }

protected:
    GVImageDiskCache(const pf::String& basePath, double maxImageSize);

    std::shared_ptr<pf::Image> _resizeImageForKey(const pf::String& key, double size);

    bool _isProcessingKey(const pf::String& key);
    void _startProcessingKey(const pf::String& key);
    // Also answers the completions that joined a write of the image-object path, with whether the file is there.
    void _finishProcessingKey(const pf::String& key);
    void _startProcessingKey(const pf::String& key, Completion completion);
    void _finishProcessingKey(const pf::String& key, bool success);
    bool _isProcessingKey(const pf::String& key, Completion completion);

private:
    void runCompletions(const pf::String& key, bool success);

    pf::dispatch::QueueRef m_workQueue;
    double m_maxImageSize;
    // Guards the processing set and the waiting lists together; re-entrant, since completions run under it and may
    // call back into the cache.
    pf::RecursiveLock m_processingLock;
    std::set<pf::String> m_proccessingKeys;
    std::map<pf::String, std::vector<Completion>> m_completionHandlers;
};
