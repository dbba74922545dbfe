#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pf {

class ManagedObject;
class ManagedObjectID;

// The registered objects of a context by id instance: an open-addressing table, because a fetch registers every
// row it reads and a node per object would cost an allocation each.
class ObjectRegistry {
public:
    using Key = const ManagedObjectID*;
    using ObjectRef = std::shared_ptr<ManagedObject>;

    // Null when absent. The pointer stays valid until the next insertion.
    ObjectRef* find(Key) const;
    // The slot for the key, and whether it was added (empty) now.
    std::pair<ObjectRef*, bool> tryEmplace(Key);
    void set(Key key, ObjectRef object) { *tryEmplace(key).first = std::move(object); }
    bool erase(Key);
    void reserve(size_t count);
    void clear();
    size_t size() const { return m_size; }
    bool empty() const { return !m_size; }

    template <typename Function> void forEach(Function&& function) const
    {
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (isLive(m_keys[i]))
                function(m_keys[i], m_values[i]);
        }
    }

private:
    static Key tombstone() { return reinterpret_cast<Key>(uintptr_t(1)); }
    static bool isLive(Key key) { return key && key != tombstone(); }
    size_t slotFor(Key) const;
    void rehash(size_t capacity);

    std::vector<Key> m_keys; // capacity is a power of two (or zero)
    mutable std::vector<ObjectRef> m_values;
    size_t m_size { 0 };
    size_t m_used { 0 }; // live entries and tombstones
};

} // namespace pf
