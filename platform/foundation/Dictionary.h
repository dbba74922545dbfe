#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pf {

// String keys to values, enumerated in insertion order (replacing a value keeps its key's place), with O(1)
// lookup.
class Dictionary {
public:
    using Entry = std::pair<String, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    Dictionary() = default;
    // A later entry with the same key replaces the earlier one.
    Dictionary(std::initializer_list<Entry>);

    // Setting a None value removes the key.
    void set(const String& key, Value);
    void set(String&& key, Value);
    // Null when the key is absent.
    const Value* get(const String& key) const;
    // None when the key is absent.
    const Value& operator[](const String& key) const;
    Value* getMutable(const String& key);
    bool contains(const String& key) const { return position(key) != SIZE_MAX; }
    // True when the key was present.
    bool remove(const String& key);
    void removeAll();

    // Room for this many entries without growing.
    void reserve(size_t count);
    size_t size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }
    std::vector<String> keys() const;
    std::vector<Value> values() const;
    // Adds every entry of the other dictionary, replacing same keys.
    void addEntries(const Dictionary&);
    // The same, taking the other's values instead of copying them.
    void addEntries(Dictionary&&);

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const std::vector<Entry>& entries() const { return m_entries; }

    // Same keys with equal values; order does not matter.
    bool operator==(const Dictionary&) const;
    bool operator!=(const Dictionary& other) const { return !(*this == other); }

    String description() const;

private:
    // Most dictionaries hold a few keys: those are scanned, and the index is only made once one grows past this.
    static constexpr size_t indexedFrom = 9;
    // One slot of the index: the place of an entry and its key's hash. The keys stay in the entries only, so
    // indexing a key neither copies it nor allocates for it.
    struct Slot {
        size_t place { empty };
        size_t hash { 0 };
        static constexpr size_t empty = SIZE_MAX;
    };
    // SIZE_MAX when absent.
    size_t position(const String& key) const;
    template <typename Key> void setEntry(Key&& key, Value);
    // Makes the index anew with room for at least `count` entries, or drops it below indexedFrom.
    void buildIndex(size_t count);
    void addToIndex(size_t place, size_t hash);
    void removeFromIndex(size_t place, size_t hash);

    std::vector<Entry> m_entries;
    // Empty, or an open-addressed table of every entry (linear probing, a power of two slots, at most half full).
    std::vector<Slot> m_index;
};

} // namespace pf
