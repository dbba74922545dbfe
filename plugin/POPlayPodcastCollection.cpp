/*
 * Turns a request to play a show into playback queue identifiers and starts them. The show's type
 * picks the builder: "device" shows are looked up by uuid, "store" shows by store identifier, and
 * other types give an empty list. The list is validated before playback is requested, and the
 * status that comes back is translated into the answer.
 */
#include "plugin/POPlayPodcastCollection.h"

#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POConstants.h"
#include "plugin/POUtilities.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

#include <algorithm>
#include <limits>
#include <utility>

PF_REGISTER_CLASS(POPlayPodcastCollection, "AssistantPlayPodcastCollection")
{
}

void POPlayPodcastCollection::performWithCompletion(Completion completion, const pf::AssistantServiceHelperRef&)
{
    POUtilities::answerExactlyOnce(std::move(completion), [this](const POUtilities::Answer& answer) {
        bool isRemoteStorePlayback = false;
        // Stays 0 unless the routed "device" branch hands it to its builder, so local and store
        // queues pass false for the `queueStatus != 0` argument below.
        uint64_t queueStatus = 0;
        auto identifiers = _playbackQueueIdentifiers(&isRemoteStorePlayback, &queueStatus);
        if (auto failure = _validate(identifiers)) {
            answer(failure->dictionary());
            return;
        }
        // A queue with an episode that cannot be streamed goes straight to the local player routed to the devices.
        POUtilities::performPodcastsPlaybackRequestWithIdentifiers(std::move(identifiers), assetInfo(),
            hashedRouteUIDs(), queueStatus != 0, startPlaying(), refId(),
            [answer, isRemoteStorePlayback](uint32_t status, uint32_t remoteError, int64_t assistantError) {
                // The store flag was copied after the identifiers were built, so it already holds
                // the value the chosen branch gave it.
                answer(POUtilities::commandStatusForRemoteStatus(
                    status, remoteError, assistantError, isRemoteStorePlayback)
                           ->dictionary());
            });
    });
}

std::shared_ptr<pf::AssistantObject> POPlayPodcastCollection::_validate(
    const std::vector<pf::String>& identifiers) const
{
    // An empty list fails, and so does one holding only empty strings. One usable entry is enough:
    // {"", "x"} passes, and both entries are sent on.
    bool hasIdentifier = std::any_of(
        identifiers.begin(), identifiers.end(), [](auto& identifier) { return identifier.length() != 0; });
    return hasIdentifier ? nullptr : pf::AssistantCommandFailed::commandFailed();
}

std::vector<pf::String> POPlayPodcastCollection::_playbackQueueIdentifiers(
    bool* isRemoteStorePlayback, uint64_t* queueStatus) const
{
    auto* collection = podcastCollection().get();
    pf::String type = POUtilities::typeFromDomainObject(collection);
    pf::String identifier = POUtilities::identifierFromDomainObject(collection);
    // A null identifier gives an empty list rather than a list holding a null string. An empty but
    // non-null one is kept here and rejected by _validate.
    auto single = [](const pf::String& identifier) {
        return identifier.isNull() ? std::vector<pf::String> {} : std::vector<pf::String> { identifier };
    };

    if (type == pf::String("device")) {
        // With routes the builder may return several identifiers and reports through queueStatus;
        // without them there is at most one, built with the requested episode order.
        if (!hashedRouteUIDs().empty())
            return MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid(
                identifier, 0, std::numeric_limits<int64_t>::max(), queueStatus);
        return single(
            MTPlaybackIdentifierUtil::localPlaybackQueueIdentifierForPodcastUuid(identifier, episodePlaybackOrder()));
    }
    if (type == pf::String("store")) {
        if (isRemoteStorePlayback)
            *isRemoteStorePlayback = true;
        return single(
            MTPlaybackIdentifierUtil::playbackQueueIdentifierForPodcastOrrinId(identifier, episodePlaybackOrder()));
    }
    POLogInitIfNeeded();
    POLogContextCommand.error("unable to create a play queue for identifier: %@",
        pf::Private(collection ? collection->identifier().description() : pf::String()));
    // The empty list makes _validate return the plain failure, so an unknown type is answered
    // without a playback request.
    return {};
}
