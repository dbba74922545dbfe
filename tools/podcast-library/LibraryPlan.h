#pragma once

#include "tools/podcast-library/LibraryOptions.h"

#include <cstdint>
#include <string>
#include <vector>

// The content of a generated library, decided from the options and the seed before anything is written. Shows,
// stations and categories are held; a show's episodes are made on demand (episodesForShow), from a stream of the
// seed of their own, so that a million episodes never sit in memory at once and every pass sees the same ones.
// Times are seconds since 1 January 2001 UTC, counted back from a fixed day so that a seed always gives the same
// library.
class LibraryPlan {
public:
    // 1 March 2025, 12:00 UTC: "now" for every generated library.
    static constexpr double referenceNow = 762523200.0;
    // The podcast's marks for "use the shared default".
    static constexpr int64_t defaultSettingMark = 4294967295;
    static constexpr int32_t defaultAutoDownloadMark = 2147483647;

    enum class ShowType : int64_t { None = 0, Episodic = 1, Serial = 2, Timely = 3 };
    enum PlayState : int64_t { Played = 0, PartiallyPlayed = 1, Unplayed = 2 };

    struct Category {
        std::string uuid;
        std::string name;
        std::string parentUuid; // empty for a root
        int64_t storeId { 0 };
        int64_t parentStoreId { 0 };
    };

    struct Show {
        size_t index { 0 };
        std::string uuid;
        std::string title;
        std::string author;
        std::string provider;
        std::string description;
        std::string feedURL;
        std::string imageURL;
        std::string webpageURL;
        std::string slug;
        std::string showTypeInFeed; // empty: the feed declares none
        ShowType showType { ShowType::None };
        size_t category { 0 }; // index into categories; the show is linked to it and to its parent
        bool subscribed { true };
        bool hidden { false };
        bool notifications { false };
        bool explicitContent { false };
        bool video { false };
        bool feedGone { false }; // the feed disappeared: every episode is marked feed-deleted
        bool needsArtworkUpdate { false };
        bool seasons { false };
        bool typedEpisodes { true }; // the feed names episode types
        bool seasonTrailers { false };
        int64_t storeCollectionId { 0 };
        int64_t sortOrder { 0 };
        int64_t episodeLimit { 0 };
        int64_t deletePlayedEpisodes { defaultSettingMark };
        int64_t darkCount { 0 };
        int64_t seasonLength { 0 };
        int64_t episodeCount { 0 };
        double addedDate { 0 };
        double latestPubDate { 0 };
        double publishInterval { 0 };
        double listenedFraction { 0 };
        double lastTouchDate { 0 };
        double updateAverage { 0 };
        uint64_t episodeSeed { 0 };

        bool isSerial() const { return showType == ShowType::Serial; }
        int64_t flags() const;
    };

    struct Episode {
        std::string uuid;
        std::string title;
        std::string guid;
        std::string enclosureURL;
        std::string webpageURL;
        std::string description;
        std::string descriptionWithoutHTML; // empty when the description has no HTML
        std::string episodeType; // "full", "trailer", "bonus" or empty
        int64_t level { 0 }; // 0 for the newest
        int64_t seasonNumber { 0 };
        int64_t episodeNumber { 0 };
        int64_t storeTrackId { 0 };
        int64_t byteSize { 0 };
        int64_t playState { Unplayed };
        int64_t playStateSource { 2 };
        int64_t playCount { 0 };
        double duration { 0 };
        double pubDate { 0 };
        double importDate { 0 };
        double lastDatePlayed { 0 }; // 0: never played
        double lastUserMarkedAsPlayedDate { 0 };
        double playStateLastModifiedDate { 0 };
        float playhead { 0 };
        bool playStateManuallySet { true };
        bool explicitContent { false };
        bool feedDeleted { false };
        bool isNew { false };
        bool saved { false };
        bool backCatalog { false };
        bool userEpisode { false };
        bool unplayedTab { false };
        bool listenNow { false };
    };

    struct Station {
        std::string uuid;
        std::string title;
        std::string defaultSettingsUuid;
        int64_t sortOrder { 0 };
        std::vector<size_t> shows; // indexes into shows, in the station's order
        std::vector<std::string> settingsUuids; // one per show
        std::vector<int64_t> episodesToShow; // one per show
        int64_t episodesPerShow { 0 }; // newest not yet played episodes of each show that the station lists
    };

    static LibraryPlan make(const LibraryOptions&);

    // Oldest first (index i has level episodeCount - 1 - i).
    std::vector<Episode> episodesForShow(const Show&) const;
    // The episodes a station lists, as uuids, in the station's order.
    std::vector<std::string> episodesForStation(const Station&) const;

    uint64_t seed { 0 };
    int64_t dataVersion { 31 };
    int64_t totalEpisodes { 0 };
    std::string libraryUuid; // the snapshot's database uuid
    std::vector<std::string> revisionUuids; // one per change of the snapshot's change list
    std::vector<Category> categories;
    std::vector<Show> shows;
    std::vector<Station> stations;
};
