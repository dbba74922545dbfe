#pragma once

#include "platform/persistence/ManagedObject.h"

// Entity "MTPlaylist" (a station) and its published keys.
inline constexpr const char* kMTPlaylistEntityName = "MTPlaylist";

inline constexpr const char* kPlaylistUuid = "uuid";
inline constexpr const char* kPlaylistTitle = "title";
inline constexpr const char* kPlaylistMediaLibraryId = "mediaLibraryId";
inline constexpr const char* kPlaylistParentMediaLibraryId = "parentMediaLibraryId";
inline constexpr const char* kPlaylistUnplayedCount = "unplayedCount";
inline constexpr const char* kPlaylistDownloadedCount = "downloadedCount";
inline constexpr const char* kPlaylistFlags = "flags";
inline constexpr const char* kPlaylistSortOrder = "sortOrder";
inline constexpr const char* kPlaylistContainerOrder = "containerOrder";
inline constexpr const char* kPlaylistHidden = "hidden";
inline constexpr const char* kPlaylistEpisodes = "episodes";
inline constexpr const char* kPlaylistPodcasts = "podcasts";
inline constexpr const char* kPlaylistSettings = "settings";
inline constexpr const char* kPlaylistDefaultSettings = "defaultSettings";
inline constexpr const char* kPlaylistDeletedEpisodes = "deletedEpisodes";
inline constexpr const char* kPlaylistIncludesAllPodcasts = "includesAllPodcasts";
inline constexpr const char* kPlaylistIsAutomatic = "automatic";
inline constexpr const char* kPlaylistIsFolder = "isFolder";
inline constexpr const char* kPlaylistUngroupedList = "ungroupedList";
inline constexpr const char* kPlaylistMelvikPlaylistUuid = "PlaylistMelvik";
inline constexpr const char* kMTLibraryDefaultPlaylistImage = "kMTLibraryDefaultPlaylistImage60x60";
inline constexpr const char* kObjectID = "objectID";

// A station: an ordered set of podcasts and episodes. The class adds no state.
class MTPlaylist : public pf::ManagedObject {
};
