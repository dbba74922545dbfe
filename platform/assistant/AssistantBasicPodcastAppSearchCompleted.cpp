/*
 * Registers the search result with its two list keys as a kind of AssistantObject, and creates
 * results that the caller then fills through the setters.
 */
#include "platform/assistant/AssistantBasicPodcastAppSearchCompleted.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantBasicPodcastAppSearchCompleted, "AssistantObject")
{
    builder
        .property("podcastCollections", &AssistantBasicPodcastAppSearchCompleted::podcastCollections,
            &AssistantBasicPodcastAppSearchCompleted::setPodcastCollections)
        .property("podcastStations", &AssistantBasicPodcastAppSearchCompleted::podcastStations,
            &AssistantBasicPodcastAppSearchCompleted::setPodcastStations);
}

std::shared_ptr<AssistantBasicPodcastAppSearchCompleted> AssistantBasicPodcastAppSearchCompleted::create()
{
    // Both lists start as nullopt, which is distinct from a list that is present but empty: that
    // one means the search looked and found nothing.
    return std::make_shared<AssistantBasicPodcastAppSearchCompleted>();
}

} // namespace pf
