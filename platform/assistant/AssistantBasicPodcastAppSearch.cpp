/*
 * Registers the podcast app search as a kind of AssistantCommand and ties each key to a getter and
 * setter pair, so that the host can create a search by class name and fill it in by key.
 */
#include "platform/assistant/AssistantBasicPodcastAppSearch.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantBasicPodcastAppSearch, "AssistantCommand")
{
    // These strings are the keys a request is written with, so renaming one breaks requests even
    // though the C++ still compiles.
    builder.property("query", &AssistantBasicPodcastAppSearch::query, &AssistantBasicPodcastAppSearch::setQuery)
        .property(
            "maxResults", &AssistantBasicPodcastAppSearch::maxResults, &AssistantBasicPodcastAppSearch::setMaxResults)
        .property("acceptPodcastCollections", &AssistantBasicPodcastAppSearch::acceptPodcastCollections,
            &AssistantBasicPodcastAppSearch::setAcceptPodcastCollections)
        .property("acceptPodcastStations", &AssistantBasicPodcastAppSearch::acceptPodcastStations,
            &AssistantBasicPodcastAppSearch::setAcceptPodcastStations);
}

} // namespace pf
