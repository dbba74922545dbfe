/*
 * Starts the user's podcasts as a whole rather than one chosen show. A single identifier is built
 * from the requested episode order alone and sent with the routes and an empty asset info string.
 * The callback's status is translated with the store flag false and then answered.
 */
#include "plugin/POPlayPodcasts.h"

#include "platform/runtime/ClassRegistry.h"
#include "plugin/POUtilities.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

PF_REGISTER_CLASS(POPlayPodcasts, "AssistantPlayPodcasts")
{
}

void POPlayPodcasts::performWithCompletion(Completion completion)
{
    POUtilities::answerExactlyOnce(std::move(completion), [this](const POUtilities::Answer& answer) {
        if (auto failure = _validate()) {
            answer(failure->dictionary());
            return;
        }
        POUtilities::performPodcastsPlaybackRequestWithIdentifier(_playbackRequestIdentifier(), pf::String(),
            hashedRouteUIDs(), startPlaying(), refId(),
            [answer](uint32_t status, uint32_t remoteError, int64_t assistantError) {
                answer(POUtilities::commandStatusForRemoteStatus(status, remoteError, assistantError, false)
                           ->dictionary());
            });
    });
}

std::shared_ptr<pf::AssistantObject> POPlayPodcasts::_validate() const
{
    // With null returned, performWithCompletion moves on to playback; a non-null object would be
    // sent as the answer instead.
    return nullptr;
}

pf::String POPlayPodcasts::_playbackRequestIdentifier() const
{
    return MTPlaybackIdentifierUtil::playbackQueueIdentifierForPlayMyPodcastsWithPlaybackOrder(episodePlaybackOrder());
}
