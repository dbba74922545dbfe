#pragma once

#include "platform/assistant/AssistantObject.h"
#include "platform/assistant/AssistantServiceCommand.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/nowplaying/SystemAppPlaybackQueue.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantRemoteControlDestination.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pf {
class AssistantDomainObject;
}

// The road of every play and subscribe request to a player, the mapping of its outcome to the assistant's result,
// and the speed commands' now-playing test and rate send. Class operations only.
//
// The playback operations block the calling thread while the routing module talks to the platform, which answers
// some of its questions on the main queue: never call them on the main thread.
class POUtilities {
public:
    POUtilities() = delete;

    // (status: the target's first return status, remoteError: the routing module's send error, assistantError: 0, 6
    // or 7)
    using PlaybackCompletion = std::function<void(uint32_t status, uint32_t remoteError, int64_t assistantError)>;
    using ResultCompletion = std::function<void(std::shared_ptr<pf::AssistantObject>)>;
    using ErrorCompletion = std::function<void(pf::ErrorRef)>;

    // The uuid or store identifier: the last path component of the object's identifier URL.
    static pf::String identifierFromDomainObject(const pf::AssistantDomainObject*);
    // "device" for the user's library, "store" for the store catalogue: the identifier URL's host.
    static pf::String typeFromDomainObject(const pf::AssistantDomainObject*);

    // An empty identifier answers (2, 0, 0) without sending anything.
    static void performPodcastsPlaybackRequestWithIdentifier(const pf::String& identifier, const pf::String& assetInfo,
        const std::vector<pf::String>& hashedRouteUIDs, bool startPlaying, const pf::String& context,
        PlaybackCompletion);
    // Sends the queue to the destination resolved from the route UIDs; a refusal with status 1, 2 or 10 (or
    // forceWavry) routes this device's audio to the requested devices and sends the queue to the local app instead.
    // The identifiers are taken over: a show's queue holds hundreds of long ones, so callers move them in.
    static void performPodcastsPlaybackRequestWithIdentifiers(std::vector<pf::String> identifiers,
        const pf::String& assetInfo, const std::vector<pf::String>& hashedRouteUIDs, bool forceWavry, bool startPlaying,
        const pf::String& context, PlaybackCompletion);

    static pf::SystemAppPlaybackQueueRef createPlaybackQueueFromRequestIdentifiers(
        std::vector<pf::String> identifiers, bool startPlaying);
    // Both take the queue over; the routing module lets it go when the reply has arrived.
    static void sendPlaybackQueueToDestination(pf::SystemAppPlaybackQueueRef&& queue,
        const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context, PlaybackCompletion);
    static void sendPlaybackQueueUsingWavryWithOriginalDestination(pf::SystemAppPlaybackQueueRef&& queue,
        const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context, PlaybackCompletion);
    static void modifyLocalContextForWavryingToDevicesAtDestination(
        const MTAssistantRemoteControlDestinationRef& destination, ErrorCompletion);

    // An AssistantCommandSucceeded or AssistantCommandFailed.
    static std::shared_ptr<pf::AssistantObject> commandStatusForRemoteStatus(
        uint32_t status, uint32_t remoteError, int64_t assistantError, bool isRemoteStorePlayback);

    // Whether the podcast app is this device's now-playing application. Blocks the calling thread for the service's
    // answer, at most nowPlayingTimeout seconds; no answer in time counts as not playing.
    static constexpr double nowPlayingTimeout = 5.0;
    static bool isPodcastsNowPlaying();

    // Sends the rate to this device's now-playing application; the completion gets the success, or the failure with
    // the given code when a status other than 0 or 3 comes back. It runs on a global queue.
    static void setPlaybackRate(float rate, int64_t failureErrorCode, ResultCompletion);

    // Runs a handler's body with a completion that passes on only the first answer. When the body throws before it
    // has answered, the request is answered with a plain failure, so that every request gets exactly one answer.
    using Answer = pf::AssistantServiceCommand::Completion;
    static void answerExactlyOnce(Answer completion, const std::function<void(const Answer&)>& body);
};

// Decoded route UID -> the hashed UID it came from. Waits at most 5 seconds for the assistant service's security
// connection and answers with what arrived by then; decodes not started by then are dropped, and one still running
// is waited for, so that none runs once this returns.
pf::Dictionary POAssistantDecodeHashedRouteUIDs(const std::vector<pf::String>& hashedRouteUIDs);
