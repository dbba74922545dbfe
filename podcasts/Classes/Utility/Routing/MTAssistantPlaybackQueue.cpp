/*
 * Sends a playback queue as a routed command, after settling where it goes and what must stop
 * first. A destination without devices is redirected to the group leader, the queue and context
 * are packed as options, and an audio accessory pauses the playing app before the queue is sent.
 * The leader lookup and the pause are each waited for with a limit, and the send goes ahead when
 * either runs out.
 */
#include "podcasts/Classes/Utility/Routing/MTAssistantPlaybackQueue.h"

#include "platform/dispatch/Semaphore.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantLog.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantMutableRemoteControlDestination.h"

#include <mutex>

namespace {

// Seconds; given to the service as its own limit and used again for the local wait.
constexpr double groupLeaderTimeout = 5.0;
constexpr double pauseTimeout = 5.0;

// This device's group leader, or none. The service answers on the main queue; a caller on the main thread has its
// answer come on a global queue instead, so that it never waits for a block only it could run.
pf::NowPlayingEndpointRef groupLeaderEndpoint()
{
    struct Answer {
        std::mutex mutex;
        pf::NowPlayingEndpointRef endpoint;
        pf::dispatch::Semaphore done;
    };
    // Shared with the callback, which may still run after the wait below has timed out.
    auto answer = std::make_shared<Answer>();
    auto queue = pf::dispatch::Queue::isMainThread() ? pf::dispatch::Queue::global() : pf::dispatch::Queue::main();
    pf::NowPlayingService::shared().groupLeaderEndpoint(
        groupLeaderTimeout, queue, [answer](pf::NowPlayingEndpointRef endpoint, pf::ErrorRef error) {
            // An error just changes what is logged; the endpoint that came with it is stored
            // either way.
            if (error)
                MPAssistantLog().error("Group leader endpoint is: %@ error: %@", endpoint, error->description());
            else
                MPAssistantLog().log("Group leader endpoint is: %@", endpoint);
            {
                std::lock_guard lock(answer->mutex);
                answer->endpoint = std::move(endpoint);
            }
            // Sent after the inner scope has released the mutex, so the woken thread can take it
            // without waiting.
            answer->done.signal();
        });
    // Bounded like the other exchanges: no answer in time means no group leader.
    if (!answer->done.wait(groupLeaderTimeout))
        MPAssistantLog().error("Timed out waiting for the group leader endpoint.");
    std::lock_guard lock(answer->mutex);
    return answer->endpoint;
}

} // namespace

void MTAssistantSendPlaybackQueueToDestination(pf::SystemAppPlaybackQueueRef&& queue,
    const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context,
    MTAssistantSendCommandCompletion completion)
{
    auto ownedQueue = std::move(queue);
    MTAssistantRemoteControlDestinationRef target = destination;
    // The destination is dereferenced without a test, so it must not be null.
    auto& uids = destination->outputDeviceUIDs();
    // An unset list and an empty one both mean that no device was asked for. If there is no
    // leader, the target stays the destination as given.
    if (!uids || uids->empty()) {
        if (auto leader = groupLeaderEndpoint()) {
            // Works on a copy, so the caller's destination does not gain an output group.
            auto grouped = destination->mutableCopy();
            grouped->setOutputGroup(leader);
            target = grouped;
        }
    }

    // A null queue representation or an empty context just leaves its option out; the command is
    // sent all the same.
    pf::Dictionary options;
    if (pf::Data representation = ownedQueue ? ownedQueue->externalRepresentation() : pf::Data();
        !representation.isNull())
        options.set(pf::NowPlayingOptionSystemAppPlaybackQueueData, representation);
    if (context.length() > 0)
        options.set(pf::NowPlayingOptionContextIdentifier, context);

    if (pf::NowPlayingService::shared().isAudioAccessory()) {
        MPAssistantLog().log("Pausing now playing app to prepare for SetQueue, since we are an audio accessory");
        pf::dispatch::Semaphore paused;
        MTAssistantSendCommandToDestination(pf::NowPlayingCommandPause, {}, destination,
            [paused](uint32_t, int64_t, const MTAssistantReturnStatuses&) mutable { paused.signal(); });
        // The pause status is not examined: after an answer or five seconds the queue is sent
        // regardless.
        paused.wait(pauseTimeout);
    }

    MTAssistantSendCommandToDestination(pf::NowPlayingCommandSetPlaybackQueue, options, target,
        [&ownedQueue, &completion](
            uint32_t sendError, int64_t assistantError, const MTAssistantReturnStatuses& statuses) {
            ownedQueue = nullptr;
            if (completion)
                completion(sendError, assistantError, statuses);
        });
}
