/*
 * Works in two passes: the first sorts permanent ids into one list per entity name, the second
 * runs a fetch for each list and touches what comes back. Nothing is returned, so the effect lies
 * wholly in what the fetches load into the context.
 */
#include "framework/Database/ManagedObjectContext+GVWorkaround.h"
#include "framework/Utilities/Error+GrafelExtras.h"
#include "platform/foundation/Array.h"
#include "platform/persistence/FetchRequest.h"

#include <utility>

namespace ManagedObjectContext_GVWorkaround {

void workaround11293869ForUpdatedSet(
    pf::ManagedObjectContext& context, const std::vector<pf::ManagedObjectRef>& objects)
{
    // Entities in the order first seen, so the fetches run in a stable order.
    std::vector<std::pair<pf::String, pf::Array>> groups;
    for (auto& object : objects) {
        if (!object)
            continue;
        const pf::String& entityName = object->entity().name();
        auto group = std::find_if(groups.begin(), groups.end(), [&](auto& entry) { return entry.first == entityName; });
        if (group == groups.end()) {
            groups.emplace_back(entityName, pf::Array());
            // emplace_back may move the vector's storage, so the iterator is taken anew instead of
            // reusing the one from the search.
            group = std::prev(groups.end());
        }
        auto& objectID = object->objectID();
        // A temporary id belongs to an object that has not been saved, so no stored row could
        // match it.
        if (objectID && !objectID->isTemporaryID())
            group->second.push_back(pf::Value(std::static_pointer_cast<pf::Object>(objectID)));
    }
    for (auto& [entityName, ids] : groups) {
        pf::FetchRequest request(entityName);
        request.setReturnsObjectsAsFaults(false);
        request.setPredicate(pf::Predicate::withFormat("self IN %@", ids));
        pf::ErrorRef error;
        auto answer = context.executeFetchRequest(request, &error);
        // A failure ends only this entity's turn; the groups after it are still fetched.
        if (!answer)
            continue;
        for (auto& value : *answer) {
            if (auto object = std::dynamic_pointer_cast<pf::ManagedObject>(value.objectValue()))
                object->willAccessValueForKey(pf::String());
        }
    }
}

} // namespace ManagedObjectContext_GVWorkaround
