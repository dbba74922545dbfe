#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pf {

class ManagedObject;
class ManagedObjectID;

// The registered objects of a context by id instance. A fetch registers every row it reads, so most objects sit in
// dense tables indexed by row key (one table per entity and store: rows of a fetch or a relationship land next to
// each other); the rest (temporary ids, scattered keys, keys of a position already taken) go to an open-addressing
// table. Either way an entry belongs to its id instance alone: a dense slot answers only for the key it holds, so two
// ids never share an entry, whatever their places.
class ObjectRegistry {
public:
    using Key = const ManagedObjectID*;
    using ObjectRef = std::shared_ptr<ManagedObject>;

    // Where a key may sit in the dense tables: a table (two tags, e.g. entity and store) and a row index above 0.
    // The default place is none: the key lives in the open-addressing table.
    struct Place {
        const void* table { nullptr };
        const void* subtable { nullptr };
        int64_t index { 0 };
        bool isDense() const { return table && index > 0; }
    };

    // Null when absent. The pointer stays valid until the next insertion. A key must always be given the same
    // place.
    ObjectRef* find(Key, const Place&) const;
    // The slot for the key, and whether it was added (empty) now.
    std::pair<ObjectRef*, bool> tryEmplace(Key, const Place&);
    void set(Key key, ObjectRef object, const Place& place) { *tryEmplace(key, place).first = std::move(object); }
    bool erase(Key, const Place&);
    ObjectRef* find(Key key) const { return find(key, Place()); }
    std::pair<ObjectRef*, bool> tryEmplace(Key key) { return tryEmplace(key, Place()); }
    void set(Key key, ObjectRef object) { set(key, std::move(object), Place()); }
    bool erase(Key key) { return erase(key, Place()); }
    // A hint that count entries are coming in all: dense tables may grow that far ahead.
    void reserve(size_t count);
    void clear();
    size_t size() const { return m_size; }
    bool empty() const { return !m_size; }

    template <typename Function> void forEach(Function&& function) const
    {
        for (auto& table : m_dense) {
            for (auto& slot : table.slots) {
                if (slot.key)
                    function(slot.key, slot.object);
            }
        }
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (isLive(m_keys[i]))
                function(m_keys[i], m_values[i]);
        }
    }

private:
    struct DenseSlot {
        Key key { nullptr };
        ObjectRef object;
    };
    struct DenseTable {
        const void* table;
        const void* subtable;
        std::vector<DenseSlot> slots;
    };

    static Key tombstone() { return reinterpret_cast<Key>(uintptr_t(1)); }
    static bool isLive(Key key) { return key && key != tombstone(); }
    DenseTable* denseTable(const Place&) const;
    size_t slotFor(Key) const;
    void rehash(size_t capacity);
    ObjectRef* findSparse(Key) const;
    std::pair<ObjectRef*, bool> emplaceSparse(Key);
    bool eraseSparse(Key);

    mutable std::vector<DenseTable> m_dense; // few: one per entity and store in use
    size_t m_lastDense { 0 }; // the table of the last insertion
    size_t m_reserved { 0 };

    std::vector<Key> m_keys; // capacity is a power of two (or zero)
    mutable std::vector<ObjectRef> m_values;
    size_t m_sparseSize { 0 };
    size_t m_used { 0 }; // live entries and tombstones
    size_t m_size { 0 }; // dense and sparse
};

} // namespace pf
