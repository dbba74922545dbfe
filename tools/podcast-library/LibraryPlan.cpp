/*
 * Generates a whole podcast library from a seed: categories first, then shows that point into
 * them, then stations that pick from the shows. Each part draws from its own stream of the seed,
 * and the order of draws within a stream decides the content, so adding, removing or moving a draw
 * changes what follows it. Episodes are not kept in the plan; they are rebuilt one show at a time
 * from the seed and settings stored in the show, which keeps memory small and gives the same
 * episodes on each call.
 */
#include "tools/podcast-library/LibraryPlan.h"

#include "tools/podcast-library/SeededRandom.h"
#include "tools/podcast-library/ShowNames.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// Times and intervals in this code are in seconds.
constexpr double day = 86400.0;

// Streams of the seed, one per part of the library.
enum Stream : uint64_t {
    LibraryStream = 1,
    CategoryStream = 2,
    ShowStream = 3,
    StationStream = 4,
    KindStream = 5,
    // Each show's index is added to this base, giving every show an episode stream of its own, far
    // above the small numbers used for the other parts.
    EpisodeStreamBase = 0x100000000ull,
};

struct CategoryName {
    const char* name;
    const char* parent; // nullptr for a root
};

// A parent must stand before its children, because make looks for it only among the categories
// already built. Positions matter too: store ids are counted from them, so inserting an entry
// shifts the ids after it.
const CategoryName categoryTree[] = { { "Arts", nullptr }, { "Books", "Arts" }, { "Design", "Arts" },
    { "Performing Arts", "Arts" }, { "Business", nullptr }, { "Careers", "Business" }, { "Investing", "Business" },
    { "Comedy", nullptr }, { "Improv", "Comedy" }, { "Education", nullptr }, { "Language Learning", "Education" },
    { "How To", "Education" }, { "Fiction", nullptr }, { "Drama", "Fiction" }, { "History", nullptr },
    { "Leisure", nullptr }, { "Games", "Leisure" }, { "Home & Garden", "Leisure" }, { "Music", nullptr },
    { "News", nullptr }, { "Politics", "News" }, { "Tech News", "News" }, { "Science", nullptr },
    { "Astronomy", "Science" }, { "Nature", "Science" }, { "Society & Culture", nullptr },
    { "Philosophy", "Society & Culture" }, { "Places & Travel", "Society & Culture" }, { "Sports", nullptr },
    { "Running", "Sports" }, { "Technology", nullptr }, { "True Crime", nullptr } };

// Whether an episode at this level is among the newest that the show's episode limit keeps.
bool withinEpisodeLimit(int64_t limit, int64_t level)
{
    switch (limit) {
    case 1:
    case 2:
    case 3:
        return level < limit;
    case 4:
        return level < 5;
    case 5:
        return level < 10;
    default:
        return true;
    }
}

// The kinds of show that the library treats differently, decided before the rest of each show.
struct Kind {
    LibraryPlan::ShowType showType { LibraryPlan::ShowType::None };
    bool subscribed { true };
    bool hidden { false };
    bool explicitContent { false };
    bool feedGone { false };
    bool inStore { true };
    bool isSerial() const { return showType == LibraryPlan::ShowType::Serial; }
};

std::vector<Kind> showKinds(const LibraryOptions& options)
{
    using ShowType = LibraryPlan::ShowType;
    SeededRandom random(options.seed, KindStream);
    std::vector<Kind> kinds(size_t(options.shows));
    for (auto& kind : kinds) {
        // One draw is cut into shares: 20% serial, 8% timely, 55% episodic and the remaining 17%
        // without a type. A draw of 0.25, for instance, gives a timely show.
        double type = random.unit();
        kind.showType = type < 0.2 ? ShowType::Serial
            : type < 0.28          ? ShowType::Timely
            : type < 0.83          ? ShowType::Episodic
                                   : ShowType::None;
        // Both flags come from one draw so that a hidden show is never a subscribed one: 0.03
        // gives hidden and unsubscribed, 0.07 unsubscribed but visible, 0.5 subscribed.
        double membership = random.unit();
        kind.subscribed = membership >= 0.1;
        kind.hidden = membership < 0.05;
        kind.explicitContent = random.chance(0.15);
        kind.feedGone = kind.subscribed && random.chance(0.04);
        kind.inStore = random.chance(0.88);
    }

    // A library big enough to have one of each kind always has one, whatever the seed: demos and tests can rely on
    // finding them. Each kind that chance left out is given to a show of its own.
    const size_t count = kinds.size();
    // The seven places used below are 0 to 3 and the last three. With 8 shows those are 0, 1, 2,
    // 3, 5, 6 and 7, all different; in a much smaller library they would collide and the kinds
    // would overwrite each other.
    if (count < 8)
        return kinds;
    auto missing = [&](auto test) { return std::none_of(kinds.begin(), kinds.end(), test); };
    // A show given one kind may have been the only one of another, so go round until nothing is missing; the
    // shows given kinds are all different, so this settles within a few rounds.
    for (bool changed = true; changed;) {
        changed = false;
        // The absent test is evaluated just before each call, so it sees replacements made earlier
        // in the same round. Once a place has been given its kind, no other check writes to it and
        // its own test stays satisfied, so each check acts at most once and the loop must end.
        auto ensure = [&](bool absent, size_t index, Kind kind) {
            if (absent) {
                kinds[index] = kind;
                changed = true;
            }
        };
        ensure(missing([](const Kind& kind) {
            return kind.showType == ShowType::Episodic && kind.subscribed && !kind.hidden;
        }),
            0, Kind { ShowType::Episodic });
        ensure(missing([](const Kind& kind) { return kind.isSerial() && kind.subscribed && !kind.hidden; }), 1,
            Kind { ShowType::Serial });
        ensure(missing([](const Kind& kind) { return kind.explicitContent && kind.subscribed && !kind.hidden; }), 2,
            Kind { ShowType::Episodic, true, false, true });
        ensure(
            missing([](const Kind& kind) { return kind.showType == ShowType::Timely; }), 3, Kind { ShowType::Timely });
        // The last false is inStore, which leaves this show without store ids for itself and its
        // episodes.
        ensure(missing([](const Kind& kind) { return !kind.inStore && kind.subscribed && !kind.hidden; }), count - 3,
            Kind { ShowType::None, true, false, false, false, false });
        ensure(missing([](const Kind& kind) { return kind.feedGone; }), count - 2,
            Kind { ShowType::Episodic, true, false, false, true });
        ensure(missing([](const Kind& kind) { return kind.hidden; }), count - 1, Kind { ShowType::None, false, true });
    }
    return kinds;
}

} // namespace

// Packs the show's settings into one bit field. Bits 1 and 3 exclude each other, as both depend on
// isSerial: a subscribed serial show gives 2 + 4 = 6, a subscribed show of another type 4 + 8 =
// 12, and explicit content adds 256.
int64_t LibraryPlan::Show::flags() const
{
    int64_t flags = 0;
    if (needsArtworkUpdate)
        flags |= 1 << 0;
    if (isSerial())
        flags |= 1 << 1; // sortAscending
    if (subscribed)
        flags |= 1 << 2; // hasBeenSynced
    if (!isSerial())
        flags |= 1 << 3; // playbackNewestToOldest
    if (explicitContent)
        flags |= 1 << 8;
    return flags;
}

// The same options give the same plan. Kinds must be settled before the show loop reads them, and
// the shows must be complete before stations choose among them.
LibraryPlan LibraryPlan::make(const LibraryOptions& options)
{
    LibraryPlan plan;
    plan.seed = options.seed;
    plan.dataVersion = options.dataVersion;

    SeededRandom library(options.seed, LibraryStream);
    plan.libraryUuid = library.uuid();
    // Elements of a braced list are evaluated from left to right, so the order of these two draws
    // is fixed.
    plan.revisionUuids = { library.uuid(), library.uuid() };

    SeededRandom categories(options.seed, CategoryStream);
    for (size_t i = 0; i < std::size(categoryTree); ++i) {
        Category category;
        category.uuid = categories.uuid();
        category.name = categoryTree[i].name;
        category.storeId = 1001 + int64_t(i);
        if (categoryTree[i].parent) {
            for (auto& parent : plan.categories) {
                if (parent.name == categoryTree[i].parent) {
                    category.parentUuid = parent.uuid;
                    category.parentStoreId = parent.storeId;
                }
            }
        }
        plan.categories.push_back(std::move(category));
    }

    auto kinds = showKinds(options);
    SeededRandom random(options.seed, ShowStream);
    std::unordered_set<std::string> titles;
    int64_t subscribedOrder = 0;
    int64_t unsubscribedOrder = 0;
    plan.shows.reserve(size_t(options.shows));
    for (int64_t i = 0; i < options.shows; ++i) {
        Show show;
        show.index = size_t(i);
        show.uuid = random.uuid();
        // Titles must be unique. The first 24 tries use the drawn title as it is; after that the
        // show's number is appended, so that a large library does not run out of names and loop
        // on.
        for (int attempt = 0;; ++attempt) {
            show.title = ShowNames::showTitle(random);
            if (attempt >= 24)
                show.title += " " + std::to_string(i + 1);
            if (titles.insert(show.title).second)
                break;
        }
        show.author = ShowNames::showAuthor(random);
        show.provider = random.chance(0.6) ? ShowNames::network(random) : show.author;
        show.description = ShowNames::showDescription(random, show.title);
        // The number at the end makes the slug unique even when two titles reduce to the same
        // text. The show's addresses and its episodes' guids are built on it and are unique for
        // the same reason.
        show.slug = ShowNames::slug(show.title) + "-" + std::to_string(i + 1);
        show.feedURL = "https://feeds.example.com/" + show.slug + "/rss.xml";
        show.imageURL = "https://images.example.com/shows/" + show.slug + "/artwork.jpg";
        show.webpageURL = "https://www.example.com/shows/" + show.slug;
        show.category = size_t(random.below(plan.categories.size()));

        const Kind& kind = kinds[size_t(i)];
        show.showType = kind.showType;
        if (show.isSerial())
            show.showTypeInFeed = random.chance(0.5) ? "serial" : "Serial";
        else if (show.showType == ShowType::Timely)
            show.showTypeInFeed = "current";
        else if (show.showType == ShowType::Episodic)
            show.showTypeInFeed = "episodic";
        show.subscribed = kind.subscribed;
        show.hidden = kind.hidden;
        show.explicitContent = kind.explicitContent;
        show.feedGone = kind.feedGone;
        show.notifications = show.subscribed && random.chance(0.4);
        show.video = random.chance(0.08);
        show.needsArtworkUpdate = random.chance(0.1);
        show.seasons = show.isSerial() || random.chance(0.35);
        // Zero stands for no seasons; episodesForShow divides by this length only when seasons is
        // set.
        show.seasonLength = show.seasons ? random.between(6, 14) : 0;
        show.typedEpisodes = random.chance(0.75);
        show.seasonTrailers = show.seasons && random.chance(0.5);
        // Each show has a block of 1009 ids to itself, so the random part cannot cause duplicates:
        // show 2 gets an id from 200002018 to 200003026.
        if (kind.inStore)
            show.storeCollectionId = 200000000 + i * 1009 + int64_t(random.below(1009));
        // Subscribed shows are numbered from 0 and the others from 100000, each group in the order
        // of creation.
        show.sortOrder = show.subscribed ? subscribedOrder++ : 100000 + unsubscribedOrder++;
        // Timely shows keep their newest 3 episodes. One in twenty of the others gets code 4,
        // which withinEpisodeLimit reads as the newest 5.
        if (show.showType == ShowType::Timely)
            show.episodeLimit = 3;
        else if (random.chance(0.05))
            show.episodeLimit = 4;
        double deletion = random.unit();
        show.deletePlayedEpisodes = deletion < 0.8 ? defaultSettingMark : deletion < 0.9 ? 0 : 1;
        show.episodeCount = options.episodesPerShow;

        // Repeating 7 weights the choice: half of the shows that are not serial come out weekly.
        // Serial shows are weekly without a draw.
        static constexpr double intervals[] = { 1, 3.5, 7, 7, 7, 7, 14, 30 };
        show.publishInterval = (show.isSerial() ? 7 : random.pick(intervals)) * day;
        // A show whose feed is gone stopped 200 to 900 days ago, while a live one published within
        // about the last eleven days, counting the part of a day taken off below.
        double sinceLatest = show.feedGone ? random.between(200, 900) * day : random.unit() * 10 * day;
        show.latestPubDate = referenceNow - sinceLatest - random.below(86400);
        // There is one interval fewer than there are episodes: 24 weekly episodes span 23 * 7 =
        // 161 days. The lower bound of zero keeps a show without episodes from getting a first
        // date after its latest.
        double firstPubDate
            = show.latestPubDate - double(std::max<int64_t>(show.episodeCount - 1, 0)) * show.publishInterval;
        // Most users subscribe somewhere in a show's life; the episodes before that are its back catalog.
        show.addedDate = std::min(referenceNow - day,
            firstPubDate + random.unit() * std::max(show.latestPubDate - firstPubDate, 0.0) + random.below(86400));
        show.darkCount = show.feedGone ? 5 : 0;
        // The share of the show, from its oldest episode on, that episodesForShow treats as
        // listened to. Unsubscribed shows mostly get none, and at most a fifth.
        show.listenedFraction = show.subscribed ? random.unit() : (random.chance(0.3) ? random.unit() * 0.2 : 0);
        show.lastTouchDate = referenceNow - random.below(uint64_t(30 * day));
        show.updateAverage = show.publishInterval;
        // Stored in the show so that episodesForShow can recreate the episodes later without the
        // options.
        show.episodeSeed = options.seed;
        plan.totalEpisodes += show.episodeCount;
        plan.shows.push_back(std::move(show));
    }

    std::vector<size_t> candidates;
    for (auto& show : plan.shows) {
        if (show.subscribed && !show.hidden)
            candidates.push_back(show.index);
    }
    SeededRandom stations(options.seed, StationStream);
    for (int64_t i = 0; i < options.stations; ++i) {
        Station station;
        station.uuid = stations.uuid();
        station.title = ShowNames::stationTitle(size_t(i));
        station.defaultSettingsUuid = stations.uuid();
        station.sortOrder = i;
        station.episodesPerShow = stations.between(1, 3);
        // Limiting the wanted number to the available shows lets the loop below finish: with 4
        // candidates and a draw of 8, the station gets 4 shows. Without candidates it gets none
        // and the loop never draws from an empty list.
        size_t wanted = std::min<size_t>(candidates.size(), size_t(stations.between(3, 10)));
        std::unordered_set<size_t> chosen;
        while (station.shows.size() < wanted) {
            size_t show = candidates[stations.below(candidates.size())];
            // A show drawn twice is skipped and another is drawn. The three lists grow together,
            // so the same position in each belongs to the same show.
            if (chosen.insert(show).second) {
                station.shows.push_back(show);
                station.settingsUuids.push_back(stations.uuid());
                station.episodesToShow.push_back(stations.between(0, 5));
            }
        }
        plan.stations.push_back(std::move(station));
    }
    return plan;
}

// Episodes come back oldest first. Later code relies on that order, both for finding the next
// episode and for walking back from the newest.
std::vector<LibraryPlan::Episode> LibraryPlan::episodesForShow(const Show& show) const
{
    SeededRandom random(show.episodeSeed, EpisodeStreamBase + show.index);
    std::vector<Episode> episodes(size_t(show.episodeCount));
    const int64_t count = show.episodeCount;
    // The number of episodes in the listened part: 0.6 of 24 is 14.4, so indexes 0 to 13 are
    // mostly played and index 14 is the edge where one may be partly played.
    const int64_t played = int64_t(std::llround(show.listenedFraction * double(count)));
    const bool visible = show.subscribed && !show.hidden;

    for (int64_t i = 0; i < count; ++i) {
        Episode& episode = episodes[size_t(i)];
        episode.uuid = random.uuid();
        // Counts back from the newest, so the last of 24 episodes has level 0 and the first has
        // level 23.
        episode.level = count - 1 - i;
        if (show.seasons) {
            // With seasons of 10 episodes, index 23 becomes season 3, episode 4. Without seasons
            // the numbering simply runs on.
            episode.seasonNumber = i / show.seasonLength + 1;
            episode.episodeNumber = i % show.seasonLength + 1;
        } else {
            episode.episodeNumber = i + 1;
        }

        // The first episode of each season serves as its trailer and takes that season's episode
        // number 1.
        bool trailer = show.seasonTrailers && episode.episodeNumber == 1;
        bool bonus = !trailer && random.chance(0.04);
        if (trailer) {
            episode.episodeType = "trailer";
            episode.title = ShowNames::trailerTitle(show.title, episode.seasonNumber);
        } else if (bonus) {
            episode.episodeType = "bonus";
            episode.title = ShowNames::bonusTitle(random);
        } else {
            episode.episodeType = show.typedEpisodes ? "full" : "";
            episode.title = ShowNames::episodeTitle(random, show.isSerial(), episode.episodeNumber);
        }

        std::string number = std::to_string(i + 1);
        episode.guid = show.slug + "-episode-" + number;
        episode.enclosureURL = "https://media.example.com/" + show.slug + "/" + number + (show.video ? ".mp4" : ".mp3");
        episode.webpageURL = show.webpageURL + "/episodes/" + number;
        std::string summary = ShowNames::episodeSummary(random);
        if (random.chance(0.3)) {
            std::string host = ShowNames::personName(random);
            episode.description = "<p>" + summary + "</p><p>Hosted by <b>" + host + "</b>.</p>";
            episode.descriptionWithoutHTML = summary + "\nHosted by " + host + ".";
        } else {
            episode.description = summary;
        }

        episode.duration = trailer ? double(random.between(60, 240))
                                   : double(show.isSerial() ? random.between(1500, 3300) : random.between(600, 5400));
        // Size follows from duration at a fixed rate in bytes per second, plus a little noise so
        // sizes look natural: 1800 seconds of audio give 28800000 bytes and up to 65535 more.
        episode.byteSize = int64_t(episode.duration * (show.video ? 250000 : 16000)) + int64_t(random.below(65536));
        // The random shift is less than three hours and the shortest interval is a day, so
        // publication dates keep the order of the episodes and none is later than the show's
        // latest date.
        episode.pubDate = show.latestPubDate - double(episode.level) * show.publishInterval - random.below(3 * 3600);
        // Episodes older than the subscription arrive when the show is added, later ones soon
        // after they are published.
        episode.importDate = std::max(episode.pubDate, show.addedDate) + random.below(3600);
        episode.explicitContent = show.explicitContent ? random.chance(0.8) : random.chance(0.03);
        // Every show has room for 100000 episodes of 7 ids each, matching the largest episode
        // count allowed, so ids cannot repeat. Episode index 3 of show 2 starts at 1000000000 +
        // 1400000 + 21.
        if (show.storeCollectionId)
            episode.storeTrackId = 1000000000 + int64_t(show.index) * 100000 * 7 + i * 7 + int64_t(random.below(7));

        // Listening: the oldest part of the show is mostly played, with the episode at the edge partly played;
        // episodic listeners also dip into new episodes.
        bool isPlayed = i < played ? !random.chance(0.08) : (!show.isSerial() && visible && random.chance(0.15));
        bool isPartial = !isPlayed && i == played && visible && random.chance(0.6);
        // Listening happens within 21 days of the episode becoming available, but at least a
        // minute before the reference time. The draw is made for unplayed episodes as well.
        double listened
            = std::min(referenceNow - 60, std::max(episode.pubDate, show.addedDate) + random.unit() * 21 * day);
        if (isPlayed) {
            episode.playState = Played;
            episode.playStateSource = 1;
            if (random.chance(0.1)) {
                // Marked played without listening.
                episode.playStateManuallySet = true;
                episode.lastUserMarkedAsPlayedDate = listened;
            } else {
                episode.playStateManuallySet = false;
                episode.lastDatePlayed = listened;
                episode.playCount = random.chance(0.2) ? 2 : 1;
            }
            episode.playStateLastModifiedDate = listened;
        } else if (isPartial) {
            episode.playState = PartiallyPlayed;
            episode.playStateSource = 1;
            episode.playStateManuallySet = false;
            episode.lastDatePlayed = listened;
            // Keeps the position at least a minute from the start and, for longer episodes, from
            // the end. For a trailer of 60 seconds the upper bound would be 0, so 61 replaces it
            // to keep the range valid.
            episode.playhead = float(random.between(60, std::max<int64_t>(61, int64_t(episode.duration) - 60)));
            episode.playStateLastModifiedDate = listened;
        } else {
            // An untouched episode counts as last changed on import. It is new for 14 days after
            // publication, in visible subscribed shows only, and back catalog if it is older than
            // the subscription.
            episode.playStateLastModifiedDate = episode.importDate;
            episode.isNew = visible && episode.pubDate > referenceNow - 14 * day;
            episode.backCatalog = episode.pubDate < show.addedDate;
        }
        episode.feedDeleted = show.feedGone || (isPlayed && random.chance(0.015));
        episode.saved = random.chance(0.02);
        // A played episode that has left the feed drops out, while an unplayed one stays, so a
        // show whose feed is gone can still offer what was not heard.
        episode.userEpisode = visible && withinEpisodeLimit(show.episodeLimit, episode.level)
            && !(episode.feedDeleted && episode.playState == Played);
        episode.unplayedTab = episode.userEpisode && episode.playState != Played;
    }

    // The show's next episode: serial shows go on from the oldest not finished, others resume a partly played
    // episode or start the newest.
    Episode* next = nullptr;
    for (auto& episode : episodes) {
        if (!episode.userEpisode || episode.playState == Played)
            continue;
        if (show.isSerial()) {
            next = &episode;
            break;
        }
        // Going from oldest to newest, a partly played episode takes the place and unplayed ones
        // can no longer replace it. For unplayed, partly played, unplayed the middle one wins;
        // with none partly played, the newest unplayed one does.
        if (episode.playState == PartiallyPlayed || !next || next->playState != PartiallyPlayed)
            next = &episode;
    }
    // Nothing is marked when every eligible episode is played, or when the show is hidden or
    // unsubscribed.
    if (next)
        next->listenNow = true;
    return episodes;
}

// Returns uuids grouped by show, in the station's order of shows and newest first within each. A
// show with too few unfinished episodes adds fewer than the station's limit.
std::vector<std::string> LibraryPlan::episodesForStation(const Station& station) const
{
    std::vector<std::string> uuids;
    for (size_t index : station.shows) {
        // This generates all episodes of the show again, although at most a few are taken, so the
        // cost grows with the length of the show. The uuids match those from any other call for
        // the same show.
        auto episodes = episodesForShow(shows[index]);
        int64_t taken = 0;
        for (auto it = episodes.rbegin(); it != episodes.rend() && taken < station.episodesPerShow; ++it) {
            if (it->playState != Played) {
                uuids.push_back(it->uuid);
                ++taken;
            }
        }
    }
    return uuids;
}
