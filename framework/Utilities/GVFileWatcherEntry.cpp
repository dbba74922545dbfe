/*
 * Holds a caller's closure behind a mutex, so it can be copied for delivery on one thread while
 * another drops it.
 */
#include "framework/Utilities/GVFileWatcherEntry.h"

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
    // Declared before the lock and so destroyed after it is released: destructors of captured
    // objects may call back into this entry without deadlocking.
    GVFileWatcherBlock dropped;
    std::lock_guard lock(m_mutex);
    dropped = std::move(m_block);
    m_block = nullptr;
}
