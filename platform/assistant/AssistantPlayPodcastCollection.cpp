/*
 * Registers the request to play a show as a kind of AssistantCommand, tying its keys to accessors
 * so that the host can fill it in before performing it.
 */
#include "platform/assistant/AssistantPlayPodcastCollection.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantPlayPodcastCollection, "AssistantCommand")
{
    // The show is itself an assistant object, so in the request's dictionary form it appears as a
    // nested dictionary under "podcastCollection". The reference identifier is not listed because
    // AssistantCommand registers it.
    builder
        .property("podcastCollection", &AssistantPlayPodcastCollection::podcastCollection,
            &AssistantPlayPodcastCollection::setPodcastCollection)
        .property("episodePlaybackOrder", &AssistantPlayPodcastCollection::episodePlaybackOrder,
            &AssistantPlayPodcastCollection::setEpisodePlaybackOrder)
        .property(
            "assetInfo", &AssistantPlayPodcastCollection::assetInfo, &AssistantPlayPodcastCollection::setAssetInfo)
        .property("hashedRouteUIDs", &AssistantPlayPodcastCollection::hashedRouteUIDs,
            &AssistantPlayPodcastCollection::setHashedRouteUIDs)
        .property("startPlaying", &AssistantPlayPodcastCollection::startPlaying,
            &AssistantPlayPodcastCollection::setStartPlaying);
}

} // namespace pf
