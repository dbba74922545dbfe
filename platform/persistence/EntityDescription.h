#pragma once

#include "platform/persistence/AttributeDescription.h"
#include "platform/persistence/RelationshipDescription.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pf {

class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;

// One kind of persistent object: its attributes and relationships and the class its objects are made of.
class EntityDescription {
public:
    using InstanceFactory = std::function<std::shared_ptr<ManagedObject>()>;

    explicit EntityDescription(const String& name);

    const String& name() const { return m_name; }
    const ManagedObjectModel* managedObjectModel() const { return m_model; }

    // The class of the entity's objects; plain ManagedObject when none is set.
    const String& managedObjectClassName() const { return m_className; }
    void setManagedObjectClass(const String& className, InstanceFactory);
    template <typename T> void setManagedObjectClass(const String& className)
    {
        setManagedObjectClass(className, [] { return std::make_shared<T>(); });
    }
    std::shared_ptr<ManagedObject> makeInstance() const;

    // Adding properties is allowed until the model is in use. Names are identifiers: a letter or "_", then
    // letters, digits or "_".
    AttributeDescription& addAttribute(const String& name, AttributeType);
    RelationshipDescription& addRelationship(const String& name, const String& destinationEntityName,
        const String& inverseName, bool toMany = false, bool ordered = false);

    const std::vector<AttributeDescriptionRef>& attributes() const { return m_attributes; }
    const std::vector<RelationshipDescriptionRef>& relationships() const { return m_relationships; }
    const AttributeDescription* attribute(const String& name) const;
    const RelationshipDescription* relationship(const String& name) const;
    bool hasProperty(const String& name) const { return m_propertyIndex.count(name); }
    // How many attributes have a stored slot (see AttributeDescription::storedSlot).
    size_t storedSlotCount() const { return m_storedSlotCount; }

    // A new object of this entity inserted into the context (through the context's insertObject).
    static std::shared_ptr<ManagedObject> insertNewObjectForEntityForName(
        const String& entityName, const std::shared_ptr<ManagedObjectContext>&);

private:
    friend class ManagedObjectModel;
    void checkMutable() const;

    String m_name;
    size_t m_storedSlotCount { 0 };
    String m_className;
    InstanceFactory m_factory;
    std::vector<AttributeDescriptionRef> m_attributes;
    std::vector<RelationshipDescriptionRef> m_relationships;
    struct PropertyLocation {
        bool isRelationship;
        size_t index;
    };
    std::unordered_map<String, PropertyLocation> m_propertyIndex;
    const ManagedObjectModel* m_model { nullptr };
};

using EntityDescriptionRef = std::shared_ptr<EntityDescription>;

} // namespace pf
