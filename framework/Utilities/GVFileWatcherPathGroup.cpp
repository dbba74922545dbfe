/*
 * Turns raw file events into change codes for the entries of one path. makeSource installs a
 * handler that passes events to handleEvents, which sorts them into the delete and write handlers.
 * These replace the source where needed, with teardown always before setupSource, and compare what
 * was watched before with what is watched now to choose the code. The code then goes out as one
 * operation per entry on that entry's own queue. When neither file nor folder can be watched, the
 * entries get a last code and are let go.
 */
#include "framework/Utilities/GVFileWatcherPathGroup.h"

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

GVFileWatcherPathGroup::GVFileWatcherPathGroup(const pf::String& filePath, std::shared_ptr<pf::dispatch::Queue> queue)
    : m_queue(std::move(queue))
    , m_filePath(filePath)
{
}

// Setup cannot happen in the constructor: makeSource calls shared_from_this(), which needs a
// shared_ptr that already owns the group.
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
    // The group owns the source and the source holds the handler, so strong references here would
    // form a cycle and keep both alive.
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
    // Resumed only after the handler is in place.
    source->resume();
    return source;
}

bool GVFileWatcherPathGroup::setupSource()
{
    // Replacing a live source would leave it running without being cancelled, so callers must tear
    // down first.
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
            // The file can be watched directly after all, so the folder source, which is already
            // resumed, is stopped before it is replaced.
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
    // Delete bits are tested first because one mask can carry both kinds. A file written and then
    // deleted needs a new source, which handleWrite would not set up for a watched file.
    if (events & deleteEvents)
        handleDeleteOrRename();
    else if (events & writeEvents)
        handleWrite();
    else
        pf::Log().fault("Unexpected data from event handler: %#lx", static_cast<unsigned long>(events));
}

void GVFileWatcherPathGroup::teardown()
{
    // Emptying m_source first makes a second call do nothing, which matters because removeEntry
    // and the watcher can both tear down the same group. It also lets setupSource run again.
    if (auto source = std::move(m_source)) {
        m_source = nullptr;
        source->cancel();
    }
}

bool GVFileWatcherPathGroup::addEntry(const std::shared_ptr<GVFileWatcherEntry>& entry)
{
    // The source is missing after a failed re-setup in one of the event handlers.
    if (!m_source && !setupSource())
        return false;
    entry->setFilePath(m_filePath);
    // The set holds pointers, so adding the same entry twice leaves one registration.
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
    // Must be read before setupSource overwrites the flag.
    bool wasWatchingDirectory = m_watchingDirectory;
    teardown();
    if (!setupSource()) {
        invalidateEntries();
        return;
    }
    int32_t change;
    // The change follows from the old and new targets. Folder to file means the file appeared;
    // file to file means another file took its place, as when a program saves by renaming a new
    // file over the old one. Folder to folder means the file was missing before and still is, so
    // nobody is told. File to folder means it was removed.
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
    // A write event on the folder can come from any name added or removed in it, so this checks
    // whether the awaited path is there. lstat does not follow links, so a symbolic link counts
    // even if its target is missing. ENOENT is the ordinary case of a change to some other file.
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
    // The file can vanish again between lstat and the new setup. The group is then back on the
    // folder, and no change is reported.
    if (!m_watchingDirectory)
        enqueueBlocksForEntries(m_entries, GVFileWatcherChangeAppeared);
}

void GVFileWatcherPathGroup::invalidateEntries()
{
    // The set is emptied before anything is delivered, so the group is left with no entries. The
    // queued operations keep their entries alive.
    auto entries = std::move(m_entries);
    m_entries.clear();
    // Each entry is invalidated before its last delivery is queued, so that a closure told of the invalidation
    // finds its entry already without a closure.
    for (auto& entry : entries) {
        auto block = entry->block();
        entry->invalidate();
        if (block && entry->queue())
            entry->queue()->addOperation([entry, block] { block(GVFileWatcherChangeInvalidated); });
    }
}

void GVFileWatcherPathGroup::enqueueBlocksForEntries(
    const std::set<std::shared_ptr<GVFileWatcherEntry>>& entries, int32_t change)
{
    // An entry that is already invalidated, or has no queue, is skipped.
    for (auto& entry : entries) {
        // The closure as it is now, so that a later invalidate() cannot take it from a delivery already on its way.
        auto block = entry->block();
        if (!block || !entry->queue())
            continue;
        entry->queue()->addOperation([entry, block, change] { block(change); });
    }
}
