/*
 * Maps uuids to object ids behind one mutex, which each method holds for its whole map access, so
 * single calls may come from several threads. A sequence of calls is not atomic.
 */
#include "podcasts/Classes/Database/MTUuidCache.h"

pf::ManagedObjectIDRef MTUuidCache::objectForKey(const pf::String& uuid) const
{
    std::lock_guard guard(m_lock);
    auto found = m_objects.find(uuid);
    return found == m_objects.end() ? nullptr : found->second;
}

void MTUuidCache::setObject(const pf::ManagedObjectIDRef& objectID, const pf::String& uuid)
{
    // Ignoring a missing id keeps a null from objectForKey meaning only a miss.
    if (uuid.isNull() || !objectID)
        return;
    std::lock_guard guard(m_lock);
    // Every fetch of whole objects passes its rows through here, mostly ones already cached under the same id.
    auto [entry, inserted] = m_objects.try_emplace(uuid, objectID);
    // An equal id keeps the stored pointer; a different one replaces it, so the latest id wins.
    if (!inserted && entry->second != objectID && !(entry->second && entry->second->isEqual(*objectID)))
        entry->second = objectID;
}

void MTUuidCache::removeObjectForKey(const pf::String& uuid)
{
    std::lock_guard guard(m_lock);
    m_objects.erase(uuid);
}

void MTUuidCache::removeAllObjects()
{
    std::lock_guard guard(m_lock);
    m_objects.clear();
}

size_t MTUuidCache::count() const
{
    std::lock_guard guard(m_lock);
    return m_objects.size();
}
