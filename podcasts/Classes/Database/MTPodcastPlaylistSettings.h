#pragma once

#include "platform/persistence/ManagedObject.h"

// Entity "MTPodcastPlaylistSettings" (a show's settings inside a station) and its published keys.
inline constexpr const char* kMTPodcastPlaylistSettingsEntityName = "MTPodcastPlaylistSettings";

inline constexpr const char* kPlaylistSettingUuid = "uuid";
inline constexpr const char* kPlaylistSettingEpisodesToShow = "episodesToShow";
inline constexpr const char* kPlaylistSettingMediaType = "mediaType";
inline constexpr const char* kPlaylistSettingSortOrder = "sortOrder";
inline constexpr const char* kPlaylistSettingDownloaded = "downloaded";
inline constexpr const char* kPlaylistSettingShowPlayedEpisodes = "showPlayedEpisodes";
inline constexpr const char* kPlaylistSettingVisible = "visible";
inline constexpr const char* kPlaylistSettingPodcast = "podcast";
inline constexpr const char* kPlaylistSettingPlaylist = "playlist";
inline constexpr const char* kPlaylistSettingShouldDownload = "shouldDownload";
inline constexpr const char* kPlaylistSettingTracksDefault = "episodesToShowTracksDefault";
inline constexpr const char* kPlaylistSettingEpisodeToShowMelvikTruth = "episodesToShowMelvikTruth";

// The settings of one show inside a station. The class adds no state.
class MTPodcastPlaylistSettings : public pf::ManagedObject {
};
