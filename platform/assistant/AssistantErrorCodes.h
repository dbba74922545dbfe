#pragma once

#include <cstdint>

namespace pf {

// The assistant's error codes for failed requests (AssistantCommandFailed::commandFailedWithErrorCode). The values
// are the assistant's own; callers pass them on by value and never compute with them.
enum AssistantErrorCode : int64_t {
    AssistantCommandUnsupportedByAppErrorCode = 1501,
    AssistantItemDoesNotExistInLibraryErrorCode = 1502,
    AssistantEmptyLibraryErrorCode = 1503,
    AssistantCannotPlayPodcastNoEpisodesErrorCode = 1504,
    AssistantNoRemotePodcastEpisodesExistErrorCode = 1505,
    AssistantCannotPlayExplicitContentErrorCode = 1506,
    AssistantRemotePodcastPlaybackFailedErrorCode = 1507,
    AssistantAudioPlaybackDeviceNotFoundErrorCode = 1508,
    AssistantAdvertisementSkipErrorCode = 1509,
    AssistantCannotSetQueueManuallyCuratedUpNextErrorCode = 1510,
    AssistantRemoteCommandCausedPrimaryToStopPlaybackErrorCode = 1511,
    AssistantRemoteCommandCausedSilentPrimaryToStopPlaybackErrorCode = 1512,
    AssistantUnsubscribablePodcastErrorCode = 1513,
    AssistantAlreadySubscribedToPodcastErrorCode = 1514,
    AssistantUnsupportedPlaybackSpeedRequestedErrorCode = 1515,
    AssistantAlreadyAtMaximumPlaybackSpeedErrorCode = 1516,
    AssistantAlreadyAtMinimumPlaybackSpeedErrorCode = 1517,
    AssistantCannotLikeLocalMediaEntityErrorCode = 1520,
    AssistantCannotLikeSharedRadioStationErrorCode = 1521,
};

} // namespace pf
