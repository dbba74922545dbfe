/*
 * Registers the request to play one episode as a kind of AssistantCommand, with the keys through
 * which the host fills it in.
 */
#include "platform/assistant/AssistantPlayPodcastEpisode.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantPlayPodcastEpisode, "AssistantCommand")
{
    // The key "podcastEpisode" is bound to a plain AssistantDomainObject, so an episode is
    // described by an identifier and a title only.
    builder
        .property("podcastEpisode", &AssistantPlayPodcastEpisode::podcastEpisode,
            &AssistantPlayPodcastEpisode::setPodcastEpisode)
        .property("assetInfo", &AssistantPlayPodcastEpisode::assetInfo, &AssistantPlayPodcastEpisode::setAssetInfo)
        .property("hashedRouteUIDs", &AssistantPlayPodcastEpisode::hashedRouteUIDs,
            &AssistantPlayPodcastEpisode::setHashedRouteUIDs)
        .property(
            "startPlaying", &AssistantPlayPodcastEpisode::startPlaying, &AssistantPlayPodcastEpisode::setStartPlaying);
}

} // namespace pf
