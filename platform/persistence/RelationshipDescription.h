#pragma once

#include "platform/foundation/String.h"

#include <memory>

namespace pf {

class EntityDescription;

enum class DeleteRule {
    NoAction, // leave the destination as it is
    Nullify, // remove the deleted object from the destination's inverse (the default)
    Cascade, // delete the destination too
};

// A to-one, to-many or ordered to-many link to another entity, with its inverse.
class RelationshipDescription {
public:
    RelationshipDescription(
        const String& name, const String& destinationEntityName, const String& inverseName, bool toMany, bool ordered)
        : m_name(name)
        , m_destinationEntityName(destinationEntityName)
        , m_inverseName(inverseName)
        , m_isToMany(toMany)
        , m_isOrdered(toMany && ordered)
    {
    }

    const String& name() const { return m_name; }
    const String& destinationEntityName() const { return m_destinationEntityName; }
    // Null when the relationship has no inverse.
    const String& inverseName() const { return m_inverseName; }
    bool isToMany() const { return m_isToMany; }
    bool isOrdered() const { return m_isOrdered; }
    DeleteRule deleteRule() const { return m_deleteRule; }
    void setDeleteRule(DeleteRule rule) { m_deleteRule = rule; }

    // Resolved when the model is finalised.
    const EntityDescription* entity() const { return m_entity; }
    const EntityDescription* destinationEntity() const { return m_destination; }
    const RelationshipDescription* inverseRelationship() const { return m_inverse; }
    size_t index() const { return m_index; }

private:
    friend class EntityDescription;
    friend class ManagedObjectModel;

    String m_name;
    String m_destinationEntityName;
    String m_inverseName;
    bool m_isToMany;
    bool m_isOrdered;
    DeleteRule m_deleteRule { DeleteRule::Nullify };
    const EntityDescription* m_entity { nullptr };
    const EntityDescription* m_destination { nullptr };
    const RelationshipDescription* m_inverse { nullptr };
    size_t m_index { 0 };
};

using RelationshipDescriptionRef = std::shared_ptr<RelationshipDescription>;

} // namespace pf
