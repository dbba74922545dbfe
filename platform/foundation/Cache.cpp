/*
 * Stores values in a map and their keys in a queue by first insertion, both under one lock. The
 * two hold the same keys, each once, so the front of the queue names the next entry to evict.
 */
#include "platform/foundation/Cache.h"

#include <algorithm>

namespace pf {

Cache::Cache(size_t countLimit)
    : m_countLimit(countLimit)
{
}

std::optional<Value> Cache::objectForKey(const Value& key) const
{
    std::lock_guard lock(m_lock);
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second;
}

void Cache::setObject(const Value& object, const Value& key)
{
    std::lock_guard lock(m_lock);
    auto [entry, inserted] = m_entries.insert_or_assign(key, object);
    // Replacing a value keeps the key's old place: with limit 2, setting keys 1, 2, 1, 3 evicts 1.
    if (inserted)
        m_order.push_back(key);
    while (m_countLimit && m_entries.size() > m_countLimit) {
        m_entries.erase(m_order.front());
        m_order.pop_front();
    }
}

void Cache::removeObjectForKey(const Value& key)
{
    std::lock_guard lock(m_lock);
    removeLocked(key);
}

void Cache::removeLocked(const Value& key)
{
    if (!m_entries.erase(key))
        return;
    // The early return above guarantees that find succeeds; erasing end() would be undefined.
    m_order.erase(std::find(m_order.begin(), m_order.end(), key));
}

void Cache::removeAllObjects()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
    m_order.clear();
}

size_t Cache::count() const
{
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

} // namespace pf
