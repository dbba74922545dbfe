#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObject.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pf {

class Notification;

// The objects of one objects-did-change notification, indexed once for every fetched results controller that hears
// it: a thousand controllers on one context each ask whether the change concerns them, and each answer costs
// what the controller holds, not what the change holds. The notification's sets keep the objects alive.
class ManagedObjectChanges : public Object {
public:
    // changedKeys: for each updated object, the names of its properties changed since the last save; std::nullopt
    // when they are not known (a merge reloads whole objects), which makes every key count as changed.
    ManagedObjectChanges(const std::vector<ManagedObjectRef>& inserted, const std::vector<ManagedObjectRef>& updated,
        const std::vector<ManagedObjectRef>& deleted, bool changedKeysKnown);

    // The managed objects of a notification's set (or array) under key.
    static std::vector<ManagedObjectRef> objectsUnder(const Notification&, const char* key);
    // The index a context attached to the notification, or one made from its sets (as unknown keys).
    static std::shared_ptr<const ManagedObjectChanges> of(const Notification&);

    const std::vector<const ManagedObject*>& inserted(const String& entityName) const;
    const std::vector<const ManagedObject*>& updated(const String& entityName) const;
    const std::vector<const ManagedObject*>& deleted() const { return m_deleted; }
    bool isUpdated(const ManagedObject* object) const { return m_updatedSet.count(object); }
    bool isDeleted(const ManagedObject* object) const { return m_deletedSet.count(object); }

    // Calls visit with every updated object of the entity that changed in one of keys, or in keys not known;
    // keys std::nullopt stands for every key. visit answers false to stop.
    void forEachUpdatedTouching(const String& entityName, const std::optional<std::vector<String>>& keys,
        const std::function<bool(const ManagedObject*)>& visit) const;

    String className() const override { return "ManagedObjectChanges"; }

private:
    struct EntityUpdates {
        std::vector<const ManagedObject*> all;
        std::vector<const ManagedObject*> unknownKeys;
        std::unordered_map<String, std::vector<const ManagedObject*>> byKey;
    };

    std::unordered_map<String, std::vector<const ManagedObject*>> m_inserted;
    std::unordered_map<String, EntityUpdates> m_updated;
    std::vector<const ManagedObject*> m_deleted;
    std::unordered_set<const ManagedObject*> m_updatedSet;
    std::unordered_set<const ManagedObject*> m_deletedSet;
};

// The user-info key under which a context's objects-did-change notification carries its ManagedObjectChanges.
inline constexpr const char* ManagedObjectChangesKey = "changeIndex";

} // namespace pf
