#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/fs/FileEventSource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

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

// The registrations of one path and the one event source they share: on the file itself, or on its parent folder
// while the file is missing. Lives on, and is only touched on, the watcher's queue.
class GVFileWatcherPathGroup : public pf::Object {
public:
    // Null when neither the file nor its folder can be watched.
    static std::shared_ptr<GVFileWatcherPathGroup> create(
        const pf::String& filePath, std::shared_ptr<pf::dispatch::Queue> targetQueue);
    ~GVFileWatcherPathGroup() override;

    bool addEntry(const std::shared_ptr<GVFileWatcherEntry>&);
    void removeEntry(const std::shared_ptr<GVFileWatcherEntry>&);
    uint64_t numberOfEntries() const { return m_entries.size(); }
    bool setupSource();
    void teardown();
    void handleDeleteOrRename();
    void handleWrite();
    void invalidateEntries();
    void enqueueBlocksForEntries(const std::set<std::shared_ptr<GVFileWatcherEntry>>&, int32_t change);
    const pf::String& filePath() const { return m_filePath; }
    bool isWatchingDirectory() const { return m_watchingDirectory; }

    pf::String className() const override { return "GVFileWatcherPathGroup"; }
    pf::String description() const override;

private:
    GVFileWatcherPathGroup(const pf::String& filePath, std::shared_ptr<pf::dispatch::Queue> targetQueue);
    pf::FileEventSourceRef makeSource(const pf::String& path);
    void handleEvents(uint32_t events);

    std::set<std::shared_ptr<GVFileWatcherEntry>> m_entries;
    std::shared_ptr<pf::dispatch::Queue> m_queue;
    pf::FileEventSourceRef m_source;
    bool m_watchingDirectory { false };
    pf::String m_filePath;
};

// Tells interested parties when a file path changes. All registrations of one path share one event source. Register
// and remove from any thread but the watcher's own queue (both wait for it); closures run on the callers' operation
// queues, and one may still run once after its removal when it was queued before.
class GVFileWatcher : public pf::Object {
public:
    static std::shared_ptr<GVFileWatcher> defaultWatcher();
    GVFileWatcher();
    ~GVFileWatcher() override;

    // Null when the path can be watched neither itself nor through its parent folder.
    std::shared_ptr<GVFileWatcherEntry> watchFileAtPath(const pf::String& filePath,
        const std::shared_ptr<pf::dispatch::OperationQueue>& queue, const GVFileWatcherBlock& block);
    // A null entry is ignored.
    void removeWatcher(const std::shared_ptr<GVFileWatcherEntry>&);

    // For tests: the number of watched paths.
    uint64_t groupCount() const;

    pf::String className() const override { return "GVFileWatcher"; }

private:
    std::shared_ptr<pf::dispatch::Queue> m_queue;
    std::map<pf::String, std::shared_ptr<GVFileWatcherPathGroup>> m_groups;
};
