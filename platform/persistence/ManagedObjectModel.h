#pragma once

#include "platform/persistence/EntityDescription.h"

#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// The entities of an object graph, declared in code. The model becomes immutable the first time a store
// coordinator uses it (finalize()); relationships and inverses are resolved and checked then.
class ManagedObjectModel : public Object {
public:
    static std::shared_ptr<ManagedObjectModel> create();

    EntityDescription& addEntity(const String& name);
    const std::vector<EntityDescriptionRef>& entities() const { return m_entities; }
    // Null when the model has no entity of that name.
    const EntityDescription* entity(const String& name) const;
    EntityDescriptionRef entityRef(const String& name) const;

    // Resolves destinations and inverses; throws InvalidArgumentException for a name that is not an identifier,
    // a missing destination entity or an inverse that does not point back. Safe to call more than once.
    void finalize();
    bool isFinalized() const;

    // A stable hash of everything that shapes the store: entity, attribute and relationship names, attribute
    // types, relationship kinds and destinations. Sixteen lower-case hex digits. Finalises the model.
    String versionHash();

    String className() const override { return "ManagedObjectModel"; }

private:
    std::vector<EntityDescriptionRef> m_entities;
    mutable std::mutex m_lock;
    bool m_isFinalized { false };
    String m_versionHash;
};

using ManagedObjectModelRef = std::shared_ptr<ManagedObjectModel>;

} // namespace pf
