/*
 * Sends single remote commands and turns their outcome into assistant replies. The route functions
 * search for an endpoint, send to it and report a status; the hashed-route one first finds out
 * which app is playing there. The feedback function goes through origin, supported commands and
 * now-playing info before it sends. The steps are chained callbacks, so each lambda carries the
 * values the later ones need.
 */
#include "podcasts/Classes/Utility/Routing/MTAssistantCommands.h"

#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantCommandSucceeded.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/assistant/AssistantUpNextInsertLocations.h"
#include "platform/foundation/Exception.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/nowplaying/ReconnaissanceSession.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantLog.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantDiscovery.h"

#include <algorithm>

namespace {

// Applies to each search. A send to a hashed route searches twice, one after the other, so it can
// wait for two such limits.
constexpr double searchTimeout = 5.0;

pf::NowPlayingService& service()
{
    return pf::NowPlayingService::shared();
}

pf::Dictionary succeeded()
{
    return pf::AssistantCommandSucceeded::commandSucceeded()->dictionary();
}
pf::Dictionary failed()
{
    return pf::AssistantCommandFailed::commandFailed()->dictionary();
}
pf::Dictionary failedWithCode(int64_t code)
{
    return pf::AssistantCommandFailed::commandFailedWithErrorCode(code)->dictionary();
}

} // namespace

// Calls back before returning, with no origin, so callers go on with a null origin. The completion
// is required.
void MPAssistantWatchGetCompanionOriginIfAvailable(const std::function<void(pf::NowPlayingOriginRef)>& completion)
{
    PF_ASSERT_PARAM(completion);
    completion(nullptr);
}

// Searches for the destination's devices and sends the command to the endpoint found. The
// destination is read at once and must not be null; the completion may be empty.
void MPAssistantSendBarebonesCommandToDestination(uint32_t command, const pf::Dictionary& options,
    const MTAssistantRemoteControlDestinationRef& destination, MTAssistantSendCommandCompletion completion)
{
    pf::Dictionary routed = MTAssistantRoutedOptions(options);
    // A destination without a UID list searches with an empty one.
    auto uids = destination->outputDeviceUIDs().value_or(std::vector<pf::String>());
    auto session = pf::ReconnaissanceSession::create(uids, pf::NowPlayingEndpointFeatureNone);
    // The callback holds the session, which keeps it alive until the search reports.
    session->beginSearch(searchTimeout,
        [session, command, routed, destination, completion = std::move(completion)](
            const pf::OutputDevices&, pf::NowPlayingEndpointRef endpoint, pf::ErrorRef error) {
            // Starts as a failure, so a search error reports it unchanged; otherwise the send
            // writes its own status here.
            uint32_t status = pf::NowPlayingStatusCommandFailed;
            if (!error) {
                MPAssistantLog().log("Attempting to send command %@ to endpoint %@...",
                    pf::NowPlayingService::commandDescription(command), endpoint);
                // Setting the playback queue is the one command sent with option 1.
                uint32_t sendOptions = command == pf::NowPlayingCommandSetPlaybackQueue ? 1 : 0;
                _MPAssistantSendCommandToEndpoint(endpoint, command, routed, sendOptions, destination, &status);
            }
            // Only the status carries information here; the second value is fixed at 0 and no
            // reply statuses are passed.
            if (completion)
                completion(status, 0, std::nullopt);
        });
}

// Runs search, client lookup and send in turn; an error in any of them ends in the one failed
// reply. The completion is required and is called once on each path.
void MPAssistantSendBarebonesCommandToHashedRouteUIDs(uint32_t command, const pf::Dictionary& options,
    const std::vector<pf::String>& hashedUIDs, MTAssistantResultCompletion completion)
{
    PF_ASSERT_PARAM(completion);
    // Exactly one route is accepted: an empty list or two routes fail before any search starts.
    if (hashedUIDs.size() != 1) {
        completion(failed());
        return;
    }
    auto uids = MTAssistantDecodeHashedRouteUIDs(hashedUIDs).keys();
    auto session = pf::ReconnaissanceSession::create(uids, pf::NowPlayingEndpointFeatureRemoteControl);
    session->beginSearch(searchTimeout,
        [session, command, options, hashedUIDs, completion](
            const pf::OutputDevices&, pf::NowPlayingEndpointRef endpoint, pf::ErrorRef error) {
            // This search only served to find the endpoint; the send below opens a session of its
            // own.
            session->end();
            if (error) {
                completion(failed());
                return;
            }
            // An endpoint or device may be missing; the lookup then gets a null origin instead of
            // stopping here.
            auto device = endpoint ? endpoint->externalDevice() : nullptr;
            auto origin = device ? device->customOrigin() : nullptr;
            service().nowPlayingClient(origin, pf::dispatch::Queue::main(),
                [command, options, hashedUIDs, completion](pf::NowPlayingClientRef client, pf::ErrorRef error) {
                    if (error) {
                        completion(failed());
                        return;
                    }
                    // Addresses the app now playing on the route. Without a client the bundle
                    // identifier is null.
                    auto destination = MPAssistantCreateRemoteControlDestinationForBundleIdentifier(
                        hashedUIDs, client ? client->bundleIdentifier() : pf::String());
                    MPAssistantSendBarebonesCommandToDestination(command, options, destination,
                        [completion](uint32_t status, int64_t, const MTAssistantReturnStatuses&) {
                            // Status 0 is success; any other value becomes the plain failed reply,
                            // and the number is dropped.
                            completion(status ? failed() : succeeded());
                        });
                });
        });
}

// Support means that the command is in the list reported for the origin, so an empty list answers
// false.
void MTAssistantIsCommandSupportedForOrigin(
    uint32_t command, const pf::NowPlayingOriginRef& origin, std::function<void(bool)> completion)
{
    PF_ASSERT_PARAM(completion);
    service().supportedCommands(origin, pf::dispatch::Queue::main(),
        [command, completion = std::move(completion)](std::vector<uint32_t> commands) {
            completion(std::find(commands.begin(), commands.end(), command) != commands.end());
        });
}

// Sends a feedback command to the now-playing app and answers with success or a code telling why
// the item cannot take it. The completion may be empty; the command is still sent when supported.
void MTAssistantSendFeedbackCommand(uint32_t command, MTAssistantResultCompletion completion)
{
    MPAssistantLog().log("Sending feedback command %@", pf::NowPlayingService::commandDescription(command));
    MPAssistantWatchGetCompanionOriginIfAvailable([command, completion](pf::NowPlayingOriginRef origin) {
        MTAssistantIsCommandSupportedForOrigin(command, origin, [command, completion, origin](bool supported) {
            MPAssistantLog().log("Fetching info about now playing item for feedback command...");
            // Fetched even when the command is unsupported, because the failure code depends on
            // what is playing.
            service().nowPlayingInfo(origin, false, pf::dispatch::Queue::main(),
                [command, completion, origin, supported](const pf::Dictionary& info) {
                    // The local-item code is the default. Only a music application can change it,
                    // when its info shows a shared radio station; for other apps the options also
                    // stay empty.
                    int64_t failureCode = pf::AssistantCannotLikeLocalMediaEntityErrorCode;
                    pf::Dictionary options;
                    if (info[pf::NowPlayingInfoIsMusicApplication].boolValue()) {
                        bool sharedRadioStation = false;
                        options = pf::NowPlayingService::feedbackCommandOptions(info, &sharedRadioStation);
                        if (sharedRadioStation)
                            failureCode = pf::AssistantCannotLikeSharedRadioStationErrorCode;
                    }
                    if (!supported) {
                        if (completion) {
                            MPAssistantLog().error("Feedback command is NOT supported by now playing item.");
                            completion(failedWithCode(failureCode));
                        }
                        return;
                    }
                    MPAssistantLog().log(
                        "Feedback command is supported by now playing item. Sending command with options: %@", options);
                    MTAssistantSendCommandToNowPlayingAppForOrigin(
                        command, options, origin, [completion, failureCode](uint32_t, const pf::Array& statuses) {
                            // Success is judged by the reply's statuses, not by the first
                            // argument. A failed send reuses the code chosen from the info above.
                            if (completion)
                                completion(MTAssistantRemlinkContainsSuccessfulStatus(statuses)
                                        ? succeeded()
                                        : failedWithCode(failureCode));
                        });
                });
        });
    });
}

// Sends without an origin or a completion, so the caller does not learn whether the mode changed.
void MTAssistantSetSystemMediaAppShuffleMode(int32_t mode)
{
    pf::Dictionary options { { pf::NowPlayingOptionShuffleMode, mode } };
    MTAssistantSendCommandToSystemMediaAppForOrigin(nullptr, pf::NowPlayingCommandChangeShuffleMode, options, nullptr);
}

int64_t MTAssistantMRInsertionPositionFromArvoString(const pf::String& location)
{
    if (location == pf::AssistantAddMediaItemsToUpNextQueueInsertLocationHeadValue)
        return pf::NowPlayingInsertionPositionHead;
    if (location == pf::AssistantAddMediaItemsToUpNextQueueInsertLocationTailValue)
        return pf::NowPlayingInsertionPositionTail;
    if (location == pf::AssistantAddMediaItemsToUpNextQueueInsertLocationLaterValue)
        return pf::NowPlayingInsertionPositionLater;
    // A null or unknown location falls back to the head, the same as "Head" itself.
    return pf::NowPlayingInsertionPositionHead;
}

// Answers success without sending a command or looking at the player, and returns the reply
// object, not its dictionary.
std::shared_ptr<pf::AssistantCommandSucceeded> MPAssistantCreateSuccessfulDryRunResponse()
{
    return pf::AssistantCommandSucceeded::commandSucceeded();
}
