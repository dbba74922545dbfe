#pragma once

#include <cstdint>

namespace pf {

// Command numbers of the now-playing service.
enum NowPlayingCommand : uint32_t {
    NowPlayingCommandPlay = 0,
    NowPlayingCommandPause = 1,
    NowPlayingCommandTogglePlayPause = 2,
    NowPlayingCommandStop = 3,
    NowPlayingCommandNextTrack = 4,
    NowPlayingCommandPreviousTrack = 5,
    NowPlayingCommandChangePlaybackRate = 19,
    NowPlayingCommandLikeTrack = 21,
    NowPlayingCommandDislikeTrack = 22,
    NowPlayingCommandBookmarkTrack = 23,
    NowPlayingCommandChangeShuffleMode = 26,
    NowPlayingCommandSetPlaybackQueue = 122,
};

// Send statuses a player answers; 0 means handled.
enum NowPlayingSendStatus : uint32_t {
    NowPlayingStatusSuccess = 0,
    NowPlayingStatusNoSuchContent = 1,
    NowPlayingStatusCommandFailed = 2,
    NowPlayingStatusNoActionableItem = 3,
    NowPlayingStatusDeviceNotFound = 20,
};

// Insertion positions of items added to a queue.
enum NowPlayingInsertionPosition : int64_t {
    NowPlayingInsertionPositionHead = 0,
    NowPlayingInsertionPositionTail = 1,
    NowPlayingInsertionPositionLater = 2,
};

// Endpoint feature bits handed to searches.
enum NowPlayingEndpointFeatures : uint32_t {
    NowPlayingEndpointFeatureNone = 0,
    NowPlayingEndpointFeatureAudio = 1,
    NowPlayingEndpointFeatureRemoteControl = 8,
};

// Option keys of commands.
inline constexpr char NowPlayingOptionRemoteControlInterfaceIdentifier[] = "RemoteControlInterfaceIdentifier";
inline constexpr char NowPlayingOptionSystemAppPlaybackQueueData[] = "SystemAppPlaybackQueueData";
inline constexpr char NowPlayingOptionContextIdentifier[] = "ContextIdentifier";
inline constexpr char NowPlayingOptionSendOptionsNumber[] = "SendOptionsNumber";
inline constexpr char NowPlayingOptionPlaybackRate[] = "PlaybackRate";
inline constexpr char NowPlayingOptionShuffleMode[] = "ShuffleMode";

// Keys of the now-playing information dictionary.
inline constexpr char NowPlayingInfoIsMusicApplication[] = "IsMusicApplication";
inline constexpr char NowPlayingInfoIsSharedRadioStation[] = "IsSharedRadioStation";
inline constexpr char NowPlayingInfoItemIdentifier[] = "ItemIdentifier";

// Option key of a feedback (like, dislike, bookmark) command: the item it is about.
inline constexpr char NowPlayingOptionFeedbackItemIdentifier[] = "FeedbackItemIdentifier";

} // namespace pf
