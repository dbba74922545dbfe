#include "platform/persistence/ObjectRegistry.h"

#include "platform/persistence/ManagedObject.h"

namespace pf {

static size_t hashKey(ObjectRegistry::Key key)
{
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull);
}

size_t ObjectRegistry::slotFor(Key key) const
{
    size_t mask = m_keys.size() - 1;
    size_t slot = hashKey(key) & mask;
    while (m_keys[slot] && m_keys[slot] != key)
        slot = (slot + 1) & mask;
    return slot;
}

ObjectRegistry::ObjectRef* ObjectRegistry::find(Key key) const
{
    if (m_keys.empty() || !isLive(key))
        return nullptr;
    size_t slot = slotFor(key);
    return m_keys[slot] == key ? &m_values[slot] : nullptr;
}

std::pair<ObjectRegistry::ObjectRef*, bool> ObjectRegistry::tryEmplace(Key key)
{
    if (auto* existing = find(key))
        return { existing, false };
    if ((m_used + 1) * 2 > m_keys.size()) {
        // Mostly tombstones: clean up in place; else grow.
        bool sparse = m_size * 4 < m_keys.size();
        rehash(m_keys.empty() ? 16 : (sparse ? m_keys.size() : m_keys.size() * 2));
    }
    // Reuse the first tombstone on the probe path, else the empty slot.
    size_t mask = m_keys.size() - 1;
    size_t slot = hashKey(key) & mask;
    while (isLive(m_keys[slot]))
        slot = (slot + 1) & mask;
    if (!m_keys[slot])
        ++m_used;
    m_keys[slot] = key;
    ++m_size;
    return { &m_values[slot], true };
}

bool ObjectRegistry::erase(Key key)
{
    if (m_keys.empty() || !isLive(key))
        return false;
    size_t slot = slotFor(key);
    if (m_keys[slot] != key)
        return false;
    m_keys[slot] = tombstone();
    m_values[slot].reset();
    --m_size;
    return true;
}

void ObjectRegistry::reserve(size_t count)
{
    size_t capacity = m_keys.empty() ? 16 : m_keys.size();
    while (capacity < count * 2)
        capacity *= 2;
    if (capacity > m_keys.size())
        rehash(capacity);
}

void ObjectRegistry::clear()
{
    m_keys.clear();
    m_values.clear();
    m_size = 0;
    m_used = 0;
}

void ObjectRegistry::rehash(size_t capacity)
{
    size_t size = 16;
    while (size < capacity)
        size *= 2;
    std::vector<Key> keys(size, nullptr);
    std::vector<ObjectRef> values(size);
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (!isLive(m_keys[i]))
            continue;
        size_t slot = hashKey(m_keys[i]) & (size - 1);
        while (keys[slot])
            slot = (slot + 1) & (size - 1);
        keys[slot] = m_keys[i];
        values[slot] = std::move(m_values[i]);
    }
    m_keys = std::move(keys);
    m_values = std::move(values);
    m_used = m_size;
}

} // namespace pf
