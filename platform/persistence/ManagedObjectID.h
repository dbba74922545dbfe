#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <memory>

namespace pf {

class EntityDescription;
class PersistentStore;

// The identity of one persistent object. A newly inserted object has a temporary id until its first save gives
// it a permanent one: the store it lives in and its row key. A store hands out one id instance per row, so
// ids of one coordinator can also be compared by identity (as Value does); use isEqual() across coordinators.
class ManagedObjectID : public Object {
public:
    // Use PersistentStore::objectID / ManagedObjectID::temporary.
    ManagedObjectID(const EntityDescription&, std::weak_ptr<PersistentStore>,
        std::shared_ptr<const String> storeIdentifier, int64_t primaryKey, uint64_t temporaryNumber);
    static std::shared_ptr<ManagedObjectID> temporary(const EntityDescription&);

    const EntityDescription& entity() const { return *m_entity; }
    const String& entityName() const;
    bool isTemporaryID() const { return m_temporaryNumber != 0; }
    // Null for a temporary id, or when the store has been removed.
    std::shared_ptr<PersistentStore> persistentStore() const { return m_store.lock(); }
    // The identifier (uuid) of the store; null for a temporary id.
    const String& storeIdentifier() const;
    // The row key; 0 for a temporary id.
    int64_t primaryKey() const { return m_primaryKey; }

    // "x-objectstore://<store uuid>/<entity>/p<key>"; a temporary id gives "x-objectstore:///<entity>/t<number>",
    // which no coordinator resolves.
    URL URIRepresentation() const;

    // Same store identifier, entity and key (or the same temporary id).
    bool isEqual(const ManagedObjectID&) const;
    size_t hashValue() const;

    String className() const override { return "ManagedObjectID"; }
    String description() const override;

private:
    const EntityDescription* m_entity;
    std::weak_ptr<PersistentStore> m_store;
    std::shared_ptr<const String> m_storeIdentifier; // shared by every id of the store
    int64_t m_primaryKey;
    uint64_t m_temporaryNumber;
};

using ManagedObjectIDRef = std::shared_ptr<ManagedObjectID>;

// Hashing and equality of ids by value, for maps keyed by id.
struct ManagedObjectIDHash {
    size_t operator()(const ManagedObjectIDRef& id) const { return id ? id->hashValue() : 0; }
};
struct ManagedObjectIDEqual {
    bool operator()(const ManagedObjectIDRef& a, const ManagedObjectIDRef& b) const
    {
        return a == b || (a && b && a->isEqual(*b));
    }
};

} // namespace pf
