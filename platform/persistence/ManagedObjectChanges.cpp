/*
 * Indexes one notice of changed objects by entity name, so a listener can ask about its own entity
 * without scanning the rest. The constructor sorts the inserted, updated and deleted objects into
 * lists, and files updated ones by changed key as well; the lookups then only read. An index
 * attached to the notification is reused, otherwise one is built from the object collections in
 * its user info. The index holds plain pointers, so something else must keep the objects alive
 * while it is in use.
 */
#include "platform/persistence/ManagedObjectChanges.h"

#include "platform/notifications/Notification.h"
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ManagedObjectContext.h"

namespace pf {

namespace {

    // The lookups return references, so the empty answer must outlive the call.
    const std::vector<const ManagedObject*> noObjects;

}

std::vector<ManagedObjectRef> ManagedObjectChanges::objectsUnder(const Notification& notification, const char* key)
{
    std::vector<ManagedObjectRef> objects;
    const Value& value = notification.userInfo()[key];
    // Elements that are not managed objects are skipped; a value that is neither a set nor an
    // array gives an empty result.
    auto add = [&](const Value& element) {
        if (auto object = element.objectAs<ManagedObject>())
            objects.push_back(std::move(object));
    };
    if (value.isSet()) {
        for (const auto& element : value.setValue())
            add(element);
    } else if (value.isArray()) {
        for (const auto& element : value.arrayValue())
            add(element);
    }
    return objects;
}

ManagedObjectChanges::ManagedObjectChanges(const std::vector<ManagedObjectRef>& inserted,
    const std::vector<ManagedObjectRef>& updated, const std::vector<ManagedObjectRef>& deleted, bool changedKeysKnown)
{
    for (const auto& object : inserted)
        m_inserted[object->entity().name()].push_back(object.get());
    m_updatedSet.reserve(updated.size());
    for (const auto& object : updated) {
        m_updatedSet.insert(object.get());
        auto& entity = m_updated[object->entity().name()];
        entity.all.push_back(object.get());
        std::vector<String> keys;
        // Read here because the names cover only changes since the last save; without them the
        // object lands in unknownKeys.
        if (changedKeysKnown)
            keys = object->changedPropertyNames();
        // An update with no recorded change (its changes were saved or undone) may still differ from what a
        // controller last saw: it counts as changed everywhere.
        if (keys.empty()) {
            entity.unknownKeys.push_back(object.get());
            continue;
        }
        for (const auto& key : keys)
            entity.byKey[key].push_back(object.get());
    }
    m_deleted.reserve(deleted.size());
    for (const auto& object : deleted) {
        m_deleted.push_back(object.get());
        m_deletedSet.insert(object.get());
    }
}

std::shared_ptr<const ManagedObjectChanges> ManagedObjectChanges::of(const Notification& notification)
{
    if (const Value* attached = notification.userInfo().get(ManagedObjectChangesKey)) {
        if (auto changes = attached->objectAs<ManagedObjectChanges>())
            return changes;
    }
    // With false, every updated object is filed under unknownKeys, so a query for any key visits
    // it.
    return std::make_shared<ManagedObjectChanges>(objectsUnder(notification, InsertedObjectsKey),
        objectsUnder(notification, UpdatedObjectsKey), objectsUnder(notification, DeletedObjectsKey), false);
}

const std::vector<const ManagedObject*>& ManagedObjectChanges::inserted(const String& entityName) const
{
    auto found = m_inserted.find(entityName);
    return found == m_inserted.end() ? noObjects : found->second;
}

const std::vector<const ManagedObject*>& ManagedObjectChanges::updated(const String& entityName) const
{
    auto found = m_updated.find(entityName);
    return found == m_updated.end() ? noObjects : found->second.all;
}

// No keys means every updated object of the entity, while an empty list visits only those with
// unknown keys. The walk ends as soon as visit returns false.
void ManagedObjectChanges::forEachUpdatedTouching(const String& entityName,
    const std::optional<std::vector<String>>& keys, const std::function<bool(const ManagedObject*)>& visit) const
{
    auto found = m_updated.find(entityName);
    if (found == m_updated.end())
        return;
    const EntityUpdates& entity = found->second;
    if (!keys) {
        for (const auto* object : entity.all) {
            if (!visit(object))
                return;
        }
        return;
    }
    for (const auto* object : entity.unknownKeys) {
        if (!visit(object))
            return;
    }
    for (const auto& key : *keys) {
        auto objects = entity.byKey.find(key);
        if (objects == entity.byKey.end())
            continue;
        // An object is visited once per matching key: if it changed a and b and both are asked
        // for, visit sees it twice and must tolerate that.
        for (const auto* object : objects->second) {
            if (!visit(object))
                return;
        }
    }
}

} // namespace pf
