#pragma once

#include <cstdint>

// The voice assistant's error codes and up-next insert locations that the routing functions hand back. They are the
// assistant's values; the routing module only passes them on.
enum MPAssistantPlatformErrorCode : int64_t {
    AssistantItemDoesNotExistInLibraryErrorCode = 1502,
    AssistantAudioPlaybackDeviceNotFoundErrorCode = 1508,
    AssistantAdvertisementSkipErrorCode = 1509,
    AssistantCannotSetQueueManuallyCuratedUpNextErrorCode = 1510,
    AssistantRemoteCommandCausedPrimaryToStopPlaybackErrorCode = 1511,
    AssistantRemoteCommandCausedSilentPrimaryToStopPlaybackErrorCode = 1512,
    AssistantCannotLikeLocalMediaEntityErrorCode = 1520,
    AssistantCannotLikeSharedRadioStationErrorCode = 1521,
};

inline constexpr char AssistantAddMediaItemsToUpNextQueueInsertLocationHeadValue[] = "Head";
inline constexpr char AssistantAddMediaItemsToUpNextQueueInsertLocationTailValue[] = "Tail";
inline constexpr char AssistantAddMediaItemsToUpNextQueueInsertLocationLaterValue[] = "Later";
