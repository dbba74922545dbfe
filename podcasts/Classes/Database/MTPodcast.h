/*
 * Presents a podcast as typed accessors over its managed object, with constants for the keys, flag
 * bits and special values they rely on. Getters turn a missing number or date into 0, and setters
 * go through private helpers that filter out unchanged values. Attributes that affect episodes,
 * stations or sync have setters with follow-up work, so writing their keys directly would leave
 * those parts stale. Settings can hold a marker for "use the shared default"; the raw getters
 * return that marker as it is, and the resolved getters are separate.
 */
#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/SortDescriptor.h"

#include <cstdint>
#include <memory>
#include <vector>

// The podcast, playlist and settings classes refer to one another, so they are only declared here;
// pointers to them need no more, and their headers need not include each other in a circle.
class MTEpisode;
class MTPlaylist;
class MTPodcastPlaylistSettings;

// Entity "MTPodcast" and its published attribute keys.
inline constexpr const char* kMTPodcastEntityName = "MTPodcast";

// Accessors, predicates and sort orders find attributes by these strings, so each one has to equal
// the attribute name in the store.
inline constexpr const char* kPodcastUuid = "uuid";
inline constexpr const char* kPodcastTitle = "title";
inline constexpr const char* kPodcastAuthor = "author";
inline constexpr const char* kPodcastProvider = "provider";
inline constexpr const char* kPodcastCategory = "category";
// The attribute is called itemDescription, not description; use the constant instead of guessing
// the key from its name.
inline constexpr const char* kPodcastDescription = "itemDescription";
inline constexpr const char* kPodcastFeedUrl = "feedURL";
// Kept beside the original feed URL, not in place of it: currentFeedURL prefers this one and falls
// back to the other.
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
// The accessor does not read this key; sortAscending() takes its answer from bit 1 of the flags
// word.
inline constexpr const char* kPodcastSortAscending = "sortAscending";

// The per-show values that stand for the shared default. 4294967295 is the unsigned 32-bit maximum held in the
// 64-bit field, not -1.
inline constexpr int64_t kMTPodcastSettingUseDefault = 4294967295LL;
// The largest signed 32-bit number, since autoDownloadType is read as 32 bits and the wider marker
// above would not fit.
inline constexpr int32_t kMTPodcastAutoDownloadTypeUseDefault = 2147483647;

// Go-dark vocabulary.
inline constexpr int64_t kMTGoDarkCountLimit = 5;
// A separate limit from the one for feeds below; the dark count limit of 5 is a number of events,
// not a time.
inline constexpr int64_t kMTAutoDownloadDarkTimeLimit = 1296000;
inline constexpr int64_t kMTFeedUpdateDarkTimeLimit = 3888000;
inline constexpr int64_t kMTFeedUpdateTimeoutInterval = 10;
// An exclusive upper bound: setShowTypeSetting accepts 3 and refuses 4.
inline constexpr int64_t kMTPodcastShowTypeCount = 4;

// Bits of the flags word.
inline constexpr int64_t kMTPodcastFlagNeedsArtworkUpdate = 0;
// These are bit positions, not masks: 1 stands for the value 2 in the word and 3 for the value 8.
// Pass them to _stateForFlag and _setFlag, and do not combine them with flags() directly.
inline constexpr int64_t kMTPodcastFlagSortAscending = 1;
inline constexpr int64_t kMTPodcastFlagHasBeenSynced = 2;
inline constexpr int64_t kMTPodcastFlagPlaybackNewestToOldest = 3;
// Position 4 has no name here, nor do 7, 9 and 10. _setFlag carries such bits through unchanged,
// so do not assume that they are zero.
inline constexpr int64_t kMTPodcastFlagImporting = 5;
inline constexpr int64_t kMTPodcastFlagAutodownloadDefault = 6;
inline constexpr int64_t kMTPodcastFlagIsExplicit = 8;
// Feeds isDark() and is independent of the dark counts, so resetGoDark leaves it as it is.
inline constexpr int64_t kMTPodcastFlagAuthenticatedDark = 11;

// A podcast (show) of the library. Every attribute lives in the store; the class adds operations only. Times are
// double seconds since the reference date, 0 for a time not set. Instance operations run on the queue of the
// podcast's context; setters write only on a real change and never save.
class MTPodcast : public pf::ManagedObject {
public:
    // ---- Creation (the context's queue). An existing podcast with the feed URL is un-hidden and returned as it is.
    static std::shared_ptr<MTPodcast> insertNewPodcastInManagedObjectContext(pf::ManagedObjectContext&, bool subscribed,
        const pf::String& feedUrl, const pf::String& title, const pf::String& author, const pf::String& provider,
        const pf::String& category, const pf::String& imageUrl, const pf::String& description);
    // Also stores the identifier, in its Orrin form, when that form is not empty.
    static std::shared_ptr<MTPodcast> insertNewPodcastInManagedObjectContext(pf::ManagedObjectContext&, bool subscribed,
        const pf::String& feedUrl, const pf::String& title, const pf::String& author, const pf::String& provider,
        const pf::String& category, const pf::String& imageUrl, const pf::String& description, int64_t orrinId);

    static uint64_t totalUnplayedCount() { return 0; }
    // The library-wide preference, to be consulted when a show's updateInterval holds the
    // use-default marker.
    static int64_t updateIntervalDefaultValue();
    static double timeIntervalForUpdate(int64_t) { return 0.0; }
    // Null for every identifier, which makes redirectURL() null for every show.
    static pf::URL redirectURLForStoreCollectionId(int64_t) { return pf::URL(); }
    // Answers false for every string, so the redirect check in bestFeedURLExcludingRedirectURL
    // does not reject a candidate.
    static bool isRedirectURL(const pf::String&) { return false; }
    static int64_t storeCollectionIdForRedirectURL(const pf::String&) { return 0; }

    // ---- Attributes.
    pf::String uuid() const { return stringForKey(kPodcastUuid); }
    // Changes this attribute alone. Records that were handed the earlier uuid, as the category
    // record is during creation, are not told.
    void setUuid(const pf::String& value) { notifiedStore(kPodcastUuid, pf::Value(value)); }
    pf::String title() const { return stringForKey(kPodcastTitle); }
    // On a real change this also refreshes the identifiers of all the show's episodes, so its cost
    // grows with their number.
    void setTitle(const pf::String&);
    pf::String author() const { return stringForKey(kPodcastAuthor); }
    // Like the other plain string setters, compares first and has no side effects; in particular
    // it does not raise the sync dirty flag.
    void setAuthor(const pf::String& value) { storeStringIfChanged(kPodcastAuthor, value); }
    pf::String provider() const { return stringForKey(kPodcastProvider); }
    void setProvider(const pf::String& value) { storeStringIfChanged(kPodcastProvider, value); }
    pf::String category() const { return stringForKey(kPodcastCategory); }
    // Stores the name only. Listing the show under a category is done on the MTCategory record, as
    // creation does.
    void setCategory(const pf::String& value) { storeStringIfChanged(kPodcastCategory, value); }
    pf::String itemDescription() const { return stringForKey(kPodcastDescription); }
    void setItemDescription(const pf::String& value) { storeStringIfChanged(kPodcastDescription, value); }
    pf::String feedURL() const { return stringForKey(kPodcastFeedUrl); }
    // Unlike setUpdatedFeedURL, this neither refreshes episode identifiers nor raises the sync
    // dirty flag.
    void setFeedURL(const pf::String& value) { storeStringIfChanged(kPodcastFeedUrl, value); }
    pf::String updatedFeedURL() const { return stringForKey(kPodcastUpdatedFeedUrl); }
    // Always stores; then the episodes' identifiers and the sync dirty flag follow.
    void setUpdatedFeedURL(const pf::String&);
    pf::String webpageURL() const { return stringForKey(kPodcastWebpageURL); }
    void setWebpageURL(const pf::String& value) { storeStringIfChanged(kPodcastWebpageURL, value); }
    pf::String imageURL() const { return stringForKey(kPodcastImageUrl); }
    void setImageURL(const pf::String& value) { storeStringIfChanged(kPodcastImageUrl, value); }
    // The preferred source for shareURL, and the condition for twitterShareURL to give a link at
    // all.
    pf::String storeCleanURL() const { return stringForKey("storeCleanURL"); }
    void setStoreCleanURL(const pf::String& value) { storeStringIfChanged("storeCleanURL", value); }
    // Used only together with the clean URL: twitterShareURL ignores it while that one is null.
    pf::String storeShortURL() const { return stringForKey("storeShortURL"); }
    void setStoreShortURL(const pf::String& value) { storeStringIfChanged("storeShortURL", value); }
    pf::String showTypeInFeed() const { return stringForKey(kPodcastShowTypeInFeed); }
    void setShowTypeInFeed(const pf::String& value) { storeStringIfChanged(kPodcastShowTypeInFeed, value); }
    pf::String nextEpisodeUuid() const { return stringForKey(kPodcastNextEpisodeUuid); }
    // A plain write of the cursor's target; the rule that chooses an episode runs through
    // updateCursorPosition.
    void setNextEpisodeUuid(const pf::String& value) { storeStringIfChanged(kPodcastNextEpisodeUuid, value); }

    bool subscribed() const { return boolForKey(kPodcastSubscribed); }
    // Then sets the sync dirty flag.
    void setSubscribed(bool);
    bool notifications() const { return boolForKey(kPodcastNotifications); }
    // No sync flag is raised here; a caller that wants the change synced has to raise it.
    void setNotifications(bool value) { notifiedStore(kPodcastNotifications, pf::Value(value)); }
    bool hidden() const { return boolForKey(kPodcastHidden); }
    // Does not raise the sync flag either, which is why creation raises it itself after bringing a
    // hidden show back.
    void setHidden(bool value) { notifiedStore(kPodcastHidden, pf::Value(value)); }
    bool orphanedFromCloud() const { return boolForKey(kPodcastOrphanedFromCloud); }
    // Keeps the value the store holds.
    void setOrphanedFromCloud(bool) { }
    bool showPlacardForOrphanedFromCloud() const { return boolForKey(kPodcastShowPlacardForOrphanedFromCloud); }
    void setShowPlacardForOrphanedFromCloud(bool value)
    {
        notifiedStore(kPodcastShowPlacardForOrphanedFromCloud, pf::Value(value));
    }
    bool showPlacardForRemovePlayedEpisodes() const { return boolForKey(kPodcastShowPlacardForRemovePlayedEpisodes); }
    void setShowPlacardForRemovePlayedEpisodes(bool value)
    {
        notifiedStore(kPodcastShowPlacardForRemovePlayedEpisodes, pf::Value(value));
    }
    bool showPlacardForSavedEpisodes() const { return boolForKey(kPodcastShowPlacardForSavedEpisodes); }
    void setShowPlacardForSavedEpisodes(bool value)
    {
        notifiedStore(kPodcastShowPlacardForSavedEpisodes, pf::Value(value));
    }
    // Has no setter in this class and is a separate attribute from autoDownloadType; writing one
    // does not alter the other.
    bool autoDownload() const { return boolForKey("autoDownload"); }

    int64_t flags() const { return integer(kPodcastFlags); }
    // Replaces the whole word and skips equal values. Prefer _setFlag or a named setter for one
    // bit, since a value not built from flags() wipes the others.
    void setFlags(int64_t);
    int64_t sortOrder() const { return integer(kPodcastSortOrder); }
    void setSortOrder(int64_t value) { notifiedStore(kPodcastSortOrder, pf::Value(value)); }
    int64_t storeCollectionId() const { return integer(kPodcastStoreCollectionId); }
    // Creation with an identifier stores the same number here and in podcastPID; the two setters
    // are independent, so later changes have to keep them in step.
    void setStoreCollectionId(int64_t value) { notifiedStore(kPodcastStoreCollectionId, pf::Value(value)); }
    int64_t podcastPID() const { return integer(kPodcastPID); }
    void setPodcastPID(int64_t value) { notifiedStore(kPodcastPID, pf::Value(value)); }
    int64_t episodeLimit() const { return integer(kPodcastEpisodeLimit); }
    // New shows start with 0 here, not with the use-default marker that creation gives to the
    // update interval and to deletePlayedEpisodes.
    void setEpisodeLimit(int64_t value) { notifiedStore(kPodcastEpisodeLimit, pf::Value(value)); }
    // May return 4294967295, the marker for the shared default, so compare with it before using
    // the number; deletePlayedEpisodesResolvedValue() gives a plain yes or no.
    int64_t deletePlayedEpisodes() const { return integer(kPodcastDeletePlayedEpisodes); }
    // Always stores, then marks the show's stations for update.
    void setDeletePlayedEpisodes(int64_t);
    int64_t keepEpisodes() const { return integer("keepEpisodes"); }
    void setKeepEpisodes(int64_t value) { notifiedStore("keepEpisodes", pf::Value(value)); }
    int64_t darkCount() const { return integer(kPodcastDarkCount); }
    // Reaching the limit here has no side effect; resetGoDark raises the sync flag if the count
    // was at 5 or more when it is cleared.
    void setDarkCount(int64_t value) { notifiedStore(kPodcastDarkCount, pf::Value(value)); }
    int64_t darkCountLocal() const { return integer(kPodcastDarkCountLocal); }
    // A second counter, cleared together with darkCount by resetGoDark but not looked at when
    // deciding about sync.
    void setDarkCountLocal(int64_t value) { notifiedStore(kPodcastDarkCountLocal, pf::Value(value)); }
    int64_t updateInterval() const { return integer(kPodcastUpdateInterval); }
    // Creation stores the use-default marker here, so the number read back is not always a usable
    // interval.
    void setUpdateInterval(int64_t value) { notifiedStore(kPodcastUpdateInterval, pf::Value(value)); }
    int64_t showTypeSetting() const { return integer(kPodcastShowTypeSetting); }
    // Refuses show types of 4 and more with a warning; a new type other than 0 brings its default settings.
    void setShowTypeSetting(int64_t);
    // Clamped from the 64-bit attribute, so a large stored number reads as the use-default marker
    // and not as a negative type.
    int32_t autoDownloadType() const;
    void setAutoDownloadType(int32_t value) { notifiedStore(kPodcastAutoDownloadType, pf::Value(int64_t(value))); }

    double addedDate() const { return time(kPodcastAddedDate); }
    // Like the other plain time setters, can move the date either way. Passing 0 does not clear a
    // date to "missing": it stores the reference date, or nothing if the time already reads as 0.
    void setAddedDate(double value) { storeTime(kPodcastAddedDate, value); }
    double updatedDate() const { return time(kPodcastUpdatedDate); }
    void setUpdatedDate(double value) { storeTime(kPodcastUpdatedDate, value); }
    double downloadedDate() const { return time("downloadedDate"); }
    void setDownloadedDate(double value) { storeTime("downloadedDate", value); }
    double lastDatePlayed() const { return time(kPodcastLastDatePlayed); }
    // Moves only forward; modifiedDate follows in every case.
    void setLastDatePlayed(double);
    double lastTouchDate() const { return time(kPodcastLastTouchDate); }
    // Accepts any time; updateLastTouchDate is the shortcut that passes the current one.
    void setLastTouchDate(double value) { storeTime(kPodcastLastTouchDate, value); }
    double modifiedDate() const { return time(kPodcastModifiedDate); }
    // Moves only forward.
    void setModifiedDate(double);
    double feedChangedDate() const { return time(kPodcastFeedChangedDate); }
    // Unlike modifiedDate, this may also go backwards.
    void setFeedChangedDate(double value) { storeTime(kPodcastFeedChangedDate, value); }
    double lastStoreEpisodesInfoCheckDate() const { return time("lastStoreEpisodesInfoCheckDate"); }
    void setLastStoreEpisodesInfoCheckDate(double value) { storeTime("lastStoreEpisodesInfoCheckDate", value); }
    double lastStorePodcastInfoCheckDate() const { return time("lastStorePodcastInfoCheckDate"); }
    void setLastStorePodcastInfoCheckDate(double value) { storeTime("lastStorePodcastInfoCheckDate", value); }
    double updateAvg() const { return doubleForKey(kPodcastUpdateAvg).value_or(0); }
    // Compared with the stored value, a missing one counting as 0, so a first value of 0 leaves
    // the attribute unset.
    void setUpdateAvg(double value) { storeDouble(kPodcastUpdateAvg, value); }
    double updateStdDev() const { return doubleForKey(kPodcastUpdateStdDev).value_or(0); }
    void setUpdateStdDev(double value) { storeDouble(kPodcastUpdateStdDev, value); }

    // A snapshot in a new vector: later changes to the relationship do not show up in it, and
    // editing it does not edit the relationship.
    std::vector<std::shared_ptr<MTEpisode>> episodes() const;
    std::vector<std::shared_ptr<MTPlaylist>> playlists() const;
    // The link through which setting changes reach stations; markPlaylistsForUpdate walks these
    // records and not playlists().
    std::vector<std::shared_ptr<MTPodcastPlaylistSettings>> playlistSettings() const;

    // ---- Flags word.
    bool _stateForFlag(int64_t bit) const;
    // Stores the bit and nothing more. Bits 1 and 3 need setSortAscending and
    // setPlaybackNewestToOldest, or the stations, the sync flag and the cursor do not follow.
    void _setFlag(int64_t bit, bool state);
    bool needsArtworkUpdate() const { return _stateForFlag(kMTPodcastFlagNeedsArtworkUpdate); }
    // Creation sets this so that a new show starts out as needing artwork.
    void setNeedsArtworkUpdate(bool state) { _setFlag(kMTPodcastFlagNeedsArtworkUpdate, state); }
    bool sortAscending() const { return _stateForFlag(kMTPodcastFlagSortAscending); }
    // Marks the stations and sets the sync dirty flag even when the bit stays.
    void setSortAscending(bool);
    bool hasBeenSynced() const { return _stateForFlag(kMTPodcastFlagHasBeenSynced); }
    void setHasBeenSynced(bool state) { _setFlag(kMTPodcastFlagHasBeenSynced, state); }
    bool playbackNewestToOldest() const { return _stateForFlag(kMTPodcastFlagPlaybackNewestToOldest); }
    // Marks the stations and sets the sync dirty flag even when the bit stays; moves the cursor only on a change.
    void setPlaybackNewestToOldest(bool);
    bool importing() const { return _stateForFlag(kMTPodcastFlagImporting); }
    void setImporting(bool state) { _setFlag(kMTPodcastFlagImporting, state); }
    // Has no named setter, unlike the bits around it.
    bool autodownloadDefault() const { return _stateForFlag(kMTPodcastFlagAutodownloadDefault); }
    bool isExplicit() const { return _stateForFlag(kMTPodcastFlagIsExplicit); }
    void setIsExplicit(bool state) { _setFlag(kMTPodcastFlagIsExplicit, state); }
    bool isAuthenticatedDark() const { return _stateForFlag(kMTPodcastFlagAuthenticatedDark); }
    // Setting it makes isDark() true at once, whatever the dark counts are.
    void setAuthenticatedDark(bool state) { _setFlag(kMTPodcastFlagAuthenticatedDark, state); }

    // ---- Derived values.
    pf::URL currentFeedURL() const;
    // Null when no clean store URL is held, so callers can use null as the signal to fall back.
    pf::URL bestAvailableStoreCleanURL() const;
    pf::URL shareURL() const;
    pf::URL twitterShareURL() const;
    pf::URL redirectURL() const { return redirectURLForStoreCollectionId(storeCollectionId()); }
    // Follows shareURL, so a show without a store URL still counts as sharable if one of its feed
    // URLs is supported.
    bool isSharable() const { return !shareURL().isNull(); }
    // With exclude set, null can mean that no feed URL is stored or that the chosen one is a
    // redirect.
    pf::URL bestFeedURLExcludingRedirectURL(bool exclude) const;
    pf::String bestDescription() const;
    pf::ObjectRef colorTheme() const { return nullptr; }

    // ---- Go-dark state.
    bool isDark() const;
    // With this and the next answering false for every show, isDark() comes down to the
    // authenticated-dark bit.
    bool isPastFeedDark() const { return false; }
    bool isPastAutodownloadDark() const { return false; }
    void resetGoDark();
    // Replaces the stored time with the present; resetGoDark calls it last, so a reset also counts
    // as a touch.
    void updateLastTouchDate();

    // ---- Counts.
    // Waits on the podcast's context.
    uint64_t countOfMyEpisodes() const;
    // Wrapped as a value object holding 0, so callers receive a number and not a null.
    pf::Value countOfNewEpisodes() const { return pf::Value(int64_t(0)); }
    pf::Value countOfUnplayedEpisodes() const { return pf::Value(int64_t(0)); }

    // ---- Upkeep.
    void updateEpisodesMetadataIdentifiers();
    // Raises needs-update bits only; it neither recounts the stations nor saves.
    void markPlaylistsForUpdate();

    // ---- The next-episode cursor belongs to the recency rules, which install it here; without them the cursor
    // stays where it is and the call answers NO.
    bool updateCursorPosition(bool save);
    using CursorUpdater = bool (*)(MTPodcast&, bool save);
    // Pass null to remove the rule. It applies to the whole process, so code that installs one
    // temporarily should put back the returned one.
    static CursorUpdater setCursorUpdater(CursorUpdater);

    // ---- Resolved settings (the podcast's context).
    int64_t episodeLimitResolvedValue() const;
    // countOfMyEpisodes reads this and the resolved episode limit inside its context block, so
    // both may be called while already on that context's queue.
    bool deletePlayedEpisodesResolvedValue() const;
    int32_t autoDownloadResolvedValue() const;
    int64_t showTypeResolvedValue() const;
    int64_t showTypeInFeedResolvedValue() const;
    bool isSerialShowTypeInFeed() const;
    static int64_t episodeLimitDefaultValue();
    static int64_t deletePlayedEpisodesDefaultValue();
    static int32_t autoDownloadDefaultValue();
    // Waits on the library's main-or-private context and saves.
    static void setRemovePlayedEpisodesSetting(int64_t value, const pf::String& podcastUuid);

    // ---- Sort orders of podcast lists.
    static std::vector<pf::SortDescriptor> sortDescriptorsForManualOrder();
    // This and its static neighbours get no podcast, so their order cannot depend on the settings
    // of a particular show.
    static std::vector<pf::SortDescriptor> sortDescriptorsForAllPodcasts();
    static std::vector<pf::SortDescriptor> sortDescriptorsForLastDatePlayed();
    static std::vector<pf::SortDescriptor> sortDescriptorsForRecentlyUpdated();
    static std::vector<pf::SortDescriptor> sortDescriptorsForDateAdded();
    static std::vector<pf::SortDescriptor> sortDescriptorsForTitle();
    // ---- Sort orders of one podcast's episodes.
    static std::vector<pf::SortDescriptor> sortDescriptorsForOldestOnTop();
    static std::vector<pf::SortDescriptor> sortDescriptorsForNewestOnTop();
    static std::vector<pf::SortDescriptor> sortDescriptorsForNewestToOldest(bool newestToOldest);
    // An instance method, as is the next, so the order can depend on this show's own settings.
    std::vector<pf::SortDescriptor> sortDescriptorsForSortOrder() const;
    std::vector<pf::SortDescriptor> sortDescriptorsForPlayOrder() const;

    // ---- Predicates and look-ups. The look-ups wait on the library's main-or-private context; any thread.
    static pf::PredicateRef predicateForPodcastWithFeedUrl(const pf::String& feedUrl);
    // Tests the subscribed attribute alone, so hidden shows match as well; combine it with another
    // condition to leave them out.
    static pf::PredicateRef predicateForSubscribed(bool subscribed);
    static pf::PredicateRef predicateForAllPodcasts();
    static pf::String podcastUuidForFeedUrlString(const pf::String&);
    static pf::String podcastUuidForFeedUrl(const pf::URL&);
    static pf::String podcastUuidForEpisodeUuid(const pf::String&);

    // ---- Navigation among the podcast's episodes (Podcast/MTPodcast+Navigation.cpp). Each waits on the podcast's
    // context, so any thread that may touch the podcast can ask. The explicit-content value is passed along only.
    using EpisodeRef = std::shared_ptr<MTEpisode>;
    using EpisodeList = std::vector<std::shared_ptr<MTEpisode>>;
    // The result is a shared pointer that can be empty, so test it before use; the same goes for
    // the other calls that return a single episode.
    EpisodeRef mostRecentlyPlayedEpisode() const;
    // The explicit-content argument is a 64-bit number and not a bool, here and below. In calls
    // that also take flags, watch the order, since the compiler converts between the two without
    // an error.
    EpisodeRef mostRecentlyPlayedEpisodeExcludingExplicit(int64_t excludeExplicit) const;
    EpisodeRef mostRecentlyPlayedEpisodeRestrictedToLibrary(bool restrictedToLibrary) const;
    EpisodeRef mostRecentlyPlayedEpisodeExcludingEpisodeUuid(const pf::String& uuid) const;
    EpisodeRef mostRecentlyPlayedEpisodeExcludingEpisodeUuid(const pf::String& uuid, bool restrictedToLibrary) const;
    EpisodeRef mostRecentlyPlayedEpisodeExcludingEpisodeUuid(
        const pf::String& uuid, bool restrictedToLibrary, int64_t excludeExplicit) const;
    EpisodeRef mostRecentlyManuallyAddedEpisode() const;
    // The general list form: direction, order and filters are all arguments, and it is the one of
    // this group that also takes a limit.
    EpisodeList _episodesNextToEpisode(const EpisodeRef&, bool after, bool usePlayOrder, bool restrictToUserEpisodes,
        bool excludePlayed, int64_t excludeExplicit, int64_t limit) const;
    EpisodeRef _episodeNextToEpisode(const EpisodeRef&, bool after, bool usePlayOrder, bool restrictToUserEpisodes,
        bool excludePlayed, int64_t excludeExplicit) const;
    // Has no explicit-content argument; use the overload below to pass one.
    EpisodeRef _episodeAfterEpisode(
        const EpisodeRef&, bool usePlayOrder, bool restrictToUserEpisodes, bool excludePlayed) const;
    EpisodeRef _episodeAfterEpisode(const EpisodeRef&, bool usePlayOrder, bool restrictToUserEpisodes,
        bool excludePlayed, int64_t excludeExplicit) const;
    EpisodeRef _episodeBeforeEpisode(
        const EpisodeRef&, bool usePlayOrder, bool restrictToUserEpisodes, bool excludePlayed) const;
    EpisodeRef episodeAfterEpisode(const EpisodeRef&) const;
    EpisodeRef userEpisodeAfterEpisode(const EpisodeRef&) const;
    EpisodeList userEpisodesAfterEpisode(const EpisodeRef&) const;
    EpisodeList episodesAfterEpisode(const EpisodeRef&, bool restrictToUserEpisodes) const;
    EpisodeRef episodeNewerThanEpisode(const EpisodeRef&) const;
    EpisodeRef episodeNewerThanEpisode(const EpisodeRef&, bool excludePlayed) const;
    EpisodeRef userEpisodeNewerThanEpisode(const EpisodeRef&, bool excludePlayed, int64_t excludeExplicit) const;
    EpisodeRef episodeOlderThanEpisode(const EpisodeRef&) const;
    EpisodeRef _latestOrOldestEpisode(bool latest, bool restrictToUserEpisodes, bool excludePlayed) const;
    EpisodeRef _latestOrOldestEpisode(
        bool latest, bool restrictToUserEpisodes, bool excludePlayed, int64_t excludeExplicit) const;
    // The overloads differ in their trailing arguments: this one adds an episode uuid to leave
    // out, and the variants below take an episode type filter.
    EpisodeRef _latestOrOldestEpisode(bool latest, bool restrictToUserEpisodes, bool excludePlayed,
        int64_t excludeExplicit, const pf::String& excludingEpisodeUuid) const;
    EpisodeRef _latestOrOldestEpisodeEpisodeTypeFilter(bool latest, bool restrictToUserEpisodes, bool excludePlayed,
        int64_t excludeExplicit, int64_t episodeTypeFilter) const;
    EpisodeRef _latestOrOldestEpisode(bool latest, bool restrictToUserEpisodes, bool excludePlayed,
        int64_t excludeExplicit, const pf::String& excludingEpisodeUuid, int64_t episodeTypeFilter) const;
    EpisodeRef newestEpisode() const;
    EpisodeRef newestEpisodeExcludingUuid(const pf::String& uuid, int64_t excludeExplicit) const;
    EpisodeRef newestFullEpisode() const;
    EpisodeRef newestEpisodeNotPlayedExcludingExplicit(int64_t excludeExplicit) const;
    EpisodeRef newestUserEpisodeExcludingExplicit(int64_t excludeExplicit) const;
    EpisodeRef newestUserEpisodeNotPlayedExcludingExplicit(int64_t excludeExplicit) const;
    EpisodeRef oldestEpisode() const;
    EpisodeRef oldestEpisodeExcludingExplicit(int64_t excludeExplicit) const;
    EpisodeRef oldestFullEpisode() const;
    EpisodeRef oldestEpisodeNotPlayed() const;
    EpisodeRef oldestEpisodeNotPlayedExcludingExplicit(int64_t excludeExplicit) const;
    EpisodeRef oldestUserEpisode() const;
    EpisodeRef oldestUserEpisodeExcludingExplicit(int64_t excludeExplicit) const;
    EpisodeRef oldestUserEpisodeNotPlayedExcludingExplicit(int64_t excludeExplicit) const;
    EpisodeRef firstUserEpisodeNotPlayed() const;
    EpisodeRef oldestEpisodeInLatestSeasonOrShow() const;
    EpisodeRef oldestEpisodeInLatestSeasonOrShowExcludingPlayed(bool excludePlayed, int64_t excludeExplicit) const;
    bool hasAtLeastOneSeason() const;
    bool hasMultipleSeasons() const;
    // Ascending and distinct; none after a failed fetch.
    std::optional<std::vector<int64_t>> seasonNumbers() const;
    // A plain number with no separate "none" answer, unlike seasonNumbers, so ask
    // hasAtLeastOneSeason when that difference matters.
    int64_t latestSeasonNumber() const;
    // None for a season number below 1 (and for a podcast without seasons).
    std::optional<EpisodeList> episodesInLatestSeason() const;
    // An empty optional and an empty list are different answers: the first means there was no
    // valid season to ask about, so check it before reading the list.
    std::optional<EpisodeList> episodesInSeasonNumber(int64_t seasonNumber) const;
    std::optional<EpisodeList> episodesInSeasonNumber(int64_t seasonNumber, bool oldestEpisodesFirst) const;
    std::optional<EpisodeList> episodesInSeasonNumber(int64_t seasonNumber, bool oldestEpisodesFirst,
        bool excludePlayed, int64_t excludeExplicit, uint64_t limit) const;
    std::shared_ptr<pf::FetchRequest> _fetchRequestForDistinctSeasons() const;
    pf::String newestEpisodeUuid() const;
    // Waits on the given context.
    static pf::String latestEpisodeUuidForPodcastUuid(const pf::String& podcastUuid, pf::ManagedObjectContext&);
    // Recency rules for this podcast (MTRecencyUtil).
    EpisodeRef nextEpisodeToPlay() const;
    EpisodeRef episodeToResume() const;

private:
    // Lets every integer getter treat a missing attribute as 0; no error is reported.
    int64_t integer(const pf::String& key) const { return integerForKey(key).value_or(0); }
    // The common reader for date attributes; storeTime compares against its result, which is why
    // an unset date and 0 count as equal there.
    double time(const pf::String& key) const;
    // The notified store: will-change, primitive store, did-change; nothing when the value is already stored.
    void notifiedStore(const pf::String& key, const pf::Value&);
    // Two nulls count as equal, so clearing a string that is already absent writes nothing.
    void storeStringIfChanged(const pf::String& key, const pf::String&);
    // Doubles and dates are written only when they differ by more than the double epsilon.
    void storeDouble(const pf::String& key, double);
    // Takes seconds and stores a date object, the form that time() converts back.
    void storeTime(const pf::String& key, double);
};
