/*
 * Lists the ids of one podcast's episodes by matching the podcast uuid and turning a numeric sort
 * option into an order by publication date.
 */
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTLibraryAdditions.h"

namespace ManagedObjectContext_MTLibraryAdditions {

std::vector<pf::ManagedObjectIDRef> episodeIdsForPodcastUuid(
    pf::ManagedObjectContext& context, const pf::String& podcastUuid, int32_t sortOptions)
{
    // Stays empty for values other than 1 and 2, so the fetch then gets no order; true in a
    // descriptor means ascending.
    std::vector<pf::SortDescriptor> sortDescriptors;
    if (sortOptions == 2)
        sortDescriptors = { { kEpisodePubDate, true } };
    else if (sortOptions == 1)
        sortDescriptors = { { kEpisodePubDate, false } };
    return ManagedObjectContext_MTAdditions::objectIdsInEntity(context, kMTEpisodeEntityName,
        pf::Predicate::withFormat("%K == %@", kEpisodePodcastUuid, podcastUuid), sortDescriptors);
}

} // namespace ManagedObjectContext_MTLibraryAdditions
