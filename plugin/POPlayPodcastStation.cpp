/*
 * Plays a station by its uuid. The identifiers are built first, because both the validation and
 * the playback request work on that list; an unusable list is answered with a failure. Whether
 * routes were named decides which builder is used, and the final status is translated into the
 * answer.
 */
#include "plugin/POPlayPodcastStation.h"

#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POUtilities.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

#include <algorithm>
#include <limits>
#include <utility>

PF_REGISTER_CLASS(POPlayPodcastStation, "AssistantPlayPodcastStation")
{
}

void POPlayPodcastStation::performWithCompletion(Completion completion, const pf::AssistantServiceHelperRef&)
{
    POUtilities::answerExactlyOnce(std::move(completion), [this](const POUtilities::Answer& answer) {
        // Only the routed builder receives this, so a station played locally keeps 0 and passes
        // false for `queueStatus != 0`.
        uint64_t queueStatus = 0;
        auto identifiers = _playbackRequestIdentifiersWithqueueStatus(&queueStatus);
        if (auto failure = _validate(identifiers)) {
            answer(failure->dictionary());
            return;
        }
        POUtilities::performPodcastsPlaybackRequestWithIdentifiers(std::move(identifiers), pf::String(),
            hashedRouteUIDs(), queueStatus != 0, startPlaying(), refId(),
            [answer](uint32_t status, uint32_t remoteError, int64_t assistantError) {
                // The store flag is a constant false, since stations are looked up by uuid in both
                // branches.
                answer(POUtilities::commandStatusForRemoteStatus(status, remoteError, assistantError, false)
                           ->dictionary());
            });
    });
}

std::shared_ptr<pf::AssistantObject> POPlayPodcastStation::_validate(const std::vector<pf::String>& identifiers) const
{
    // False for an empty list, so a null local identifier ends in the plain failure below.
    bool hasIdentifier = std::any_of(
        identifiers.begin(), identifiers.end(), [](auto& identifier) { return identifier.length() != 0; });
    return hasIdentifier ? nullptr : pf::AssistantCommandFailed::commandFailed();
}

std::vector<pf::String> POPlayPodcastStation::_playbackRequestIdentifiersWithqueueStatus(uint64_t* queueStatus) const
{
    pf::String identifier = POUtilities::identifierFromDomainObject(station().get());
    // Routes call for the universal identifiers, of which there may be several, with the largest
    // int64_t as the limit argument.
    if (!hashedRouteUIDs().empty())
        return MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForStationUuid(
            identifier, std::numeric_limits<int64_t>::max(), queueStatus);
    pf::String local = MTPlaybackIdentifierUtil::localPlaybackQueueIdentifierForStationUuid(identifier);
    return local.isNull() ? std::vector<pf::String> {} : std::vector<pf::String> { local };
}
