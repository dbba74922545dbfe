#pragma once

#include "framework/Utilities/GVFileWatcherPathGroup.h"

#include <map>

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
