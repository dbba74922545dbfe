/*
 * Keeps a map from path to group, and hands each group the same dispatch queue that registration,
 * removal and counting run on synchronously. Registering finds or creates the group for a path and
 * adds an entry to it. Removing goes back through the path stored in the entry and drops the group
 * once it is empty. Calling these from the queue itself would make it wait for itself.
 */
#include "framework/Utilities/GVFileWatcher.h"

#include "platform/dispatch/Once.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

std::shared_ptr<GVFileWatcher> GVFileWatcher::defaultWatcher()
{
    static pf::dispatch::Once once;
    static std::shared_ptr<GVFileWatcher> watcher;
    once.call([] { watcher = std::make_shared<GVFileWatcher>(); });
    return watcher;
}

GVFileWatcher::GVFileWatcher()
{
    m_queue = pf::dispatch::Queue::create(
        pf::format("com.vornel.Pagrin.GVFileWatcher.%p", static_cast<const void*>(this)).utf8());
}

GVFileWatcher::~GVFileWatcher()
{
    // The queue finishes what it holds, then invalidates every registration and stops every source.
    auto groups = std::make_shared<std::map<pf::String, std::shared_ptr<GVFileWatcherPathGroup>>>(std::move(m_groups));
    // The closure holds the moved map and the queue instead of this, because the watcher may be
    // gone by the time it runs.
    auto queue = m_queue;
    queue->async([groups, queue] {
        for (auto& [path, group] : *groups) {
            group->invalidateEntries();
            group->teardown();
        }
        groups->clear();
    });
}

std::shared_ptr<GVFileWatcherEntry> GVFileWatcher::watchFileAtPath(const pf::String& filePath,
    const std::shared_ptr<pf::dispatch::OperationQueue>& queue, const GVFileWatcherBlock& block)
{
    PF_ASSERT_PARAM(!filePath.isNull());
    PF_ASSERT_PARAM(queue != nullptr);
    PF_ASSERT_PARAM(block != nullptr);
    std::shared_ptr<GVFileWatcherEntry> answer;
    m_queue->sync([&] {
        // Indexing inserts an empty slot for a new path, so both failure exits below must erase it
        // again. Their return leaves only the closure, and answer stays null.
        auto& group = m_groups[filePath];
        if (!group) {
            group = GVFileWatcherPathGroup::create(filePath, m_queue);
            if (!group) {
                m_groups.erase(filePath);
                return;
            }
        }
        auto entry = std::make_shared<GVFileWatcherEntry>(queue, block);
        // A group found in the map may have lost its source when its path became unwatchable.
        // addEntry then tries to set one up again, and the group is dropped if that fails.
        if (!group->addEntry(entry)) {
            group->teardown();
            m_groups.erase(filePath);
            return;
        }
        answer = entry;
    });
    return answer;
}

void GVFileWatcher::removeWatcher(const std::shared_ptr<GVFileWatcherEntry>& entry)
{
    if (!entry)
        return;
    m_queue->sync([&] {
        auto found = m_groups.find(entry->filePath());
        if (found == m_groups.end())
            return;
        // This copy keeps the group alive independently of its map slot.
        auto group = found->second;
        group->removeEntry(entry);
        if (group->numberOfEntries() == 0) {
            group->teardown();
            m_groups.erase(found);
        }
    });
}

uint64_t GVFileWatcher::groupCount() const
{
    uint64_t count = 0;
    m_queue->sync([&] { count = m_groups.size(); });
    return count;
}
