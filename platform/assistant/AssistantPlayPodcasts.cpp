/*
 * Registers the request to play the user's podcasts as a kind of AssistantCommand, with its keys
 * bound to accessors.
 */
#include "platform/assistant/AssistantPlayPodcasts.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantPlayPodcasts, "AssistantCommand")
{
    // No key names an item: the request covers the user's podcasts as a whole.
    builder
        .property("episodePlaybackOrder", &AssistantPlayPodcasts::episodePlaybackOrder,
            &AssistantPlayPodcasts::setEpisodePlaybackOrder)
        .property(
            "hashedRouteUIDs", &AssistantPlayPodcasts::hashedRouteUIDs, &AssistantPlayPodcasts::setHashedRouteUIDs)
        .property("startPlaying", &AssistantPlayPodcasts::startPlaying, &AssistantPlayPodcasts::setStartPlaying);
}

} // namespace pf
