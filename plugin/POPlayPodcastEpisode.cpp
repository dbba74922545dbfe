/*
 * Plays a single episode by building one queue identifier from the episode object's identifier and
 * requesting playback with it, on the given routes if there are any. The status passed to the
 * callback is translated into the answer's dictionary.
 */
#include "plugin/POPlayPodcastEpisode.h"

#include "platform/runtime/ClassRegistry.h"
#include "plugin/POUtilities.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

PF_REGISTER_CLASS(POPlayPodcastEpisode, "AssistantPlayPodcastEpisode")
{
}

void POPlayPodcastEpisode::performWithCompletion(Completion completion, const pf::AssistantServiceHelperRef&)
{
    POUtilities::answerExactlyOnce(std::move(completion), [this](const POUtilities::Answer& answer) {
        if (auto failure = _validate()) {
            answer(failure->dictionary());
            return;
        }
        POUtilities::performPodcastsPlaybackRequestWithIdentifier(_playbackRequestIdentifier(), assetInfo(),
            hashedRouteUIDs(), startPlaying(), refId(),
            [answer](uint32_t status, uint32_t remoteError, int64_t assistantError) {
                // Episodes always come from the store.
                answer(
                    POUtilities::commandStatusForRemoteStatus(status, remoteError, assistantError, true)->dictionary());
            });
    });
}

std::shared_ptr<pf::AssistantObject> POPlayPodcastEpisode::_validate() const
{
    // Null lets the request go ahead; an object returned here would be answered instead of
    // starting playback.
    return nullptr;
}

pf::String POPlayPodcastEpisode::_playbackRequestIdentifier() const
{
    // The domain object's identifier is treated as a store identifier here, which matches the
    // store flag passed when the status is translated.
    return MTPlaybackIdentifierUtil::playbackQueueIdentifierForEpisodeOrrinId(
        POUtilities::identifierFromDomainObject(podcastEpisode().get()));
}
