#pragma once

#include "framework/Utilities/GVFileWatcherEntry.h"
#include "platform/dispatch/Queue.h"
#include "platform/fs/FileEventSource.h"

#include <memory>
#include <set>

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
