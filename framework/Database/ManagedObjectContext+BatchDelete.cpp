/*
 * Fetches the matches into a list first, then deletes and saves in portions, so the saves along
 * the way do not change what is walked. For 250 matches it saves after 100, after 200 and once for
 * the last 50.
 */
#include "framework/Database/ManagedObjectContext+BatchDelete.h"
#include "framework/Database/ManagedObjectContext+GVAdditions.h"

namespace ManagedObjectContext_BatchDelete {

static constexpr size_t deletionsPerSave = 100;

void batchDeleteEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& matching, const std::vector<pf::String>&)
{
    auto objects = ManagedObjectContext_GVAdditions::unbatchedObjectsWithPredicate(context, matching, entityName);
    size_t unsaved = 0;
    for (auto& object : objects) {
        context.deleteObject(object);
        if (++unsaved == deletionsPerSave) {
            context.save();
            unsaved = 0;
        }
    }
    // Skipped when the count is an exact multiple of deletionsPerSave, as the loop has then saved
    // the last portion.
    if (unsaved)
        context.save();
}

} // namespace ManagedObjectContext_BatchDelete
