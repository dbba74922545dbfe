#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The change codes passed to a watcher's closures.
enum GVFileWatcherChange : int32_t {
    GVFileWatcherChangeAppeared = 1, // the file exists now after being missing
    GVFileWatcherChangeRemoved = 2, // deleted or moved away; nothing is at the path
    GVFileWatcherChangeModified = 3, // written, extended, or replaced by another file at the path
    GVFileWatcherChangeInvalidated = 4, // the path cannot be watched any more; the entry gets no further calls
};

using GVFileWatcherBlock = std::function<void(int32_t change)>;

// One registration: the caller's operation queue and closure.
class GVFileWatcherEntry : public pf::Object {
public:
    GVFileWatcherEntry(std::shared_ptr<pf::dispatch::OperationQueue>, GVFileWatcherBlock);

    const pf::String& filePath() const { return m_filePath; }
    void setFilePath(const pf::String& path) { m_filePath = path; }
    const std::shared_ptr<pf::dispatch::OperationQueue>& queue() const { return m_queue; }
    GVFileWatcherBlock block() const;
    // Drops the closure.
    void invalidate();

    pf::String className() const override { return "GVFileWatcherEntry"; }

private:
    pf::String m_filePath;
    std::shared_ptr<pf::dispatch::OperationQueue> m_queue;
    mutable std::mutex m_mutex;
    GVFileWatcherBlock m_block;
};
