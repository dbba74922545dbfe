/*
 * Stores objects by id pointer in two tiers: vectors indexed by row, one per table and subtable,
 * and a linear-probing hash table for the rest. tryEmplace() looks in both before it adds, so a
 * key sits in one of them at a time. m_size counts both tiers, m_sparseSize the live hash entries,
 * and m_used those plus the tombstones.
 */
#include "platform/persistence/ObjectRegistry.h"

#include "platform/persistence/ManagedObject.h"

#include <algorithm>

namespace pf {

// Dense tables stay within a few slots per registered object; rows keyed beyond that go to the sparse table.
static constexpr size_t denseSlack = 4096;
static constexpr int64_t denseLimit = int64_t(1) << 26;

static size_t hashKey(ObjectRegistry::Key key)
{
    // Alignment leaves the lowest address bits with little to tell ids apart, so they are shifted
    // out before the multiplication.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull);
}

ObjectRegistry::DenseTable* ObjectRegistry::denseTable(const Place& place) const
{
    // Look-ups leave the remembered table alone, so that reading stays free of writes.
    auto matches
        = [&](const DenseTable& table) { return table.table == place.table && table.subtable == place.subtable; };
    // The bounds check also covers an empty m_dense, as clear() leaves it.
    if (m_lastDense < m_dense.size() && matches(m_dense[m_lastDense]))
        return &m_dense[m_lastDense];
    for (auto& table : m_dense) {
        if (matches(table))
            return &table;
    }
    return nullptr;
}

ObjectRegistry::ObjectRef* ObjectRegistry::find(Key key, const Place& place) const
{
    if (!isLive(key))
        return nullptr;
    if (place.isDense()) {
        if (auto* table = denseTable(place); table && static_cast<uint64_t>(place.index) < table->slots.size()) {
            auto& slot = table->slots[static_cast<size_t>(place.index)];
            if (slot.key == key)
                return &slot.object;
        }
    }
    // A dense place does not prove a dense entry: another id may have held the slot, or the index
    // lay beyond the allowance at insertion.
    return m_sparseSize ? findSparse(key) : nullptr;
}

std::pair<ObjectRegistry::ObjectRef*, bool> ObjectRegistry::tryEmplace(Key key, const Place& place)
{
    if (auto* existing = find(key, place))
        return { existing, false };
    if (place.isDense() && place.index < denseLimit) {
        auto index = static_cast<size_t>(place.index);
        auto* table = denseTable(place);
        if (table)
            m_lastDense = static_cast<size_t>(table - m_dense.data());
        // An empty registry without a hint allows 4096 slots; with 1000 entries it is 4 * 1000 +
        // 4096 = 8096.
        size_t allowance = 4 * std::max(m_size, m_reserved) + denseSlack;
        if (!table && index < allowance) {
            m_lastDense = m_dense.size();
            table = &m_dense.emplace_back(DenseTable { place.table, place.subtable, {} });
        }
        // Doubling keeps repeated growth cheap, within the allowance: 3000 slots and index 3000
        // ask for 6000 and get 4096 when that is the allowance.
        if (table && index >= table->slots.size() && index < allowance)
            table->slots.resize(std::min(std::max(index + 1, table->slots.size() * 2), allowance));
        if (table && index < table->slots.size() && !table->slots[index].key) {
            auto& slot = table->slots[index];
            slot.key = key;
            ++m_size;
            return { &slot.object, true };
        }
    }
    return emplaceSparse(key);
}

bool ObjectRegistry::erase(Key key, const Place& place)
{
    if (!isLive(key))
        return false;
    if (place.isDense()) {
        if (auto* table = denseTable(place); table && static_cast<uint64_t>(place.index) < table->slots.size()) {
            auto& slot = table->slots[static_cast<size_t>(place.index)];
            if (slot.key == key) {
                // No tombstone is needed here, as no probe path runs through a dense slot.
                slot.key = nullptr;
                slot.object.reset();
                --m_size;
                return true;
            }
        }
    }
    return m_sparseSize && eraseSparse(key);
}

void ObjectRegistry::reserve(size_t count)
{
    // Rows mostly land in the dense tables, which grow as they come; the hint lets them grow ahead of the count.
    m_reserved = count;
}

void ObjectRegistry::clear()
{
    m_dense.clear();
    m_lastDense = 0;
    m_reserved = 0;
    m_keys.clear();
    m_values.clear();
    m_sparseSize = 0;
    m_used = 0;
    m_size = 0;
}

// ---- The sparse table ----

size_t ObjectRegistry::slotFor(Key key) const
{
    // The capacity is a power of two, so the mask works as a modulo. The probe ends because
    // emplaceSparse() keeps at least half of the slots null.
    size_t mask = m_keys.size() - 1;
    size_t slot = hashKey(key) & mask;
    while (m_keys[slot] && m_keys[slot] != key)
        slot = (slot + 1) & mask;
    return slot;
}

ObjectRegistry::ObjectRef* ObjectRegistry::findSparse(Key key) const
{
    if (m_keys.empty())
        return nullptr;
    size_t slot = slotFor(key);
    return m_keys[slot] == key ? &m_values[slot] : nullptr;
}

std::pair<ObjectRegistry::ObjectRef*, bool> ObjectRegistry::emplaceSparse(Key key)
{
    // Tombstones count, since they lengthen probes too. With 16 slots the ninth use triggers this:
    // up to 3 live entries rehash at 16, 4 or more go to 32.
    if ((m_used + 1) * 2 > m_keys.size()) {
        // Mostly tombstones: clean up in place; else grow.
        bool sparse = m_sparseSize * 4 < m_keys.size();
        rehash(m_keys.empty() ? 16 : (sparse ? m_keys.size() : m_keys.size() * 2));
    }
    // Reuse the first tombstone on the probe path, else the empty slot.
    size_t mask = m_keys.size() - 1;
    size_t slot = hashKey(key) & mask;
    // The key must be known to be absent, as tryEmplace() has checked; otherwise a reused
    // tombstone could hide a second copy further along.
    while (isLive(m_keys[slot]))
        slot = (slot + 1) & mask;
    if (!m_keys[slot])
        ++m_used;
    m_keys[slot] = key;
    ++m_sparseSize;
    ++m_size;
    return { &m_values[slot], true };
}

bool ObjectRegistry::eraseSparse(Key key)
{
    if (m_keys.empty())
        return false;
    size_t slot = slotFor(key);
    if (m_keys[slot] != key)
        return false;
    // A null here would cut the probe path to keys placed beyond this slot. m_used stays, as the
    // tombstone still takes up room.
    m_keys[slot] = tombstone();
    m_values[slot].reset();
    --m_sparseSize;
    --m_size;
    return true;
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
    // Tombstones were not carried over, so only live entries are in use.
    m_used = m_sparseSize;
}

} // namespace pf
