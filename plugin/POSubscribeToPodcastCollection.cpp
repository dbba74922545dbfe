/*
 * Carries a subscription to the podcast app as a playback request that does not ask for playback.
 * The show's identifier is wrapped in a subscribe URL and sent through POUtilities to the named
 * route, and the status that comes back is translated into an assistant result. Sending and
 * answering are asynchronous, so the translation is static and does without the command object.
 */
#include "plugin/POSubscribeToPodcastCollection.h"

#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantCommandSucceeded.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/foundation/Format.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POConstants.h"
#include "plugin/POUtilities.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

#include <vector>

PF_REGISTER_CLASS(POSubscribeToPodcastCollection, "AssistantSubscribeToPodcastCollection")
{
}

namespace {

const pf::Log& commandLog()
{
    POLogInitIfNeeded();
    return POLogContextCommand;
}

} // namespace

void POSubscribeToPodcastCollection::performWithCompletion(Completion completion, const pf::AssistantServiceHelperRef&)
{
    // The body runs before this call returns, so it may use this; the reply callback inside it may
    // run later and captures only answer.
    POUtilities::answerExactlyOnce(std::move(completion), [this](const POUtilities::Answer& answer) {
        if (auto failure = _validate()) {
            answer(failure->dictionary());
            return;
        }
        pf::String identifier = _subscribeRequestIdentifier();
        commandLog().info("Subscribing to Podcast with orrinId: %@",
            pf::Lazy([this] { return POUtilities::identifierFromDomainObject(podcastCollection().get()); }));
        // An empty list stands for this device. At most one route is passed on.
        std::vector<pf::String> routeUIDs;
        if (hashedRouteUID().length() != 0)
            routeUIDs.push_back(hashedRouteUID());
        // The false is startPlaying: the queue only delivers the subscribe URL and does not
        // request immediate playback.
        POUtilities::performPodcastsPlaybackRequestWithIdentifier(identifier, assetInfo(), routeUIDs, false, refId(),
            [answer](uint32_t status, uint32_t remoteError, int64_t) {
                // The third value, the assistant error, has no part in the result of a
                // subscription.
                answer(_commandStatusForRemoteStatus(status, remoteError)->dictionary());
            });
    });
}

std::shared_ptr<pf::AssistantObject> POSubscribeToPodcastCollection::_validate() const
{
    // Null means no objection, so each request goes on to be sent.
    return nullptr;
}

pf::String POSubscribeToPodcastCollection::_subscribeRequestIdentifier() const
{
    // "podcasts://subscribe?storeCollectionId=<id>", the id encoded as a query value so that it stays one value.
    return MTPlaybackIdentifierUtil::_playbackRequestIdentifierWithHost(
        "subscribe", "storeCollectionId", POUtilities::identifierFromDomainObject(podcastCollection().get()));
}

std::shared_ptr<pf::AssistantObject> POSubscribeToPodcastCollection::_commandStatusForRemoteStatus(
    uint32_t status, uint32_t remoteError)
{
    // A remote error outranks the status: remote error 5 with status 0 is a failure with the
    // reason "Remlink error code 5".
    if (remoteError != 0)
        return pf::AssistantCommandFailed::commandFailedWithReason(
            pf::format("Remlink error code %ld", static_cast<int64_t>(remoteError)));
    // These meanings hold for subscribing only. POUtilities::commandStatusForRemoteStatus reads
    // the same numbers differently, with 10 as explicit content and 2 as a general failure, so the
    // two tables cannot be merged.
    switch (status) {
    case 0:
        commandLog().info("Subscribe command succeeded");
        return pf::AssistantCommandSucceeded::commandSucceeded();
    case 10:
        commandLog().info("Subscribe command failed because it is not subscribeable");
        return pf::AssistantCommandFailed::commandFailedWithErrorCode(pf::AssistantUnsubscribablePodcastErrorCode);
    case 2:
        commandLog().info("Subscribe command failed because user was already subscribed");
        return pf::AssistantCommandFailed::commandFailedWithErrorCode(pf::AssistantAlreadySubscribedToPodcastErrorCode);
    case 1:
        commandLog().error("Subscribe command failed because we could not find the podcast at this time");
        return pf::AssistantCommandFailed::commandFailed();
    default:
        commandLog().error("Subscribe command failed with an unexpected error code: %u", status);
        return pf::AssistantCommandFailed::commandFailed();
    }
}
