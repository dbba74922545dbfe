/*
 * Sends requests to the podcast app and turns its replies into assistant results. A playback
 * request becomes a queue that goes to the requested devices; if they refuse it with certain
 * statuses, this device routes its own audio to them and sends a new queue to its local app. Speed
 * changes and the now-playing check go to the now-playing service instead. Replies arrive in
 * callbacks, so state that outlives a call is held in shared objects, and the two functions that
 * wait for a reply do so with a time limit.
 */
#include "plugin/POUtilities.h"

#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantCommandSucceeded.h"
#include "platform/assistant/AssistantDomainObject.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/assistant/SecurityConnection.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Format.h"
#include "platform/nowplaying/NowPlayingCommand.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/nowplaying/OutputDeviceRoute.h"
#include "platform/nowplaying/RoutingController.h"
#include "plugin/POConstants.h"
#include "plugin/PODataSource.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantUtilitiesWrapper.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace {

constexpr int32_t playbackQueueType = 5;
constexpr int32_t playbackQueueShuffleMode = 1;
constexpr int32_t playbackQueueReplaceIntent = 2;
constexpr uint32_t localRoutingFeatures = pf::NowPlayingEndpointFeatureAudio;
// Limits the wait for the whole list of routes, not for each one.
constexpr double decodeTimeout = 5.0;
constexpr const char* routingControllerName = "voxlet";

const pf::Log& commandLog()
{
    POLogInitIfNeeded();
    return POLogContextCommand;
}

// Statuses after which the request is tried again through local routing. Others, such as 0 and 3,
// go straight to the caller.
bool startsFallback(uint32_t status)
{
    return status == 1 || status == 2 || status == 10;
}

// A reply status as the 32 bits the now-playing service sent: a negative number keeps its bit pattern (-1 is
// 0xFFFFFFFF), where the value's clamping getters would answer 0 or INT32_MAX.
uint32_t statusBits(const pf::Value& status)
{
    // The two kinds need their own getters, but the cast keeps the low 32 bits of either:
    // 4294967295 and -1 both give 0xFFFFFFFF.
    if (status.kind() == pf::Value::Kind::UInt64)
        return static_cast<uint32_t>(status.uint64Value());
    return static_cast<uint32_t>(status.int64Value());
}

std::shared_ptr<pf::AssistantObject> failedWithCode(int64_t code)
{
    // The unknown code is not passed on; it becomes a plain failure without a code.
    if (code == POSAMPUnknownErrorCode)
        return pf::AssistantCommandFailed::commandFailed();
    return pf::AssistantCommandFailed::commandFailedWithErrorCode(code);
}

} // namespace

pf::String POUtilities::identifierFromDomainObject(const pf::AssistantDomainObject* object)
{
    return object ? object->identifier().lastPathComponent() : pf::String();
}

// For an identifier made by SAMPCollection this is the host "device", not the scheme that tells
// shows from stations.
pf::String POUtilities::typeFromDomainObject(const pf::AssistantDomainObject* object)
{
    return object ? object->identifier().host() : pf::String();
}

void POUtilities::performPodcastsPlaybackRequestWithIdentifier(const pf::String& identifier,
    const pf::String& assetInfo, const std::vector<pf::String>& hashedRouteUIDs, bool startPlaying,
    const pf::String& context, PlaybackCompletion completion)
{
    // Refused before a queue is made. The completion runs before this call returns, and its status
    // 2 does not start the fallback, which only follows a send.
    if (identifier.length() == 0) {
        commandLog().error("Unable to play an empty URL");
        if (completion)
            completion(2, 0, 0);
        return;
    }
    performPodcastsPlaybackRequestWithIdentifiers(
        { identifier }, assetInfo, hashedRouteUIDs, false, startPlaying, context, std::move(completion));
}

// Makes one or two sends but reports once: if the fallback runs, the caller gets the status of the
// second send and the first one is only logged.
void POUtilities::performPodcastsPlaybackRequestWithIdentifiers(std::vector<pf::String> identifiers,
    const pf::String& assetInfo, const std::vector<pf::String>& hashedRouteUIDs, bool forceWavry, bool startPlaying,
    const pf::String& context, PlaybackCompletion completion)
{
    commandLog().log("Will be setting playbackQueue using Remlink to %@ with routeUIDs %@",
        pf::Private(pf::Lazy([&] { return pf::String::join(identifiers, ", "); })),
        pf::Private(pf::Lazy([&] { return pf::String::join(hashedRouteUIDs, ", "); })));

    auto queue = createPlaybackQueueFromRequestIdentifiers(std::move(identifiers), startPlaying);
    if (assetInfo.length() != 0)
        queue->setAssistantAssetInfo(assetInfo);
    // Both ways use this destination: the direct send goes to it, while the fallback only reads
    // its device UIDs to route the local audio.
    auto destination = MPAssistantUtilitiesWrapper::createRemoteControlDestination(hashedRouteUIDs);

    // Skips the direct send, so no second attempt follows and the completion hears from this one.
    if (forceWavry) {
        sendPlaybackQueueUsingWavryWithOriginalDestination(std::move(queue), destination, context, completion);
        return;
    }

    // The fallback reads the identifiers from the first queue, which nothing changes once it is made, instead of
    // keeping a copy of them for a refusal that seldom comes.
    pf::SystemAppPlaybackQueueRef sent = queue;
    sendPlaybackQueueToDestination(std::move(queue), destination, context,
        [sent = std::move(sent), startPlaying, destination, context, completion](
            uint32_t status, uint32_t remoteError, int64_t assistantError) {
            // Example: status 1 from the remote device starts the fallback; if the local app then
            // answers 0, the caller sees 0.
            if (startsFallback(status)) {
                commandLog().log("Falling back to wavry after status: %d", status);
                // The first queue went with the first send; the fallback sends one of its own.
                auto fallbackQueue
                    = createPlaybackQueueFromRequestIdentifiers(sent->genericTrackIdentifiers(), startPlaying);
                // The inner parameters hide the outer ones, so the values logged and passed on
                // here belong to the second send.
                sendPlaybackQueueUsingWavryWithOriginalDestination(std::move(fallbackQueue), destination, context,
                    [completion](uint32_t status, uint32_t remoteError, int64_t assistantError) {
                        commandLog().log(
                            "Completed Wavry fallback with MR status: %d, remote error: %ld, assistant error: %ld",
                            status, static_cast<int64_t>(remoteError), assistantError);
                        if (completion)
                            completion(status, remoteError, assistantError);
                    });
                return;
            }
            if (completion) {
                commandLog().log(
                    "Completed sendPlaybackQueue with MR status: %d, remote error: %ld, assistant error: %ld", status,
                    static_cast<int64_t>(remoteError), assistantError);
                completion(status, remoteError, assistantError);
            }
        });
}

// Each send takes its queue away from the caller, so the first send and the fallback each need a
// call of this. Both get the same type, shuffle mode and replace intent from the constants above.
pf::SystemAppPlaybackQueueRef POUtilities::createPlaybackQueueFromRequestIdentifiers(
    std::vector<pf::String> identifiers, bool startPlaying)
{
    auto queue = pf::SystemAppPlaybackQueue::create(playbackQueueType);
    queue->setGenericTrackIdentifiers(std::move(identifiers));
    queue->setTracklistShuffleMode(playbackQueueShuffleMode);
    queue->setRequestingImmediatePlayback(startPlaying);
    queue->setReplaceIntent(playbackQueueReplaceIntent);
    return queue;
}

// Boils the reply down to three numbers for the completion. A reply without statuses counts as
// status 0, so a failed send without one shows only in the send error or the assistant error.
void POUtilities::sendPlaybackQueueToDestination(pf::SystemAppPlaybackQueueRef&& queue,
    const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context, PlaybackCompletion completion)
{
    MPAssistantUtilitiesWrapper::sendPlaybackQueueToDestination(std::move(queue), destination, context,
        [completion = std::move(completion)](
            uint32_t sendError, int64_t assistantError, const MTAssistantReturnStatuses& statuses) {
            // Only the first status counts, however many the reply holds.
            uint32_t status = statuses && !statuses->empty() ? statusBits(statuses->front()) : 0;
            // Decides only what is logged; the status goes to the completion unchanged.
            if (status != 0 && status != 3)
                commandLog().error("Remlink command failed with status %u", status);
            if (completion)
                completion(status, sendError, assistantError);
        });
}

// Works in two steps, the second started from the callback of the first: route the local audio,
// then send the queue to the local app.
void POUtilities::sendPlaybackQueueUsingWavryWithOriginalDestination(pf::SystemAppPlaybackQueueRef&& queue,
    const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context, PlaybackCompletion completion)
{
    // The callback is mutable so that it can move the queue and the completion out of its
    // captures. It is therefore good for one call only.
    modifyLocalContextForWavryingToDevicesAtDestination(destination,
        [queue = std::move(queue), context, completion = std::move(completion)](pf::ErrorRef error) mutable {
            // A routing error ends in the log. The queue is still sent, and the completion hears
            // the result of that send.
            if (error)
                commandLog().error("Error falling back to wavry: %@", error->description());
            // This device's audio now goes to the requested devices, so the local app plays the queue there.
            auto local = MPAssistantUtilitiesWrapper::createRemoteControlDestination({});
            sendPlaybackQueueToDestination(std::move(queue), local, context, std::move(completion));
        });
}

void POUtilities::modifyLocalContextForWavryingToDevicesAtDestination(
    const MTAssistantRemoteControlDestinationRef& destination, ErrorCompletion completion)
{
    std::vector<pf::String> uids;
    // Without a destination or a list of UIDs the search for devices runs with an empty list.
    if (destination && destination->outputDeviceUIDs())
        uids = *destination->outputDeviceUIDs();
    auto devices = MPAssistantUtilitiesWrapper::copyOutputDevicesMatchingUIDs(uids, localRoutingFeatures);
    auto route = pf::OutputDeviceRoute::create(std::move(devices));
    auto controller = pf::RoutingController::create(routingControllerName);
    // The callback captures the controller to hold on to it until the route has been picked.
    controller->pickRoute(route, pf::String(), [controller, completion = std::move(completion)](pf::ErrorRef error) {
        if (completion)
            completion(error);
    });
}

// Looks at three sources in order of rank: the remote error, then the status, then the assistant
// error. The first that names a failure decides, so status 10 with assistant error 6 is reported
// as explicit content.
std::shared_ptr<pf::AssistantObject> POUtilities::commandStatusForRemoteStatus(
    uint32_t status, uint32_t remoteError, int64_t assistantError, bool isRemoteStorePlayback)
{
    if (remoteError != 0)
        return pf::AssistantCommandFailed::commandFailedWithReason(
            pf::format("Remlink error code %ld", static_cast<int64_t>(remoteError)));

    // Stays empty for status 0, which leaves the decision to the assistant error further down.
    std::optional<int64_t> code;
    switch (status) {
    case 0:
        break;
    case 1:
        // Status 1 has three readings: nothing found in the store, a library without any show, or
        // a library whose shows offer no episode to play. The library is consulted only when the
        // request was not for the store.
        if (isRemoteStorePlayback)
            code = pf::AssistantNoRemotePodcastEpisodesExistErrorCode;
        else if (PODataSource::sharedInstance()->podcastCollections().empty())
            code = pf::AssistantEmptyLibraryErrorCode;
        else
            code = pf::AssistantCannotPlayPodcastNoEpisodesErrorCode;
        break;
    case 10:
        code = pf::AssistantCannotPlayExplicitContentErrorCode;
        break;
    default:
        // Only store playback has a code of its own for the remaining statuses.
        if (!isRemoteStorePlayback)
            return pf::AssistantCommandFailed::commandFailed();
        code = pf::AssistantRemotePodcastPlaybackFailedErrorCode;
        break;
    }
    if (code && *code != 0)
        return failedWithCode(*code);

    // Reached only if the status named no failure. With status 0, error 6 or 7 still fails the
    // command, while any other assistant error counts as success.
    if (assistantError == 6)
        code = pf::AssistantRemoteCommandCausedPrimaryToStopPlaybackErrorCode;
    else if (assistantError == 7)
        code = pf::AssistantRemoteCommandCausedSilentPrimaryToStopPlaybackErrorCode;
    else
        code = std::nullopt;
    if (code && *code != 0)
        return failedWithCode(*code);
    return pf::AssistantCommandSucceeded::commandSucceeded();
}

// Turns an asynchronous query into a blocking one, so the calling thread can be held for up to
// nowPlayingTimeout.
bool POUtilities::isPodcastsNowPlaying()
{
    struct Answer {
        std::mutex mutex;
        bool isPodcasts { false };
        pf::dispatch::Semaphore done;
    };
    // Shared with the callback, because an answer after the time-out would otherwise write to a
    // stack frame that is gone.
    auto answer = std::make_shared<Answer>();
    pf::NowPlayingService::shared().nowPlayingClient(
        nullptr, pf::dispatch::Queue::global(), [answer](pf::NowPlayingClientRef client, pf::ErrorRef) {
            {
                std::lock_guard lock(answer->mutex);
                answer->isPodcasts = client && client->bundleIdentifier() == pf::String(PODCASTS_BUNDLE_ID);
            }
            // Signalled after the value is stored and the mutex released, so that the woken thread
            // finds the result ready.
            answer->done.signal();
        });
    // A service that never answers must not hold the request for good; no answer means some other app.
    if (!answer->done.wait(nowPlayingTimeout))
        return false;
    std::lock_guard lock(answer->mutex);
    return answer->isPodcasts;
}

// The rate is passed on without a range check, which lets PLAY_FASTER and PLAY_SLOWER through; a
// caller with a real speed checks it beforehand.
void POUtilities::setPlaybackRate(float rate, int64_t failureErrorCode, ResultCompletion completion)
{
    pf::Dictionary options { { pf::NowPlayingOptionPlaybackRate, pf::Value(rate) } };
    commandLog().info("Will be setting currentPlaybackRate using Remlink to %f", static_cast<double>(rate));
    pf::NowPlayingService::shared().sendCommandToNowPlayingApplication(pf::NowPlayingCommandChangePlaybackRate, options,
        nullptr, pf::dispatch::Queue::global(),
        [failureErrorCode, completion = std::move(completion)](const pf::Array& statuses) {
            std::shared_ptr<pf::AssistantObject> result;
            // One bad status is enough: replies 0 and 3 together succeed, while 0 and 5 fail with
            // the caller's code. An empty reply counts as success.
            for (auto& value : statuses) {
                auto status = static_cast<int32_t>(statusBits(value));
                if (status != 0 && status != 3) {
                    commandLog().error("Remlink command failed with status %u", static_cast<uint32_t>(status));
                    result = pf::AssistantCommandFailed::commandFailedWithErrorCode(failureErrorCode);
                    break;
                }
            }
            if (!result)
                result = pf::AssistantCommandSucceeded::commandSucceeded();
            if (completion)
                completion(result);
        });
}

// Wraps the completion so that it runs at most once, whichever thread answers first. A body that
// returns normally must have called answer or handed a copy to something that will, as nothing
// here answers in its place.
void POUtilities::answerExactlyOnce(Answer completion, const std::function<void(const Answer&)>& body)
{
    // All copies of the wrapped answer share this flag, including those kept by callbacks after
    // this function has returned.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Answer once = [answered, completion = std::move(completion)](pf::Dictionary result) {
        // The exchange sets the flag and reads its old value in one step, so of two threads
        // answering together only one sees false.
        if (!answered->exchange(true) && completion)
            completion(std::move(result));
    };
    // Covers only what the body does before it returns; exceptions in later callbacks do not come
    // here. If the body answers and then throws, the failure sent below is dropped by the flag.
    try {
        body(once);
    } catch (const std::exception& exception) {
        commandLog().error("Command failed with an exception: %s", exception.what());
        once(pf::AssistantCommandFailed::commandFailed()->dictionary());
    } catch (...) {
        commandLog().error("Command failed with an exception");
        once(pf::AssistantCommandFailed::commandFailed()->dictionary());
    }
}

// Maps each decoded route UID to the hashed form it came from. All decodes are started at once and
// awaited together; routes that fail or come too late are left out of the result.
pf::Dictionary POAssistantDecodeHashedRouteUIDs(const std::vector<pf::String>& hashedRouteUIDs)
{
    struct Decoded {
        pf::Dictionary result;
        // Set once the caller has taken the result; later answers are dropped.
        bool closed { false };
    };
    // Shared with the callbacks, so that one running after the time-out still finds valid memory.
    auto decoded = std::make_shared<Decoded>();
    pf::dispatch::Group group;
    auto serialQueue = pf::dispatch::Queue::create("DecodeSerialQueue");
    // Null when the assistant services offer no connection class; nothing answers then.
    auto connection = pf::SecurityConnection::create();

    for (auto& hashed : hashedRouteUIDs) {
        pf::Data data = pf::Data::fromBase64(hashed);
        // Entered before the request is made, since the reply might otherwise leave the group
        // first.
        group.enter();
        if (!connection)
            continue;
        connection->processData(data, pf::SecurityConnection::Decode,
            [decoded, group, serialQueue, hashed](const pf::Data& bytes, pf::ErrorRef error) mutable {
                if (error)
                    commandLog().debug("Error decoding route UID: %@", pf::Lazy([&] { return error->description(); }));
                else {
                    // Replies may come on different threads, and the serial queue lets one at a
                    // time touch the map. The block is finished when sync returns, so capturing by
                    // reference is sound.
                    serialQueue->sync([&] {
                        pf::String uid = bytes.isNull() ? pf::String() : pf::String::fromUTF8(bytes.view());
                        commandLog().debug("%@ => %@", pf::Private(hashed), pf::Private(uid));
                        // If two hashed forms decode to the same UID, the one handled last stays.
                        if (!uid.isNull() && !decoded->closed)
                            decoded->result.set(uid, hashed);
                    });
                }
                // Comes after the map is updated, so the end of the wait means that the entries
                // are in place. Errors leave as well and do not use up the time limit.
                group.leave();
            });
    }

    group.wait(decodeTimeout);
    // Decodes still queued after the time-out would run on, unwanted, perhaps while the process ends: drop them.
    if (connection)
        connection->invalidate();
    pf::Dictionary result;
    // Closing and copying happen in one block on the serial queue, so a late reply is either
    // wholly in the copy or dropped.
    serialQueue->sync([&] {
        decoded->closed = true;
        result = decoded->result;
    });
    return result;
}
