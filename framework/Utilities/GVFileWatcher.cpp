#include "framework/Utilities/GVFileWatcher.h"

#include "platform/dispatch/Once.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/log/Log.h"
#include "platform/log/SystemLog.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr uint32_t watchedEvents = pf::FileEventSource::Delete | pf::FileEventSource::Write
    | pf::FileEventSource::Extend | pf::FileEventSource::Rename | pf::FileEventSource::Revoke; // 0x67
constexpr uint32_t deleteEvents
    = pf::FileEventSource::Delete | pf::FileEventSource::Rename | pf::FileEventSource::Revoke; // 0x61
constexpr uint32_t writeEvents = pf::FileEventSource::Write | pf::FileEventSource::Extend; // 0x06

void logToSystem(const pf::String& message)
{
    static auto client = pf::SystemLog::open("GVFileWatcher", "com.vornel.podcasts.gvframeworks");
    pf::SystemLogMessage entry;
    entry.set("Message", message);
    entry.set("Level", "3");
    client->send(entry);
}

} // namespace

GVFileWatcherEntry::GVFileWatcherEntry(std::shared_ptr<pf::dispatch::OperationQueue> queue, GVFileWatcherBlock block)
    : m_queue(std::move(queue))
    , m_block(std::move(block))
{
}

GVFileWatcherBlock GVFileWatcherEntry::block() const
{
    std::lock_guard lock(m_mutex);
    return m_block;
}

void GVFileWatcherEntry::invalidate()
{
    GVFileWatcherBlock dropped;
    std::lock_guard lock(m_mutex);
    dropped = std::move(m_block);
    m_block = nullptr;
}

GVFileWatcherPathGroup::GVFileWatcherPathGroup(const pf::String& filePath, std::shared_ptr<pf::dispatch::Queue> queue)
    : m_queue(std::move(queue))
    , m_filePath(filePath)
{
}

std::shared_ptr<GVFileWatcherPathGroup> GVFileWatcherPathGroup::create(
    const pf::String& filePath, std::shared_ptr<pf::dispatch::Queue> targetQueue)
{
    auto group = std::shared_ptr<GVFileWatcherPathGroup>(new GVFileWatcherPathGroup(filePath, std::move(targetQueue)));
    if (!group->setupSource())
        return nullptr;
    return group;
}

GVFileWatcherPathGroup::~GVFileWatcherPathGroup()
{
    if (m_source) {
        pf::Log().fault("%@ dealloc'd with active source", className());
        teardown();
    }
}

pf::String GVFileWatcherPathGroup::description() const
{
    return pf::format("<%@: %p %@>", className(), static_cast<const void*>(this), m_filePath);
}

pf::FileEventSourceRef GVFileWatcherPathGroup::makeSource(const pf::String& path)
{
    auto source = pf::FileEventSource::create(path.utf8(), watchedEvents, m_queue);
    if (!source)
        return nullptr;
    std::weak_ptr<GVFileWatcherPathGroup> weakThis
        = std::static_pointer_cast<GVFileWatcherPathGroup>(shared_from_this());
    std::weak_ptr<pf::FileEventSource> weakSource = source;
    source->setEventHandler([weakThis, weakSource](uint32_t events) {
        auto group = weakThis.lock();
        auto source = weakSource.lock();
        // Events of a source the group has already replaced belong to nobody.
        if (group && source && group->m_source == source)
            group->handleEvents(events);
    });
    source->resume();
    return source;
}

bool GVFileWatcherPathGroup::setupSource()
{
    if (m_source) {
        pf::Exception::raise(pf::InternalInconsistencyException,
            pf::format(
                "%s called with an active source on %@", "-[GVFileWatcherPathGroup setupSource]", description()));
    }
    auto source = makeSource(m_filePath);
    if (source)
        m_watchingDirectory = false;
    else {
        source = makeSource(m_filePath.deletingLastPathComponent());
        if (!source)
            return false;
        // The file may have appeared in the meantime.
        if (auto file = makeSource(m_filePath)) {
            source->cancel();
            source = file;
            m_watchingDirectory = false;
        } else
            m_watchingDirectory = true;
    }
    m_source = source;
    return true;
}

void GVFileWatcherPathGroup::handleEvents(uint32_t events)
{
    if (events & deleteEvents)
        handleDeleteOrRename();
    else if (events & writeEvents)
        handleWrite();
    else
        pf::Log().fault("Unexpected data from event handler: %#lx", static_cast<unsigned long>(events));
}

void GVFileWatcherPathGroup::teardown()
{
    if (auto source = std::move(m_source)) {
        m_source = nullptr;
        source->cancel();
    }
}

bool GVFileWatcherPathGroup::addEntry(const std::shared_ptr<GVFileWatcherEntry>& entry)
{
    if (!m_source && !setupSource())
        return false;
    entry->setFilePath(m_filePath);
    m_entries.insert(entry);
    return true;
}

void GVFileWatcherPathGroup::removeEntry(const std::shared_ptr<GVFileWatcherEntry>& entry)
{
    m_entries.erase(entry);
    entry->invalidate();
    if (m_entries.empty())
        teardown();
}

void GVFileWatcherPathGroup::handleDeleteOrRename()
{
    bool wasWatchingDirectory = m_watchingDirectory;
    teardown();
    if (!setupSource()) {
        invalidateEntries();
        return;
    }
    int32_t change;
    if (!m_watchingDirectory)
        change = wasWatchingDirectory ? GVFileWatcherChangeAppeared : GVFileWatcherChangeModified;
    else if (wasWatchingDirectory)
        return;
    else
        change = GVFileWatcherChangeRemoved;
    enqueueBlocksForEntries(m_entries, change);
}

void GVFileWatcherPathGroup::handleWrite()
{
    if (!m_watchingDirectory) {
        enqueueBlocksForEntries(m_entries, GVFileWatcherChangeModified);
        return;
    }
    struct stat status;
    if (::lstat(m_filePath.utf8().c_str(), &status) != 0) {
        if (errno != ENOENT)
            logToSystem(pf::format("Unexpected error with lstat(\"%@\"): %s", m_filePath, std::strerror(errno)));
        return;
    }
    teardown();
    if (!setupSource()) {
        invalidateEntries();
        return;
    }
    if (!m_watchingDirectory)
        enqueueBlocksForEntries(m_entries, GVFileWatcherChangeAppeared);
}

void GVFileWatcherPathGroup::invalidateEntries()
{
    auto entries = std::move(m_entries);
    m_entries.clear();
    enqueueBlocksForEntries(entries, GVFileWatcherChangeInvalidated);
    for (auto& entry : entries)
        entry->invalidate();
}

void GVFileWatcherPathGroup::enqueueBlocksForEntries(
    const std::set<std::shared_ptr<GVFileWatcherEntry>>& entries, int32_t change)
{
    for (auto& entry : entries) {
        // The closure as it is now, so that a later invalidate() cannot take it from a delivery already on its way.
        auto block = entry->block();
        if (!block || !entry->queue())
            continue;
        entry->queue()->addOperation([entry, block, change] { block(change); });
    }
}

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
        auto& group = m_groups[filePath];
        if (!group) {
            group = GVFileWatcherPathGroup::create(filePath, m_queue);
            if (!group) {
                m_groups.erase(filePath);
                return;
            }
        }
        auto entry = std::make_shared<GVFileWatcherEntry>(queue, block);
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
