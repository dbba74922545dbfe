#pragma once

#include "platform/persistence/ManagedObjectContext.h"

#include <cstdint>
#include <vector>

namespace ManagedObjectContext_MTLibraryAdditions {

// The ids of the podcast's episodes: option 2 oldest first, 1 newest first, anything else the store's order.
std::vector<pf::ManagedObjectIDRef> episodeIdsForPodcastUuid(
    pf::ManagedObjectContext&, const pf::String& podcastUuid, int32_t sortOptions);

} // namespace ManagedObjectContext_MTLibraryAdditions
