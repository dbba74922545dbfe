/*
 * Keeps a mutex-guarded list of store adds and a countdown of scripted failures. The coordinator
 * asks willAdd before it opens a store, and an error answered there ends the add.
 */
#include "platform/persistence/PersistentStoreAddLog.h"

#include "platform/foundation/Value.h"
#include "platform/persistence/PersistenceError.h"

namespace pf {

PersistentStoreAddLog& PersistentStoreAddLog::shared()
{
    static PersistentStoreAddLog log;
    return log;
}

std::vector<PersistentStoreAddLog::Entry> PersistentStoreAddLog::entries() const
{
    std::lock_guard guard(m_lock);
    return m_entries;
}

void PersistentStoreAddLog::failNextAdds(uint32_t count, ErrorRef error)
{
    std::lock_guard guard(m_lock);
    m_failuresLeft = count;
    m_failure = error ? std::move(error)
                      : Error::make(PersistenceErrorDomain, PersistentStoreOpenError,
                          { { LocalizedDescriptionKey, String("The store could not be opened (scripted).") } });
}

void PersistentStoreAddLog::reset()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
    m_failuresLeft = 0;
    m_failure = nullptr;
}

ErrorRef PersistentStoreAddLog::willAdd(const URL& url, const Dictionary& options)
{
    std::lock_guard guard(m_lock);
    // Read before the countdown is lowered, so a count of 2 fails the next two adds and not the
    // third, and the entry records the same verdict the caller gets.
    bool fails = m_failuresLeft > 0;
    if (fails)
        --m_failuresLeft;
    m_entries.push_back({ url, options, fails });
    return fails ? m_failure : nullptr;
}

} // namespace pf
