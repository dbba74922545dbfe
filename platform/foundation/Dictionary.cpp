/*
 * Keeps entries in a vector in insertion order and finds them by a scan while there are few, or
 * through a hash index of places once there are more. Lookups, insertions and removals all go
 * through position, which picks the scan whenever the index is empty. So the index must either be
 * empty or list every entry at its current place, and each change to the vector has to update or
 * drop it.
 */
#include "platform/foundation/Dictionary.h"

#include <algorithm>

namespace pf {

// Goes through set, so a None value adds nothing and removes an earlier entry with the same key.
Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    reserve(entries.size());
    for (const auto& [key, value] : entries)
        set(key, value);
}

size_t Dictionary::position(const String& key) const
{
    if (m_index.empty()) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first == key)
                return i;
        }
        return SIZE_MAX;
    }
    const size_t hash = key.hash();
    const size_t mask = m_index.size() - 1;
    // Ends because at least half the slots are empty; an empty slot proves the key absent.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& candidate = m_index[slot];
        if (candidate.place == Slot::empty)
            return SIZE_MAX;
        // Comparing the stored hashes first spares most string comparisons on a collision.
        if (candidate.hash == hash && m_entries[candidate.place].first == key)
            return candidate.place;
    }
}

void Dictionary::addToIndex(size_t place, size_t hash)
{
    const size_t mask = m_index.size() - 1;
    size_t slot = hash & mask;
    while (m_index[slot].place != Slot::empty)
        slot = (slot + 1) & mask;
    m_index[slot] = Slot { place, hash };
}

// Hashes all present entries again. A count of 9 needs 18 slots and so gets 32; the power of two
// lets a mask stand in for a modulo.
void Dictionary::buildIndex(size_t count)
{
    m_index.clear();
    if (count < indexedFrom)
        return;
    size_t slots = 16;
    while (slots < count * 2)
        slots *= 2;
    m_index.resize(slots);
    for (size_t i = 0; i < m_entries.size(); ++i)
        addToIndex(i, m_entries[i].first.hash());
}

void Dictionary::reserve(size_t count)
{
    m_entries.reserve(count);
    // Below indexedFrom this leaves the index empty, and the scan stays in use.
    if (count * 2 > m_index.size())
        buildIndex(std::max(count, m_entries.size()));
}

// The key is forwarded just when a new entry is made; until then it is still needed for the
// lookup.
template <typename Key> void Dictionary::setEntry(Key&& key, Value value)
{
    if (value.isNone()) {
        remove(key);
        return;
    }
    if (size_t place = position(key); place != SIZE_MAX) {
        m_entries[place].second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::forward<Key>(key), std::move(value));
    const size_t count = m_entries.size();
    // The ninth entry builds an index for 18, which means 64 slots, so the next rebuild waits
    // until the 33rd. A rebuild already includes the new entry, hence the else.
    if (count * 2 > m_index.size())
        buildIndex(count < indexedFrom ? count : count * 2);
    else
        addToIndex(count - 1, m_entries.back().first.hash());
}

void Dictionary::set(const String& key, Value value)
{
    setEntry(key, std::move(value));
}

void Dictionary::set(String&& key, Value value)
{
    setEntry(std::move(key), std::move(value));
}

// The pointer leads into the entry vector: adding or removing entries can invalidate it.
const Value* Dictionary::get(const String& key) const
{
    size_t place = position(key);
    return place == SIZE_MAX ? nullptr : &m_entries[place].second;
}

const Value& Dictionary::operator[](const String& key) const
{
    static const Value none;
    auto* value = get(key);
    return value ? *value : none;
}

Value* Dictionary::getMutable(const String& key)
{
    size_t place = position(key);
    return place == SIZE_MAX ? nullptr : &m_entries[place].second;
}

bool Dictionary::remove(const String& key)
{
    size_t place = position(key);
    if (place == SIZE_MAX)
        return false;
    // The key may be the entry's own: the index lets go of it before the entry goes.
    if (!m_index.empty())
        removeFromIndex(place, key.hash());
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(place));
    // Back to scanning; a later insertion builds the index again when needed.
    if (m_entries.size() < indexedFrom)
        m_index.clear();
    return true;
}

void Dictionary::removeFromIndex(size_t place, size_t hash)
{
    const size_t mask = m_index.size() - 1;
    size_t hole = hash & mask;
    // Searches by place, not by key, so the entry must still be in the index.
    while (m_index[hole].place != place)
        hole = (hole + 1) & mask;
    // The slots after the hole, up to the first empty one, move back into it where their key's first slot allows,
    // so that no lookup meets an empty slot before its key.
    for (size_t next = (hole + 1) & mask; m_index[next].place != Slot::empty; next = (next + 1) & mask) {
        const size_t home = m_index[next].hash & mask;
        // Moves a slot if its home is not after the hole, with the mask handling wrap-around. With
        // the hole at 6 and next at 7, home 5 gives 2 >= 1 and moves; home 7 gives 0 >= 1 and
        // stays, as a lookup starting at 7 would miss slot 6.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            m_index[hole] = m_index[next];
            hole = next;
        }
    }
    m_index[hole] = Slot {};
    // Every later entry moves up one place.
    for (auto& slot : m_index) {
        if (slot.place != Slot::empty && slot.place > place)
            --slot.place;
    }
}

void Dictionary::removeAll()
{
    m_entries.clear();
    m_index.clear();
}

// Same order as values(), so equal positions in both belong to one entry.
std::vector<String> Dictionary::keys() const
{
    std::vector<String> keys;
    keys.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        keys.push_back(entry.first);
    return keys;
}

std::vector<Value> Dictionary::values() const
{
    std::vector<Value> values;
    values.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        values.push_back(entry.second);
    return values;
}

void Dictionary::addEntries(const Dictionary& other)
{
    if (&other == this)
        return;
    for (const auto& [key, value] : other.m_entries)
        set(key, value);
}

void Dictionary::addEntries(Dictionary&& other)
{
    // Without this, the removeAll below would empty the dictionary itself.
    if (&other == this)
        return;
    // Keys are copied; just the values are moved.
    for (auto& [key, value] : other.m_entries)
        set(key, std::move(value));
    other.removeAll();
}

bool Dictionary::operator==(const Dictionary& other) const
{
    if (size() != other.size())
        return false;
    // Keys are unique, so with equal sizes finding each key on one side is enough.
    for (const auto& [key, value] : m_entries) {
        auto* otherValue = other.get(key);
        if (!otherValue || !(*otherValue == value))
            return false;
    }
    return true;
}

String Dictionary::description() const
{
    return Value(*this).description();
}

} // namespace pf
