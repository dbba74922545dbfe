#pragma once

#include "platform/foundation/Cache.h"
#include "platform/foundation/Set.h"
#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/SortDescriptor.h"
#include "platform/text/AttributedString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

// Partially played cutoff of the played tests, seconds.
inline constexpr double kMTEpisodePlayheadCuttoffForPariallyPlayed = 15.0;

namespace pf {
class ManagedObjectContext;
}
class MTPodcast;
class MTPlaylist;

// An episode of the library. Every attribute lives in the store; the class adds operations only. Times are double
// seconds since the reference date, 0 for a time not set. Instance operations run on the queue of the episode's
// context; setters never save.
class MTEpisode : public pf::ManagedObject {
public:
    // Creation: unplayed, new, not yet any media kind. Nothing is saved.
    static std::shared_ptr<MTEpisode> insertNewEpisodeInManagedObjectContext(pf::ManagedObjectContext&);
    // pubDate counts only when it holds a date; none strings leave their attributes unset.
    static std::shared_ptr<MTEpisode> insertNewEpisodeInManagedObjectContext(pf::ManagedObjectContext&,
        const pf::String& title, const std::shared_ptr<MTPodcast>& podcast, const pf::Value& pubDate, int64_t byteSize,
        const pf::String& guid, const pf::String& uti, int64_t contentId, const pf::String& enclosureUrl,
        int32_t playStateSource, int32_t importSource);
    static std::shared_ptr<MTEpisode> episodeWithMetadataIdentifier(
        const pf::String& identifier, pf::ManagedObjectContext&);
    static std::shared_ptr<MTEpisode> episodeWithEnclosureURL(const pf::String& url, pf::ManagedObjectContext&);
    // Any thread: they wait on the library's main-or-private context.
    static bool exists(const pf::String& episodeUuid);
    static bool isExternalMedia(const pf::String& episodeUuid);
    static int64_t downloadSizeLimitForEpisode(const MTEpisode*);
    static int64_t downloadSizeLimitForVideo(bool video);
    static bool isSaveSupported() { return true; }

    // Identity and content.
    pf::String uuid() const { return stringForKey(kEpisodeUuid); }
    void setUuid(const pf::String& value) { notifiedStore(kEpisodeUuid, pf::Value(value)); }
    std::shared_ptr<MTPodcast> podcast() const;
    void setPodcast(const std::shared_ptr<MTPodcast>&);
    pf::String podcastUuid() const { return stringForKey(kEpisodePodcastUuid); }
    void setPodcastUuid(const pf::String& value) { notifiedStore(kEpisodePodcastUuid, pf::Value(value)); }
    pf::String title() const { return stringForKey(kEpisodeTitle); }
    void setTitle(const pf::String&);
    pf::String cleanedTitle() const { return stringForKey(kEpisodeCleanedTitle); }
    void setCleanedTitle(const pf::String&);
    pf::String melvikTitle() const { return stringForKey(kEpisodeMelvikTitle); }
    void setMelvikTitle(const pf::String&);
    pf::String melvikSubtitle() const { return stringForKey(kEpisodeMelvikSubtitle); }
    pf::String author() const { return stringForKey(kEpisodeAuthor); }
    void setAuthor(const pf::String&);
    pf::String category() const { return stringForKey(kEpisodeCategory); }
    void setCategory(const pf::String& value) { notifiedStore(kEpisodeCategory, pf::Value(value)); }
    pf::String guid() const { return stringForKey(kEpisodeGuid); }
    void setGuid(const pf::String&);
    pf::String enclosureURL() const { return stringForKey(kEpisodeEnclosureUrl); }
    void setEnclosureURL(const pf::String&);
    pf::String webpageURL() const { return stringForKey(kEpisodeWebpageURL); }
    void setWebpageURL(const pf::String&);
    pf::String itemDescription() const { return stringForKey(kEpisodeDescription); }
    bool itemDescriptionHasHTML() const { return boolForKey(kEpisodeDescriptionHasHTML); }
    pf::String itemDescriptionWithoutHTML() const { return stringForKey(kEpisodeDescriptionWithoutHTML); }
    pf::String mimeType() const { return stringForKey(kEpisodeMimeType); }
    void setMimeType(const pf::String&);
    pf::String episodeType() const { return stringForKey(kEpisodeEpisodeType); }
    void setEpisodeType(const pf::String&);
    bool isExplicit() const { return boolForKey(kEpisodeExplicit); }
    void setExplicit(bool);
    bool feedDeleted() const { return boolForKey(kEpisodeFeedDeleted); }
    void setFeedDeleted(bool);
    int64_t byteSize() const { return integer(kEpisodeByteSize); }
    void setByteSize(int64_t);
    double duration() const { return doubleForKey(kEpisodeDuration).value_or(0); }
    void setDuration(double);
    double pubDate() const { return time(kEpisodePubDate); }
    void setPubDate(double);
    double importDate() const { return time(kEpisodeImportDate); }
    void setImportDate(double value) { storeTime(kEpisodeImportDate, value); }
    int32_t importSource() const { return static_cast<int32_t>(integer(kEpisodeImportSource)); }
    void setImportSource(int32_t value) { notifiedStore(kEpisodeImportSource, pf::Value(int64_t(value))); }
    int64_t episodeLevel() const { return integer(kEpisodeLevel); }
    void setEpisodeLevel(int64_t);
    int64_t episodeNumber() const { return integer(kEpisodeEpisodeNumber); }
    void setEpisodeNumber(int64_t);
    int64_t seasonNumber() const { return integer(kEpisodeSeasonNumber); }
    void setSeasonNumber(int64_t);
    int64_t trackNum() const { return integer(kEpisodeTrackNum); }
    void setTrackNum(int64_t);
    int64_t storeTrackId() const { return integer(kEpisodeStoreTrackId); }
    // Stored in the Orrin form.
    void setStoreTrackId(int64_t);
    int64_t flags() const { return integer(kEpisodeFlags); }
    void setFlags(int64_t value) { notifiedStore(kEpisodeFlags, pf::Value(value)); }
    std::vector<std::shared_ptr<MTPlaylist>> playlists() const;

    // Media kind, derived from the type identifier.
    pf::String uti() const { return stringForKey(kEpisodeUti); }
    void setUti(const pf::String&);
    bool isAudio() const { return boolForKey(kEpisodeAudio); }
    bool isVideo() const { return boolForKey(kEpisodeVideo); }
    bool isExternalType() const { return boolForKey(kEpisodeExternalType); }
    bool isMedia() const { return isAudio() || isVideo(); }

    // Download.
    pf::String assetURL() const { return stringForKey(kEpisodeAssetURL); }
    // Always stores; none (the download is gone) also clears the download's traces.
    void setAssetURL(const pf::String&);
    pf::String downloadManagerPath() const { return stringForKey(kEpisodeDownloadManagerPath); }
    void setDownloadManagerPath(const pf::String& value)
    {
        notifiedStore(kEpisodeDownloadManagerPath, pf::Value(value));
    }
    double downloadDate() const { return time(kEpisodeDownloadDate); }
    void setDownloadDate(double value) { storeTime(kEpisodeDownloadDate, value); }
    int64_t persistentID() const { return integer(kEpisodePersistentID); }
    // Always stores, then has every station of the episode recount its unplayed episodes.
    void setPersistentID(int64_t);
    bool fromMelvik() const { return boolForKey(kEpisodeFromMelvik); }
    void setFromMelvik(bool value) { notifiedStore(kEpisodeFromMelvik, pf::Value(value)); }
    bool suppressAutoDownload() const { return boolForKey(kEpisodeSuppressAutoDownload); }
    void setSuppressAutoDownload(bool value) { notifiedStore(kEpisodeSuppressAutoDownload, pf::Value(value)); }
    bool isDownloadable() const { return false; }
    pf::String downloadPath() const { return stringForKey("downloadPath"); }
    void setDownloadPath(const pf::String& value) { notifiedStore("downloadPath", pf::Value(value)); }

    // Play-position metadata.
    pf::String metadataIdentifier() const { return stringForKey(kEpisodeMetadataIdentifier); }
    void setMetadataIdentifier(const pf::String& value) { notifiedStore(kEpisodeMetadataIdentifier, pf::Value(value)); }
    double metadataTimestamp() const { return time(kEpisodeMetadataTimestamp); }
    void setMetadataTimestamp(double value) { storeTime(kEpisodeMetadataTimestamp, value); }
    bool metadataFirstSyncEligible() const { return boolForKey(kEpisodeMetadataFirstSyncEligible); }
    void setMetadataFirstSyncEligible(bool);
    // The hook for a possible change of the episode's identity; nothing in this system writes the identifier.
    void updateUPPIdentifierIfNeeded() { }
    void updateUPPTimestamp();

    // Listening state.
    int64_t playState() const { return integer(kEpisodePlayState); }
    int64_t playStateSource() const { return integer(kEpisodePlayStateSource); }
    bool playStateManuallySet() const { return boolForKey(kEpisodePlayStateManuallySet); }
    double playStateLastModifiedDate() const { return time(kEpisodePlayStateLastModifiedDate); }
    void setPlayStateLastModifiedDate(double value) { storeTime(kEpisodePlayStateLastModifiedDate, value); }
    double lastUserMarkedAsPlayedDate() const { return time(kEpisodeLastUserMarkedAsPlayedDate); }
    void setLastUserMarkedAsPlayedDate(double value) { storeTime(kEpisodeLastUserMarkedAsPlayedDate, value); }
    void setPlayState(int64_t state, bool manually, int32_t source);
    void setPlayed(bool played, bool manually, int32_t source);
    bool isNew() const { return boolForKey(kEpisodeIsNew); }
    int64_t isNewSource() const { return integer(kEpisodeIsNewSource); }
    void setNew(bool, int32_t source);
    float playhead() const { return static_cast<float>(doubleForKey(kEpisodePlayhead).value_or(0)); }
    void setPlayhead(float seconds);
    double lastDatePlayed() const { return time(kEpisodeLastDatePlayed); }
    // Only moves forward; the podcast always hears of the time.
    void setLastDatePlayed(double);
    int64_t playCount() const { return integer(kPlayCount); }
    void setPlayCount(int64_t);
    void incremementPlayCount() { setPlayCount(playCount() + 1); }
    bool backCatalog() const { return boolForKey(kEpisodeBackCatalog); }
    void setBackCatalog(bool value) { notifiedStore(kEpisodeBackCatalog, pf::Value(value)); }
    bool isSaved() const { return boolForKey(kEpisodeSaved); }
    void setSaved(bool);
    bool sentNotification() const { return boolForKey(kEpisodeSentNotification); }
    void setSentNotification(bool value) { notifiedStore(kEpisodeSentNotification, pf::Value(value)); }
    bool unplayedTab() const { return boolForKey(kEpisodeUnplayedTab); }
    void setUnplayedTab(bool value) { notifiedStore(kEpisodeUnplayedTab, pf::Value(value)); }
    bool userEpisode() const { return boolForKey(kEpisodeUserEpisode); }
    void setUserEpisode(bool value) { notifiedStore(kEpisodeUserEpisode, pf::Value(value)); }
    bool listenNowEpisode() const { return boolForKey(kEpisodeListenNowEpisode); }
    bool hasBeenPlayed() const { return boolForKey("hasBeenPlayed"); }
    void setHasBeenPlayed(bool value) { notifiedStore("hasBeenPlayed", pf::Value(value)); }
    bool visible() const { return boolForKey("visible"); }
    void setVisible(bool value) { notifiedStore("visible", pf::Value(value)); }
    bool userDeleted() const { return boolForKey("userDeleted"); }
    void setUserDeleted(bool value) { notifiedStore("userDeleted", pf::Value(value)); }
    bool manuallyAdded() const { return boolForKey("manuallyAdded"); }
    void setManuallyAdded(bool value) { notifiedStore("manuallyAdded", pf::Value(value)); }

    // ---- Query vocabulary (MTEpisode+Predicates.cpp). Played means playState 0; partially played counts as
    // unplayed. Episode-limit codes: 0 all; 1, 2, 3 the newest 1, 2, 3; 4 the newest 5; 5 the newest 10; 6 to 9
    // published since the start of the day 1, 7, 14, 30 days ago; any other value every episode with a pubDate.
    static pf::Set userDefaultPropertiesAffectingPredicates();
    static pf::PredicateRef predicateForAllEpisodesOnPodcastUuid(const pf::String& podcastUuid);
    static pf::PredicateRef predicateForSaved(bool);
    static pf::PredicateRef predicateForSuppressAutoDownload(bool);
    static pf::PredicateRef predicateForIsNew(bool);
    static pf::PredicateRef predicateForSentNotification(bool);
    static pf::PredicateRef predicateForExplicit(bool);
    static pf::PredicateRef predicateForUnplayedTabFlag(bool);
    static pf::PredicateRef predicateForUserEpisode(bool);
    static pf::PredicateRef predicateForBacklog(bool);
    static pf::PredicateRef predicateForPlayStateManuallySet(bool);
    static pf::PredicateRef predicateForFromMelvik(bool);
    static pf::PredicateRef predicateForFeedDeleted(bool);
    static pf::PredicateRef predicateForVideo(bool);
    static pf::PredicateRef predicateForAudio(bool);
    static pf::PredicateRef predicateForMetadataFirstSyncEligible(bool);
    static pf::PredicateRef predicateForExternalType(bool);
    static pf::PredicateRef predicateForPodcastIsHidden(bool);
    static pf::PredicateRef predicateForPlayed(bool);
    static pf::PredicateRef predicateForDownloaded(bool);
    static pf::PredicateRef predicateForHasBeenPlayed();
    static pf::PredicateRef predicateForEpisodeUuid(const pf::String& uuid);
    static pf::PredicateRef predicateForEpisodeUuids(const pf::Set& uuids);
    static pf::PredicateRef predicateForEpisodeGuid(const pf::String& guid);
    static pf::PredicateRef predicateForEpisodeGuids(const pf::Set& guids);
    static pf::PredicateRef predicateForPersitentId(int64_t persistentID);
    static pf::PredicateRef predicateForEpisodeTitle(const pf::String& title);
    static pf::PredicateRef predicateForEpisodeGuid(const pf::String& guid, const pf::String& podcastUuid);
    static pf::PredicateRef predicateForEpisodeTitle(const pf::String& title, const pf::String& podcastUuid);
    // Matches the id in both store forms.
    static pf::PredicateRef predicateForEpisodeStoreTrackId(int64_t storeTrackId);
    // Empty ids are dropped.
    static pf::PredicateRef predicateForEpisodeStoreTrackIds(const pf::Set& storeTrackIds);
    // None matches every episode.
    static pf::PredicateRef predicateForEpisodesImportedAfterDate(std::optional<pf::Date>);
    // Type codes 0 full, 1 trailer, 2 bonus; filter codes 0 all, 1 full, 2 trailers, 3 bonus, 4 trailers and bonus.
    static pf::PredicateRef predicateForEpisodeType(int64_t type);
    static pf::PredicateRef predicateForEpisodeTypeFilter(int64_t filter);
    static pf::PredicateRef predicateForHasSeasonNumber();
    // Below 1: no season (none or 0).
    static pf::PredicateRef predicateForSeasonNumber(int64_t seasonNumber);
    static pf::PredicateRef predicateForEpisodesWithSeasonNumbersOnPodcastUuid(const pf::String& podcastUuid);
    static pf::PredicateRef predicateForEpisodesInStationShow(const pf::String& playlistSettingsUuid);
    static pf::PredicateRef predicateForIsBackCatalogItem();
    static pf::PredicateRef predicateForVisuallyPlayed(bool);
    static pf::PredicateRef predicateForSavedTab(bool);
    static pf::PredicateRef predicateForPreviouslyPlayed();
    static pf::PredicateRef predicateForEpisodesOnUnplayedTab();
    static pf::PredicateRef predicateForUserEpisodes();
    static pf::PredicateRef predicateForListenNow();
    // Bounds read the clock and the current calendar when the predicate is made.
    static pf::PredicateRef predicateForRecentlyPlayed();
    static pf::PredicateRef predicateForEpisodesPublishedToday();
    static pf::PredicateRef predicateForEpisodesPublishedThisWeek();
    static pf::PredicateRef predicateForEpisodesPublishedThisMonth();
    static pf::PredicateRef predicateForSavedEpisodesOnPodcastUuid(const pf::String& podcastUuid);
    static pf::PredicateRef predicateForEpisodesFromMelvikOnPodcastUuid(const pf::String& podcastUuid);
    static pf::PredicateRef predicateForEpisodesInFeedForPodcastUuid(const pf::String& podcastUuid);
    static pf::PredicateRef predicateForNewEpisodesOnPodcastUuid(const pf::String& podcastUuid);
    static pf::PredicateRef predicateForEpisodesOnSavedTabForPodcastUuid(const pf::String& podcastUuid);
    static pf::PredicateRef predicateForEpisodesDeterminedByLimitSettings(int64_t episodeLimit);
    static pf::PredicateRef predicateForLimittedEpisodesOnPodcastUuid(
        const pf::String& podcastUuid, int64_t episodeLimit, bool deletePlayedEpisodes);
    static pf::PredicateRef predicateForOtherEpisodesOnPodcastUuid(
        const pf::String& podcastUuid, const pf::PredicateRef& limittedEpisodesPredicate, bool deletePlayedEpisodes);
    static pf::PredicateRef predicateForEpisodesOnUnplayedTabOnPodcastUuid(
        const pf::String& podcastUuid, int64_t episodeLimit, bool deletePlayedEpisodes);
    static pf::PredicateRef predicateForMyEpisodesOnPodcastUuid(
        const pf::String& podcastUuid, int64_t episodeLimit, bool deletePlayedEpisodes);
    static pf::PredicateRef predicateForUserEpisodesOnPodcastUuid(
        const pf::String& podcastUuid, int64_t episodeLimit, bool deletePlayedEpisodes);
    static pf::PredicateRef predicateForRecentlyPlayedEpisodesToBeDeletedOnPodcastUuid(
        const pf::String& podcastUuid, bool deletePlayedEpisodes);
    // These read the podcast's resolved settings on the context first (waiting on it).
    static pf::PredicateRef predicateForUserEpisodesOnPodcastUuid(
        const pf::String& podcastUuid, pf::ManagedObjectContext&);
    static pf::PredicateRef predicateForEpisodesOnUnplayedTabOnPodcastUuid(
        const pf::String& podcastUuid, pf::ManagedObjectContext&);
    static pf::PredicateRef predicateForMyEpisodesOnPodcastUuid(
        const pf::String& podcastUuid, pf::ManagedObjectContext&);

    // ---- Sort orders (MTEpisode+SortOrders.cpp): a primary order, then tie-breakers.
    static std::vector<pf::SortDescriptor> sortDescriptorsForPubDateAscending(bool ascending);
    static std::vector<pf::SortDescriptor> sortDescriptorsForLastDatePlayedAscending(bool ascending);
    static std::vector<pf::SortDescriptor> sortDescriptorsForTitle();
    static std::vector<pf::SortDescriptor> sortDescriptorsForListenNow();
    static std::vector<pf::SortDescriptor> sortDescriptorsForSeasonsWithOldestEpisodesFirst(bool oldestFirst);

    // ---- Episode state rules (MTEpisode+StateRules.cpp): tests and values read from the stored attributes.
    bool isPlayed() const;
    bool isPartiallyPlayed() const;
    bool isUnplayed() const;
    // Played, unless it is a back-catalog item.
    bool isVisuallyPlayed() const;
    // Played by hand with the back-catalog mark.
    bool isBackCatalogItem() const;
    bool isPartiallyPlayedBackCatalogItem() const;
    bool isPlayheadResumable() const;
    bool isPlayheadPartiallyPlayed() const;
    bool isDownloaded() const;
    // The download manager's file exists.
    bool hasValidDownloadManagerPath() const;
    // Explicit (by itself or through its podcast) while explicit content is not allowed.
    bool isRestricted() const;
    bool isPlayable() const;
    bool isShareable() const;
    // Membership tests evaluate the podcast-settings predicates on this episode in memory.
    bool isUserEpisode() const;
    bool isInMyEpisodes() const;
    bool isInPodcastDetailsUnplayedTab() const;
    bool isTrailer() const;
    bool isBonus() const;
    double playbackProgress() const;
    double timeRemaining() const;
    double endOfTrack() const;
    // A reason code of MTEpisodeUnavailableUtil, 0 when playable.
    uint64_t reasonForNotPlayable() const;
    // 0 full, 1 trailer, 2 bonus.
    int64_t episodeTypeResolvedValue() const;
    pf::String bestTitle() const;
    pf::String bestSummary() const;
    pf::URL bestUrl() const;
    pf::URL playURL() const;
    pf::URL displayURL() const;
    // Null unless visually played.
    pf::String playedText() const;
    pf::String playedTextForDrivlo() const;
    // The larger of duration - 60 s and 90 % of it.
    static double endOfTrackForDuration(double duration);
    static bool isPlayhead(double playhead, double duration);
    // Any thread: they wait on the episode's context. Null unless time remains.
    static pf::String timeRemainingStringForEpisode(const std::shared_ptr<MTEpisode>&);
    static pf::String timeRemainingStringForEpisode(const std::shared_ptr<MTEpisode>&, bool abbreviated);

    // ---- Navigation and the listen-now mark (MTEpisode+Navigation.cpp).
    // Waits on the episode's context; NO when the podcast has no latest episode or the episode has gone.
    bool isLatestEpisodeInPodcast() const;
    // Marks or unmarks the episode as its podcast's next episode to play; moves the podcast's nextEpisodeUuid and
    // modifiedDate. On the episode's context's queue.
    void setListenNowEpisode(bool);

    // ---- Description and date texts (MTEpisode+Description.cpp).
    // Keeps the plain and rendered forms in step: every change recomputes the HTML mark and the plain text and
    // drops the rendering.
    void setItemDescription(const pf::String&);
    // Stored without markup; stores only on a change of the stripped text.
    void setMelvikSubtitle(const pf::String&);
    // The stored rendering, else made from the description (when it has HTML) and saved by uuid on the library's
    // private-queue context; this object sees it once the save is merged. None for a description without HTML.
    std::optional<pf::AttributedString> lazyDescriptionWithHTML(bool wait);
    // Sets the value on this episode's row through a library context found by uuid, then saves that context.
    void _setValueForKey(const pf::Value&, const pf::String& key, bool asynchronously) const;
    // Any thread: waits on the library's main-or-private context.
    static void parseAndPersistHTMLDescriptionIfNeededForEpisodeUuid(const pf::String& uuid);
    // Duration texts by duration (double numbers), for the life of the process.
    static pf::Cache& formattedStringCache();
    // The friendly publication date and the duration text joined by " • "; the download is not read.
    static pf::String dateLabelDescriptionForEpisode(const MTEpisode&, const pf::Value& download = {});
    // None without a publication date or with one of exactly the reference date.
    static pf::String friendlyPubDateStringForEpisode(const MTEpisode&);
    static pf::String friendlyPubDateStringForEpisode(const MTEpisode&, bool abbreviated);

    pf::String className() const override { return "MTEpisode"; }

protected:
    // The attribute's primitive store framed by one will-change and one did-change notice for its key.
    void notifiedStore(const pf::String& key, const pf::Value&);
    void storeTime(const pf::String& key, double seconds) { notifiedStore(key, pf::Value(pf::Date(seconds))); }
    double time(const pf::String& key) const;
    int64_t integer(const pf::String& key) const { return integerForKey(key).value_or(0); }

private:
    void storeStringIfChanged(const pf::String& key, const pf::String&);
    bool storeIntegerIfChanged(const pf::String& key, int64_t);
};

// Display wording shared by the episode's texts.
namespace MTEpisodeTexts {
// The weekday within the last week, else the date.
pf::String friendlyDisplayString(pf::Date);
// The short weekday within the last week, else the short date.
pf::String abbreviatedFriendlyDisplayString(pf::Date);
// Whole minutes, rounded up so that a few seconds left still read as a minute: "1 hr 5 min", abbreviated "1h 5m".
pf::String prettyShortStringWithDuration(double seconds, bool includeTimeRemainingPhrase, bool abbreviated);
} // namespace MTEpisodeTexts
