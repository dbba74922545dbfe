#pragma once

#include "platform/persistence/ManagedObject.h"

// Entity "MTPodcast" and its published attribute keys.
inline constexpr const char* kMTPodcastEntityName = "MTPodcast";

inline constexpr const char* kPodcastUuid = "uuid";
inline constexpr const char* kPodcastTitle = "title";
inline constexpr const char* kPodcastAuthor = "author";
inline constexpr const char* kPodcastProvider = "provider";
inline constexpr const char* kPodcastCategory = "category";
inline constexpr const char* kPodcastDescription = "itemDescription";
inline constexpr const char* kPodcastFeedUrl = "feedURL";
inline constexpr const char* kPodcastUpdatedFeedUrl = "updatedFeedURL";
inline constexpr const char* kPodcastWebpageURL = "webpageURL";
inline constexpr const char* kPodcastImageUrl = "imageURL";
inline constexpr const char* kPodcastShowTypeInFeed = "showTypeInFeed";
inline constexpr const char* kPodcastNextEpisodeUuid = "nextEpisodeUuid";
inline constexpr const char* kPodcastSubscribed = "subscribed";
inline constexpr const char* kPodcastNotifications = "notifications";
inline constexpr const char* kPodcastHidden = "hidden";
inline constexpr const char* kPodcastOrphanedFromCloud = "orphanedFromCloud";
inline constexpr const char* kPodcastShowPlacardForOrphanedFromCloud = "showPlacardForOrphanedFromCloud";
inline constexpr const char* kPodcastShowPlacardForRemovePlayedEpisodes = "showPlacardForRemovePlayedEpisodes";
inline constexpr const char* kPodcastShowPlacardForSavedEpisodes = "showPlacardForSavedEpisodes";
inline constexpr const char* kPodcastFlags = "flags";
inline constexpr const char* kPodcastSortOrder = "sortOrder";
inline constexpr const char* kPodcastStoreCollectionId = "storeCollectionId";
inline constexpr const char* kPodcastPID = "podcastPID";
inline constexpr const char* kPodcastEpisodeLimit = "episodeLimit";
inline constexpr const char* kPodcastDeletePlayedEpisodes = "deletePlayedEpisodes";
inline constexpr const char* kPodcastDarkCount = "darkCount";
inline constexpr const char* kPodcastDarkCountLocal = "darkCountLocal";
inline constexpr const char* kPodcastUpdateInterval = "updateInterval";
inline constexpr const char* kPodcastShowTypeSetting = "showTypeSetting";
inline constexpr const char* kPodcastAutoDownloadType = "autoDownloadType";
inline constexpr const char* kPodcastAddedDate = "addedDate";
inline constexpr const char* kPodcastUpdatedDate = "updatedDate";
inline constexpr const char* kPodcastLastDatePlayed = "lastDatePlayed";
inline constexpr const char* kPodcastLastTouchDate = "lastTouchDate";
inline constexpr const char* kPodcastModifiedDate = "modifiedDate";
inline constexpr const char* kPodcastFeedChangedDate = "feedChangedDate";
inline constexpr const char* kPodcastUpdateAvg = "updateAvg";
inline constexpr const char* kPodcastUpdateStdDev = "updateStdDev";
// Settings kept in the flags word in this model; the keys are published all the same.
inline constexpr const char* kPodcastPlaybackNewestToOldest = "playbackNewestToOldest";
inline constexpr const char* kPodcastSortAscending = "sortAscending";

// A podcast (show) of the library. Its attributes are the entity's; the class adds no state.
class MTPodcast : public pf::ManagedObject {
};
