#pragma once

#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/String.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// A mutable map that keeps its keys as they are instead of copying them, for keys that cannot be copied (highlight
// lines). Keys are compared by identity. Entries keep the order they were set in (setting a key again moves it to
// the end), so that listings are repeatable. Copies share keys and values. No lock: one thread at a time.
template <typename Key, typename Value> class KRNoCopyDictionary {
public:
    using KeyRef = std::shared_ptr<Key>;
    using ValueRef = std::shared_ptr<Value>;

    KRNoCopyDictionary() = default;
    explicit KRNoCopyDictionary(size_t capacity) { m_entries.reserve(capacity); }

    // A null value raises InvalidArgumentException "Attempt to insert nil value into KRNoCopyDictionary" and
    // leaves the map as it was.
    void setObject(const ValueRef& value, const KeyRef& key)
    {
        if (!value)
            pf::Exception::raise(pf::InvalidArgumentException,
                pf::format("Attempt to insert nil value into %@", pf::String("KRNoCopyDictionary")));
        removeObjectForKey(key);
        m_entries.emplace_back(key, value);
    }
    ValueRef objectForKey(const Key* key) const
    {
        auto found = find(key);
        return found == m_entries.end() ? nullptr : found->second;
    }
    void removeObjectForKey(const KeyRef& key) { removeObjectForKey(key.get()); }
    void removeObjectForKey(const Key* key)
    {
        auto found = find(key);
        if (found != m_entries.end())
            m_entries.erase(found);
    }
    void removeAllObjects() { m_entries.clear(); }
    size_t count() const { return m_entries.size(); }

    std::vector<KeyRef> allKeys() const
    {
        std::vector<KeyRef> keys;
        keys.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            keys.push_back(entry.first);
        return keys;
    }
    std::vector<ValueRef> allValues() const
    {
        std::vector<ValueRef> values;
        values.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            values.push_back(entry.second);
        return values;
    }
    // A snapshot of the entries, in order, for walking the map while it changes.
    std::vector<std::pair<KeyRef, ValueRef>> entries() const { return m_entries; }

private:
    typename std::vector<std::pair<KeyRef, ValueRef>>::const_iterator find(const Key* key) const
    {
        return std::find_if(
            m_entries.begin(), m_entries.end(), [key](const auto& entry) { return entry.first.get() == key; });
    }

    std::vector<std::pair<KeyRef, ValueRef>> m_entries;
};
