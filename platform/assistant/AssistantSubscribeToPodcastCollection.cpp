/*
 * Registers the request to subscribe to a show as a kind of AssistantCommand, with its keys bound
 * to accessors.
 */
#include "platform/assistant/AssistantSubscribeToPodcastCollection.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantSubscribeToPodcastCollection, "AssistantCommand")
{
    // The route key here is the singular "hashedRouteUID" and holds one string, whereas the play
    // requests use "hashedRouteUIDs" with a list.
    builder
        .property("podcastCollection", &AssistantSubscribeToPodcastCollection::podcastCollection,
            &AssistantSubscribeToPodcastCollection::setPodcastCollection)
        .property("hashedRouteUID", &AssistantSubscribeToPodcastCollection::hashedRouteUID,
            &AssistantSubscribeToPodcastCollection::setHashedRouteUID)
        .property("assetInfo", &AssistantSubscribeToPodcastCollection::assetInfo,
            &AssistantSubscribeToPodcastCollection::setAssetInfo);
}

} // namespace pf
