#pragma once

#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <vector>

namespace ManagedObjectContext_GVWorkaround {

// Loads the current store values of the given objects (typically the context's updated ones) into the context: one
// unfaulted "self IN %@" fetch per entity over the permanent ids, each answer touched. Objects without an id or with
// a temporary one are left out, though their entity still gets its fetch. A failed fetch is skipped.
void workaround11293869ForUpdatedSet(pf::ManagedObjectContext&, const std::vector<pf::ManagedObjectRef>& objects);

} // namespace ManagedObjectContext_GVWorkaround
