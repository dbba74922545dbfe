/*
 * Registers the request to play a station as a kind of AssistantCommand, with its keys bound to
 * accessors.
 */
#include "platform/assistant/AssistantPlayPodcastStation.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantPlayPodcastStation, "AssistantCommand")
{
    // The key is "station", although the search result lists its stations under "podcastStations".
    builder.property("station", &AssistantPlayPodcastStation::station, &AssistantPlayPodcastStation::setStation)
        .property("hashedRouteUIDs", &AssistantPlayPodcastStation::hashedRouteUIDs,
            &AssistantPlayPodcastStation::setHashedRouteUIDs)
        .property(
            "startPlaying", &AssistantPlayPodcastStation::startPlaying, &AssistantPlayPodcastStation::setStartPlaying);
}

} // namespace pf
