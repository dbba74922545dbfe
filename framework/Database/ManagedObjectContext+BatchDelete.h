#pragma once

#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/Predicate.h"

#include <vector>

namespace ManagedObjectContext_BatchDelete {

// Deletes every match, saving the context after each 100 deletions and once more for the rest, so that pending
// deletions stay bounded. Save errors are not looked at; no match means no save. The key paths are accepted for
// callers and not used. Call it on the context's queue.
void batchDeleteEntity(pf::ManagedObjectContext&, const pf::String& entityName, const pf::PredicateRef& matching,
    const std::vector<pf::String>& prefetchRelationships);

} // namespace ManagedObjectContext_BatchDelete
