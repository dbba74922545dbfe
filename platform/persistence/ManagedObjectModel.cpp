/*
 * Collects entity descriptions, then checks them, links their relationships and freezes them under
 * a hash of the schema. addEntity() works until finalize() has succeeded, and versionHash()
 * finalises first if nobody has. The methods that read or change the frozen state hold m_lock,
 * while the two look-ups by name do not take it, so the locked methods can call them.
 */
#include "platform/persistence/ManagedObjectModel.h"

#include "platform/foundation/Exception.h"

#include <cstdio>

namespace pf {

static bool isIdentifier(const String& name)
{
    if (name.isEmpty())
        return false;
    for (uint64_t i = 0; i < name.length(); ++i) {
        char16_t c = name.characterAt(i);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        // A digit counts from the second character on: "a1" passes, while "1a" fails at i = 0.
        if (!letter && !(digit && i))
            return false;
    }
    return true;
}

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::create()
{
    return std::make_shared<ManagedObjectModel>();
}

EntityDescription& ManagedObjectModel::addEntity(const String& name)
{
    std::lock_guard guard(m_lock);
    if (m_isFinalized)
        Exception::raise(InternalInconsistencyException, "Can't modify an immutable model.");
    // This look-up must stay free of the lock, since m_lock is held here and is not recursive.
    if (entity(name))
        Exception::raise(InvalidArgumentException, "The model already has an entity named " + name);
    auto entity = std::make_shared<EntityDescription>(name);
    entity->m_model = this;
    m_entities.push_back(entity);
    return *entity;
}

const EntityDescription* ManagedObjectModel::entity(const String& name) const
{
    for (auto& entity : m_entities) {
        if (entity->name() == name)
            return entity.get();
    }
    return nullptr;
}

EntityDescriptionRef ManagedObjectModel::entityRef(const String& name) const
{
    for (auto& entity : m_entities) {
        if (entity->name() == name)
            return entity;
    }
    return nullptr;
}

bool ManagedObjectModel::isFinalized() const
{
    std::lock_guard guard(m_lock);
    return m_isFinalized;
}

void ManagedObjectModel::finalize()
{
    std::lock_guard guard(m_lock);
    if (m_isFinalized)
        return;
    // The finalised flag is set at the very end, so after a failure the model can still be
    // changed, and the next call checks everything again.
    auto fail = [](const String& reason) { Exception::raise(InvalidArgumentException, reason); };
    for (auto& entity : m_entities) {
        if (!isIdentifier(entity->name()))
            fail("Entity name is not an identifier: " + entity->name());
        for (auto& attribute : entity->attributes()) {
            if (!isIdentifier(attribute->name()))
                fail("Attribute name is not an identifier: " + attribute->name());
            if (attribute->attributeType() == AttributeType::Undefined
                || attribute->attributeType() == AttributeType::ObjectID)
                fail("Attribute " + attribute->name() + " has no storable type");
        }
        for (auto& relationship : entity->relationships()) {
            if (!isIdentifier(relationship->name()))
                fail("Relationship name is not an identifier: " + relationship->name());
            auto* destination = this->entity(relationship->destinationEntityName());
            if (!destination)
                fail("Relationship " + entity->name() + "." + relationship->name() + " has no destination entity "
                    + relationship->destinationEntityName());
            relationship->m_destination = destination;
        }
    }
    // A second pass, because an inverse is looked up through m_destination, which the first pass
    // must have set.
    for (auto& entity : m_entities) {
        for (auto& relationship : entity->relationships()) {
            if (relationship->inverseName().isEmpty())
                continue;
            auto* inverse = relationship->m_destination->relationship(relationship->inverseName());
            // The inverse must lead back to this entity and, if it names an inverse itself, name
            // this relationship. When only one side names the other, only that side gets m_inverse
            // here.
            if (!inverse || inverse->destinationEntityName() != entity->name()
                || (!inverse->inverseName().isEmpty() && inverse->inverseName() != relationship->name()))
                fail("Relationship " + entity->name() + "." + relationship->name() + " has no matching inverse "
                    + relationship->inverseName());
            relationship->m_inverse = inverse;
        }
    }

    // FNV-1a over a canonical description of the schema.
    String canonical;
    // Entities enter in the order they were added, so another order gives another hash. An entity
    // Note with one to-many relationship reads "E:Note;R:tags:Tag:many;". Inverse names do not
    // enter.
    for (auto& entity : m_entities) {
        canonical += "E:" + entity->name() + ";";
        for (auto& attribute : entity->attributes())
            canonical += "A:" + attribute->name() + ":" + attributeTypeName(attribute->attributeType()) + ";";
        for (auto& relationship : entity->relationships()) {
            canonical += "R:" + relationship->name() + ":" + relationship->destinationEntityName() + ":"
                + (relationship->isToMany() ? (relationship->isOrdered() ? "ordered" : "many") : "one") + ";";
        }
    }
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : canonical.utf8()) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    // Sixteen digits and the terminating zero.
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    m_versionHash = String(text);
    m_isFinalized = true;
}

String ManagedObjectModel::versionHash()
{
    // finalize() takes and releases m_lock itself, so it has to run before the guard below.
    finalize();
    std::lock_guard guard(m_lock);
    return m_versionHash;
}

} // namespace pf
