#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ManagedObjectID.h"
#include "platform/runtime/KeyValueCoding.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class ManagedObjectContext;
class ManagedObject;
using ManagedObjectRef = std::shared_ptr<ManagedObject>;

// Raised when a fault cannot be fulfilled because its row is gone.
inline constexpr const char* ObjectInaccessibleException = "ObjectInaccessibleException";

// An object of an entity, living in one context. Its values are read and written through key-value coding or the
// typed accessors; relationships hold objects of the same context and keep their inverses in step. An object whose
// values have not been loaded is a fault: the first access loads them from the store (once).
//
// Subclasses (one per entity that needs its own operations) add typed properties over these accessors and may
// override the life-cycle hooks; they are registered with EntityDescription::setManagedObjectClass.
class ManagedObject : public Object, public KeyValueCoding {
public:
    ManagedObject();
    ~ManagedObject() override;

    const EntityDescription& entity() const { return *m_entity; }
    const ManagedObjectIDRef& objectID() const { return m_objectID; }
    // Null after the context is gone or the object was removed from it.
    std::shared_ptr<ManagedObjectContext> managedObjectContext() const { return m_context.lock(); }

    bool isInserted() const { return m_isInserted; }
    // Has unsaved changes and is neither inserted nor deleted.
    bool isUpdated() const;
    bool isDeleted() const { return m_isDeleted; }
    bool isFault() const { return m_isFault; }
    bool hasChanges() const { return m_isInserted || m_isDeleted || m_hasChangedProperties; }
    // The changed properties with their current values (relationships as objects or arrays of objects).
    Dictionary changedValues() const;
    // The names of the properties changed since the last save, in the entity's order.
    std::vector<String> changedPropertyNames() const;

    // Key-value coding: attributes as values, to-one relationships as the object (none when empty), to-many ones
    // as an Array of objects (ordered relationships in their order). Unknown keys raise UndefinedKeyException.
    // Setting a relationship takes an object, none, or an Array or Set of objects.
    Value valueForKey(const String& key) const override;
    void setValueForKey(const Value&, const String& key) override;
    // The same without change notices and without firing the fault's awake hook twice.
    Value primitiveValueForKey(const String& key) const;
    // The held value of an attribute, fault fired, without a copy; null when the key is not an attribute. Valid until
    // the object changes.
    const Value* attributeValueForKey(const String& key) const;
    // The same, tried first at the attribute index hint names (a relaxed atomic shared by the callers of one key),
    // which is set to the index found.
    const Value* attributeValueForKey(const String& key, std::atomic<uint32_t>& indexHint) const;
    void setPrimitiveValueForKey(const Value&, const String& key);

    // Typed accessors over valueForKey / setValueForKey.
    // The string and data accessors answer the held value (null when none); it changes with the object.
    const String& stringForKey(const String& key) const;
    std::optional<int64_t> integerForKey(const String& key) const;
    std::optional<double> doubleForKey(const String& key) const;
    bool boolForKey(const String& key) const;
    std::optional<Date> dateForKey(const String& key) const;
    const Data& dataForKey(const String& key) const;
    void setString(const String& key, const String& value) { setValueForKey(Value(value), key); }
    void setInteger(const String& key, std::optional<int64_t>);
    void setDouble(const String& key, std::optional<double>);
    void setBool(const String& key, bool value) { setValueForKey(Value(value), key); }
    void setDate(const String& key, std::optional<Date>);
    void setData(const String& key, const Data& value) { setValueForKey(value.isNull() ? Value() : Value(value), key); }

    // Relationships.
    ManagedObjectRef objectForKey(const String& key) const; // to-one
    void setObjectForKey(const ManagedObjectRef&, const String& key); // to-one
    std::vector<ManagedObjectRef> objectsForKey(const String& key) const; // to-many, in order
    void setObjectsForKey(const std::vector<ManagedObjectRef>&, const String& key); // to-many
    void addObjectForKey(const ManagedObjectRef&, const String& key); // to-many: appends when not a member
    void insertObjectForKey(const ManagedObjectRef&, size_t index, const String& key); // ordered to-many
    void removeObjectForKey(const ManagedObjectRef&, const String& key); // to-many

    // Change notices. Every change of a property through the accessors above is framed by will/did change; the
    // hooks tell the object's observers.
    enum class ChangePhase { Will, Did };
    using ChangeObserver = std::function<void(ManagedObject&, const String& key, ChangePhase)>;
    uint64_t addChangeObserver(ChangeObserver);
    void removeChangeObserver(uint64_t token);
    virtual void willChangeValueForKey(const String& key);
    virtual void didChangeValueForKey(const String& key);
    // Fires the fault; key may be null.
    void willAccessValueForKey(const String& key) const;

    // Life-cycle hooks.
    virtual void awakeFromInsert() { }
    virtual void awakeFromFetch() { }
    virtual void willSave() { }
    virtual void didSave() { }
    virtual void prepareForDeletion() { }
    virtual void willTurnIntoFault() { }
    virtual void didTurnIntoFault() { }

    String className() const override;
    String description() const override;

private:
    friend class ManagedObjectContext;

    struct RelationshipSlot {
        bool loaded { false };
        int64_t foreignKey { 0 }; // to-one, from the row, until loaded
        std::vector<ManagedObjectRef> objects; // to-one: zero or one
    };

    void fireFault() const;
    size_t attributeIndex(const String& key) const; // SIZE_MAX when not an attribute
    const RelationshipDescription& relationshipNamed(const String& key) const;
    [[noreturn]] void undefinedKey(const String& key) const;
    RelationshipSlot& loadedSlot(const RelationshipDescription&) const;
    // Relationship slots are made on first use, from the keys a row leaves after the attributes.
    void ensureSlots() const;
    void markChanged(size_t propertyIndex);
    void setAttribute(const AttributeDescription&, const Value&, bool notify);

    // One side of a relationship; the public operations pair them for the inverse.
    void rawSetToOne(const RelationshipDescription&, const ManagedObjectRef&);
    void rawAdd(const RelationshipDescription&, const ManagedObjectRef&);
    void rawRemove(const RelationshipDescription&, const ManagedObject*);
    void link(const RelationshipDescription&, const ManagedObjectRef&);
    void unlink(const RelationshipDescription&, const ManagedObjectRef&);
    void assignRelationship(const RelationshipDescription&, const Value&);

    void clearStorage();
    // Columns of the fetched row that wait as bytes (see PersistentStore::Row) become values on first access.
    void decodeStored(size_t attributeIndex) const
    {
        if (m_pendingColumns)
            decodeStoredSlow(attributeIndex);
    }
    void decodeStoredSlow(size_t attributeIndex) const;
    void decodeAllStored() const;
    void dropStored() const
    {
        m_pendingColumns = 0;
        m_storedColumns = std::string();
    }

    const EntityDescription* m_entity { nullptr };
    ManagedObjectIDRef m_objectID;
    std::weak_ptr<ManagedObjectContext> m_context;
    ManagedObjectContext* m_contextPointer { nullptr };
    mutable std::vector<Value> m_values;
    mutable std::vector<RelationshipSlot> m_relationships;
    mutable uint64_t m_pendingColumns { 0 };
    mutable std::string m_storedColumns;
    bool isChanged(size_t propertyIndex) const { return propertyIndex < m_changed.size() && m_changed[propertyIndex]; }

    std::vector<bool> m_changed; // by property: attributes first, then relationships; empty until a change
    int64_t m_version { 0 };
    mutable bool m_isFault { false };
    mutable bool m_valuesLoaded { false };
    bool m_isInserted { false };
    bool m_isDeleted { false };
    bool m_hasChangedProperties { false };
    bool m_isTrackedAsUpdated { false };
    bool m_isPendingUpdate { false };
    uint64_t m_updatedSequence { 0 }; // when the context last began to track it as updated: m_updated's order
    struct Observer {
        uint64_t token;
        ChangeObserver callback;
    };
    std::vector<Observer> m_observers;
    uint64_t m_nextObserverToken { 1 };
};

} // namespace pf
