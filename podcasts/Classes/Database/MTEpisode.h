#pragma once

#include "platform/persistence/ManagedObject.h"

// Entity "MTEpisode" and its published attribute keys.
inline constexpr const char* kMTEpisodeEntityName = "MTEpisode";

inline constexpr const char* kEpisodeUuid = "uuid";
inline constexpr const char* kEpisodePodcast = "podcast";
inline constexpr const char* kEpisodePodcastUuid = "podcastUuid";
inline constexpr const char* kEpisodeTitle = "title";
inline constexpr const char* kEpisodeCleanedTitle = "cleanedTitle";
inline constexpr const char* kEpisodeMelvikTitle = "melvikTitle";
inline constexpr const char* kEpisodeMelvikSubtitle = "melvikSubtitle";
inline constexpr const char* kEpisodeAuthor = "author";
inline constexpr const char* kEpisodeCategory = "category";
inline constexpr const char* kEpisodeGuid = "guid";
inline constexpr const char* kEpisodeEnclosureUrl = "enclosureURL";
inline constexpr const char* kEpisodeWebpageURL = "webpageURL";
inline constexpr const char* kEpisodeDescription = "itemDescription";
inline constexpr const char* kEpisodeDescriptionHasHTML = "itemDescriptionHasHTML";
inline constexpr const char* kEpisodeDescriptionWithoutHTML = "itemDescriptionWithoutHTML";
inline constexpr const char* kEpisodeDescriptionWithHTML = "itemDescriptionWithHTML";
inline constexpr const char* kEpisodeUti = "uti";
inline constexpr const char* kEpisodeMimeType = "mimeType";
inline constexpr const char* kEpisodeAudio = "audio";
inline constexpr const char* kEpisodeVideo = "video";
inline constexpr const char* kEpisodeExternalType = "externalType";
inline constexpr const char* kEpisodeByteSize = "byteSize";
inline constexpr const char* kEpisodeDuration = "duration";
inline constexpr const char* kEpisodePubDate = "pubDate";
inline constexpr const char* kEpisodeImportDate = "importDate";
inline constexpr const char* kEpisodeImportSource = "importSource";
inline constexpr const char* kEpisodeAssetURL = "assetURL";
inline constexpr const char* kEpisodeDownloadManagerPath = "downloadManagerPath";
inline constexpr const char* kEpisodeDownloadDate = "downloadDate";
inline constexpr const char* kEpisodePersistentID = "persistentID";
inline constexpr const char* kEpisodeStoreTrackId = "storeTrackId";
inline constexpr const char* kEpisodeLevel = "episodeLevel";
inline constexpr const char* kEpisodeTrackNum = "trackNum";
inline constexpr const char* kEpisodeSeasonNumber = "seasonNumber";
inline constexpr const char* kEpisodeEpisodeNumber = "episodeNumber";
inline constexpr const char* kEpisodeEpisodeType = "episodeType";
inline constexpr const char* kEpisodeExplicit = "explicit";
inline constexpr const char* kEpisodeFeedDeleted = "feedDeleted";
inline constexpr const char* kEpisodeFromMelvik = "fromMelvik";
inline constexpr const char* kEpisodePlayState = "playState";
inline constexpr const char* kEpisodePlayStateSource = "playStateSource";
inline constexpr const char* kEpisodePlayStateManuallySet = "playStateManuallySet";
inline constexpr const char* kEpisodePlayStateLastModifiedDate = "playStateLastModifiedDate";
inline constexpr const char* kEpisodeLastUserMarkedAsPlayedDate = "lastUserMarkedAsPlayedDate";
inline constexpr const char* kEpisodeLastDatePlayed = "lastDatePlayed";
inline constexpr const char* kEpisodePlayhead = "playhead";
inline constexpr const char* kEpisodePlayCount = "playCount";
inline constexpr const char* kPlayCount = "playCount";
inline constexpr const char* kEpisodeBackCatalog = "backCatalog";
inline constexpr const char* kEpisodeIsNew = "isNew";
inline constexpr const char* kEpisodeIsNewSource = "isNewSource";
inline constexpr const char* kEpisodeSaved = "saved";
inline constexpr const char* kEpisodeSuppressAutoDownload = "suppressAutoDownload";
inline constexpr const char* kEpisodeSentNotification = "sentNotification";
inline constexpr const char* kEpisodeUnplayedTab = "unplayedTab";
inline constexpr const char* kEpisodeUserEpisode = "userEpisode";
inline constexpr const char* kEpisodeListenNowEpisode = "listenNowEpisode";
inline constexpr const char* kEpisodeMetadataIdentifier = "metadataIdentifier";
inline constexpr const char* kEpisodeMetadataTimestamp = "metadataTimestamp";
inline constexpr const char* kEpisodeMetadataFirstSyncEligible = "metadataFirstSyncEligible";
inline constexpr const char* kEpisodeFlags = "flags";
inline constexpr const char* kEpisodePlaylists = "playlists";
inline constexpr const char* kEpisodeSettings = "settings";
// Published keys that name no attribute of the entity.
inline constexpr const char* kEpisodePodcastTitle = "podcastTitle";
inline constexpr const char* kEpisodeHidden = "hidden";

inline constexpr const char* kEpisodeTypeFull = "full";
inline constexpr const char* kEpisodeTypeTrailer = "trailer";
inline constexpr const char* kEpisodeTypeBonus = "bonus";

// Entity "MTUPPMetadata": the play-position record of an episode (no class of its own, no uuid).
inline constexpr const char* kMTUPPMetadataEntityName = "MTUPPMetadata";

// An episode of the library. Its attributes are the entity's; the class adds no state.
class MTEpisode : public pf::ManagedObject {
};
