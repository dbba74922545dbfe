/*
 * Collects the attributes and relationships of an entity and finds them again by name. Both kinds
 * go into vectors in the order they are added, and one name index covers them together, so a name
 * is unique across the two. Changes go through checkMutable and stop once the model is finalized.
 * Look-ups scan a short vector and use the index for a longer one, with a per-thread memory of
 * recent answers in front of it for attributes.
 */
#include "platform/persistence/EntityDescription.h"

#include "platform/foundation/Exception.h"
#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/ManagedObjectModel.h"

#include <array>
#include <cstdint>

namespace pf {

EntityDescription::EntityDescription(const String& name)
    : m_name(name)
{
}

// An entity that belongs to no model yet, or to one not finalized, may still change. Methods that
// modify the entity call this first, so a refused call leaves it untouched.
void EntityDescription::checkMutable() const
{
    if (m_model && m_model->isFinalized())
        Exception::raise(InternalInconsistencyException, "Can't modify an immutable model.");
}

void EntityDescription::setManagedObjectClass(const String& className, InstanceFactory factory)
{
    checkMutable();
    m_className = className;
    m_factory = std::move(factory);
}

std::shared_ptr<ManagedObject> EntityDescription::makeInstance() const
{
    auto object = m_factory ? m_factory() : std::make_shared<ManagedObject>();
    // A factory that was set may still hand back null; callers are promised an object.
    PF_ASSERT_PARAM(object);
    return object;
}

AttributeDescription& EntityDescription::addAttribute(const String& name, AttributeType type)
{
    checkMutable();
    if (m_propertyIndex.count(name))
        Exception::raise(InvalidArgumentException, "Entity " + m_name + " already has a property named " + name);
    auto attribute = std::make_shared<AttributeDescription>(name, type);
    attribute->m_index = m_attributes.size();
    // A plain back pointer: the attribute does not keep its entity alive, and the entity must stay
    // at this address.
    attribute->m_entity = this;
    bool kept = type == AttributeType::String || type == AttributeType::Binary || type == AttributeType::Transformable;
    // Slots are numbered apart from indexes. Adding a String, an Integer32 and a Binary gives
    // indexes 0, 1, 2 and slots 0, SIZE_MAX, 1. From the 65th such attribute on, the slot stays
    // SIZE_MAX.
    if (kept && m_storedSlotCount < 64)
        attribute->m_storedSlot = m_storedSlotCount++;
    // The position is the size before the push below, so this must come first.
    m_propertyIndex.emplace(name, PropertyLocation { false, m_attributes.size() });
    m_attributes.push_back(attribute);
    // The reference survives later additions, since the vector holds pointers and its growth does
    // not move the attribute itself.
    return *attribute;
}

RelationshipDescription& EntityDescription::addRelationship(
    const String& name, const String& destinationEntityName, const String& inverseName, bool toMany, bool ordered)
{
    checkMutable();
    if (m_propertyIndex.count(name))
        Exception::raise(InvalidArgumentException, "Entity " + m_name + " already has a property named " + name);
    auto relationship
        = std::make_shared<RelationshipDescription>(name, destinationEntityName, inverseName, toMany, ordered);
    relationship->m_index = m_relationships.size();
    relationship->m_entity = this;
    // The index counts within m_relationships, not across all properties; the flag tells a look-up
    // which vector it belongs to.
    m_propertyIndex.emplace(name, PropertyLocation { true, m_relationships.size() });
    m_relationships.push_back(relationship);
    return *relationship;
}

// Accessors look properties up by name on every call; among a handful of names, comparing them (length first)
// costs less than hashing the key.
static constexpr size_t linearLookupLimit = 8;

const AttributeDescription* EntityDescription::attribute(const String& name) const
{
    if (m_attributes.size() <= linearLookupLimit) {
        for (auto& attribute : m_attributes) {
            if (attribute->name() == name)
                return attribute.get();
        }
        return nullptr;
    }
    // A predicate asks for the same key, held in the same storage, of object after object: each thread remembers
    // recent answers by entity and key storage. The name is compared before an answer is trusted, since the storage
    // of a key may since hold another text.
    struct Remembered {
        const EntityDescription* entity { nullptr };
        const char16_t* key { nullptr };
        size_t index { 0 };
    };
    constexpr size_t slots = 256;
    thread_local std::array<Remembered, slots> remembered {};
    const std::u16string& key = name.characters();
    // Picks one of 256 entries from the two addresses. The shifts discard low bits that alignment
    // leaves mostly constant, and the mask works because the slot count is a power of two. Keys
    // that collide simply overwrite each other.
    auto& entry = remembered[((reinterpret_cast<uintptr_t>(key.data()) >> 3) ^ (reinterpret_cast<uintptr_t>(this) >> 4))
        & (slots - 1)];
    // Another entity with fewer attributes may now live at the remembered address, so the index is
    // checked against the current vector before it is used.
    if (entry.entity == this && entry.key == key.data() && entry.index < m_attributes.size()) {
        auto* attribute = m_attributes[entry.index].get();
        if (attribute->name().characters() == key)
            return attribute;
    }
    auto it = m_propertyIndex.find(name);
    // A relationship's index would point at an unrelated attribute, so a name of that kind answers
    // null. Misses are not remembered and go through the index each time.
    if (it == m_propertyIndex.end() || it->second.isRelationship)
        return nullptr;
    entry = { this, key.data(), it->second.index };
    return m_attributes[it->second.index].get();
}

// Works like attribute() but without the per-thread memory: a scan for up to eight relationships,
// the shared name index beyond that.
const RelationshipDescription* EntityDescription::relationship(const String& name) const
{
    if (m_relationships.size() <= linearLookupLimit) {
        for (auto& relationship : m_relationships) {
            if (relationship->name() == name)
                return relationship.get();
        }
        return nullptr;
    }
    auto it = m_propertyIndex.find(name);
    if (it == m_propertyIndex.end() || !it->second.isRelationship)
        return nullptr;
    return m_relationships[it->second.index].get();
}

std::shared_ptr<ManagedObject> EntityDescription::insertNewObjectForEntityForName(
    const String& entityName, const std::shared_ptr<ManagedObjectContext>& context)
{
    PF_ASSERT_PARAM(context);
    return context->insertNewObjectForEntityForName(entityName);
}

} // namespace pf
