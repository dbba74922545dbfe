// The playback queue beside raw SQLite on the same database, in the same run: the universal "playItem" identifiers
// for a show of 5,000 episodes, and the factory's queue for shows of a 10,000-show library. Both libraries are
// generated once per process. Read the ratio of each pair.
//
// Every request plays newest first with continuous playback (order 1, limit INT64_MAX): the queue is then the show's
// newest episode followed by every episode after it in play order, the longest queue a show gives and one that does
// not hang on the listening history. The raw side runs the queries a hand-written reader would: the show's row, its
// newest episode, then the episodes after it (the user's episodes only when the newest is one of them), with the
// columns the identifiers need.
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Applications.h"
#include "platform/fs/StandardFolders.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"
#include "podcasts/Classes/Utility/MTPlaybackQueueFactory.h"
#include "podcasts/MTConstants.h"
#include "tools/podcast-library/ContainerWriter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t newestFirst = 1;
constexpr int64_t continuous = std::numeric_limits<int64_t>::max();

// The shows a benchmark plays: visible, episodic (played newest to oldest, so the whole show follows its newest
// episode) and without an episode limit, whose user-episode rule the raw query spells out below.
std::vector<std::string> playableShows(const LibraryPlan& plan, size_t wanted)
{
    std::vector<std::string> uuids;
    const size_t step = std::max<size_t>(1, plan.shows.size() / wanted);
    for (size_t i = 0; i < plan.shows.size() && uuids.size() < wanted; i += step) {
        for (size_t j = i; j < plan.shows.size() && j < i + step; ++j) {
            auto& show = plan.shows[j];
            if (show.subscribed && !show.hidden && !show.isSerial() && show.episodeLimit == 0) {
                uuids.push_back(show.uuid);
                break;
            }
        }
    }
    return uuids;
}

// A generated container root with its own home, and a read-only raw connection to its library database.
struct Library {
    fs::path root;
    fs::path home;
    std::vector<std::string> shows;
    sqlite3* raw { nullptr };

    Library(const fs::path& folder, int64_t showCount, int64_t episodesPerShow, size_t showsToPlay)
    {
        root = folder / "Containers";
        home = folder / "Home";
        fs::create_directories(home);
        LibraryOptions options;
        options.outputPath = root.string();
        options.shows = showCount;
        options.episodesPerShow = episodesPerShow;
        ContainerWriter writer(options);
        std::string error;
        if (!writer.write(&error)) {
            std::cerr << "playback_queue: cannot write the library: " << error << '\n';
            std::abort();
        }
        shows = playableShows(writer.plan(), showsToPlay);
        pf::Applications::setContainerRoot(pf::String(root.string()));
        auto database
            = fs::path(pf::Applications::groupContainerPath(kMTApplicationBundleIdentifier, kMTSharedGroupContainerId)
                           .utf8())
            / kMTLibraryDocumentsPath / kLibraryDatabaseFilename;
        pf::Applications::setContainerRoot(pf::String());
        if (sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::cerr << "playback_queue: cannot open " << database << '\n';
            std::abort();
        }
    }
    ~Library() { sqlite3_close_v2(raw); }
};

struct Fixture {
    fs::path folder;
    std::unique_ptr<Library> longShow; // a show of 5,000 episodes (8 shows, so the generator mixes its kinds)
    std::unique_ptr<Library> manyShows; // 10,000 shows of 20 episodes
    const Library* active { nullptr };

    Fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "playback-queue-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        longShow = std::make_unique<Library>(folder / "long-show", 8, 5000, 1);
        // 20 episodes a show keep the generator at a few seconds; a queue reads one show, so what this library
        // adds is the 10,000 shows and 200,000 episodes around it.
        manyShows = std::make_unique<Library>(folder / "many-shows", 10000, 20, 64);
    }
    ~Fixture()
    {
        activate(nullptr);
        longShow.reset();
        manyShows.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Points the library's shared instances at one container; a switch drops them so that nothing of the other
    // library stays cached.
    void activate(const Library* library)
    {
        if (active == library)
            return;
        pf::testing::runMainUntilIdle();
        pf::testing::resetSharedInstances();
        pf::UserDefaults::resetAll();
        pf::Applications::setContainerRoot(library ? pf::String(library->root.string()) : pf::String());
        pf::StandardFolders::setHome(library ? pf::String(library->home.string()) : pf::String());
        active = library;
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// The show's settings that decide which episodes are the user's: read once through the library, since they are
// resolved from preferences and not from rows.
struct ShowSettings {
    bool found { false };
    int64_t episodeLimit { 0 };
    bool deletePlayedEpisodes { false };
};

ShowSettings settingsOfShow(const std::string& uuid)
{
    ShowSettings settings;
    auto context = MTLibrary::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return settings;
    context->performBlockAndWait([&] {
        if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(*context, pf::String(uuid))) {
            settings.found = true;
            settings.episodeLimit = podcast->episodeLimitResolvedValue();
            settings.deletePlayedEpisodes = podcast->deletePlayedEpisodesResolvedValue();
        }
    });
    return settings;
}

// What a hand-written reader keeps of an episode for a "playItem" identifier.
struct RawItem {
    int64_t storeTrackId { 0 };
    std::string uuid;
    std::string guid;
    std::string title;
    std::string enclosureURL;
    bool feedDeleted { false };
};

struct RawQueue {
    bool hidden { true };
    int64_t storeCollectionId { 0 };
    std::string feedURL;
    std::string title;
    std::vector<RawItem> items;
};

std::string text(sqlite3_stmt* statement, int column)
{
    auto bytes = sqlite3_column_text(statement, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size_t(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

// An episode is the user's when it is unplayed, or played but not marked by hand (unless played episodes are
// deleted), or saved, or added from the store; with no episode limit, that is all of the rule.
#define USER_EPISODE_TERMS                                                                                             \
    "(e.a_playState != 0 OR (?3 = 0 AND e.a_playStateManuallySet = 0) OR e.a_saved = 1 OR e.a_fromMelvik = 1)"
#define PLAY_ORDER_NEWEST_FIRST                                                                                        \
    " ORDER BY e.a_pubDate DESC, e.a_episodeNumber DESC, e.a_episodeLevel ASC, e.a_title ASC"
#define ITEM_COLUMNS "e.a_storeTrackId, e.a_uuid, e.a_guid, e.a_title, e.a_enclosureURL, e.a_feedDeleted"

class RawStatements {
public:
    explicit RawStatements(sqlite3* database)
    {
        m_ok = prepare(database,
                   "SELECT p.a_hidden, p.a_storeCollectionId, p.a_feedURL, p.a_title FROM ent_MTPodcast AS p"
                   " WHERE p.a_uuid = ?1 LIMIT 1",
                   &m_show)
            && prepare(database,
                "SELECT " ITEM_COLUMNS ", e.a_pubDate, " USER_EPISODE_TERMS " FROM ent_MTEpisode AS e"
                " WHERE e.a_podcastUuid = ?1 AND e.a_externalType = 0" PLAY_ORDER_NEWEST_FIRST " LIMIT 1",
                &m_newest)
            && prepare(database,
                "SELECT " ITEM_COLUMNS " FROM ent_MTEpisode AS e"
                " WHERE e.a_podcastUuid = ?1 AND e.a_externalType = 0 AND e.a_pubDate < ?2"
                " AND (?4 = 0 OR " USER_EPISODE_TERMS ")" PLAY_ORDER_NEWEST_FIRST,
                &m_after);
    }
    ~RawStatements()
    {
        sqlite3_finalize(m_show);
        sqlite3_finalize(m_newest);
        sqlite3_finalize(m_after);
    }

    bool ok() const { return m_ok; }

    // The queue of a show played newest first with continuous playback, as the raw rows.
    RawQueue queue(const std::string& showUuid, bool deletePlayedEpisodes)
    {
        RawQueue queue;
        sqlite3_bind_text(m_show, 1, showUuid.data(), int(showUuid.size()), SQLITE_STATIC);
        if (sqlite3_step(m_show) == SQLITE_ROW) {
            queue.hidden = sqlite3_column_int64(m_show, 0) != 0;
            queue.storeCollectionId = sqlite3_column_int64(m_show, 1);
            queue.feedURL = text(m_show, 2);
            queue.title = text(m_show, 3);
        }
        sqlite3_reset(m_show);
        if (queue.hidden)
            return queue;

        double newestDate = 0;
        bool newestIsUserEpisode = false;
        sqlite3_bind_text(m_newest, 1, showUuid.data(), int(showUuid.size()), SQLITE_STATIC);
        sqlite3_bind_int(m_newest, 3, deletePlayedEpisodes);
        bool found = sqlite3_step(m_newest) == SQLITE_ROW;
        if (found) {
            queue.items.push_back(item(m_newest));
            newestDate = sqlite3_column_double(m_newest, 6);
            newestIsUserEpisode = sqlite3_column_int(m_newest, 7) != 0;
        }
        sqlite3_reset(m_newest);
        if (!found)
            return queue;

        sqlite3_bind_text(m_after, 1, showUuid.data(), int(showUuid.size()), SQLITE_STATIC);
        sqlite3_bind_double(m_after, 2, newestDate);
        sqlite3_bind_int(m_after, 3, deletePlayedEpisodes);
        sqlite3_bind_int(m_after, 4, newestIsUserEpisode);
        while (sqlite3_step(m_after) == SQLITE_ROW)
            queue.items.push_back(item(m_after));
        sqlite3_reset(m_after);
        return queue;
    }

private:
    static bool prepare(sqlite3* database, const char* sql, sqlite3_stmt** statement)
    {
        if (sqlite3_prepare_v2(database, sql, -1, statement, nullptr) == SQLITE_OK)
            return true;
        std::cerr << "playback_queue: " << sqlite3_errmsg(database) << '\n';
        return false;
    }

    static RawItem item(sqlite3_stmt* statement)
    {
        return RawItem { sqlite3_column_int64(statement, 0), text(statement, 1), text(statement, 2), text(statement, 3),
            text(statement, 4), sqlite3_column_int64(statement, 5) != 0 };
    }

    bool m_ok { false };
    sqlite3_stmt* m_show { nullptr };
    sqlite3_stmt* m_newest { nullptr };
    sqlite3_stmt* m_after { nullptr };
};

// Settings of every show a benchmark plays; false (with the benchmark failed) when one cannot be measured.
// Settings of every show a benchmark plays; false (with the benchmark failed) when one cannot be measured.
bool resolveSettings(benchmark::State& state, const std::vector<std::string>& shows, std::vector<bool>& deletePlayed)
{
    if (shows.empty()) {
        state.SkipWithError("the generated library has no show to play");
        return false;
    }
    for (auto& uuid : shows) {
        auto settings = settingsOfShow(uuid);
        if (!settings.found || settings.episodeLimit != 0) {
            state.SkipWithError("a show is missing or has an episode limit");
            return false;
        }
        deletePlayed.push_back(settings.deletePlayedEpisodes);
    }
    return true;
}

std::vector<std::string> uuidsOf(const RawQueue& queue)
{
    std::vector<std::string> uuids;
    for (auto& item : queue.items)
        uuids.push_back(item.uuid);
    return uuids;
}

std::vector<std::string> utf8(const std::optional<std::vector<pf::String>>& uuids)
{
    std::vector<std::string> result;
    if (uuids) {
        for (auto& uuid : *uuids)
            result.push_back(uuid.utf8());
    }
    return result;
}

// Both sides of a pair run this once, untimed, so that neither can report a figure for other rows: the library's
// identifiers name the raw query's episodes, one for one and in its order.
bool identifiersMatchRawRows(
    benchmark::State& state, const Library& lib, RawStatements& raw, const std::vector<bool>& deletePlayed)
{
    auto expected = raw.queue(lib.shows.front(), deletePlayed.front());
    auto identifiers = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid(
        pf::String(lib.shows.front()), newestFirst, continuous);
    // Most of the show is the user's; a short queue means the chosen show does not measure what it should.
    if (expected.items.size() < 4000 || identifiers.size() != expected.items.size()) {
        state.SkipWithError("the identifiers and the raw rows differ in number");
        return false;
    }
    for (size_t i = 0; i < identifiers.size(); ++i) {
        if (!identifiers[i].contains(pf::String("episodeUuid=" + expected.items[i].uuid))) {
            state.SkipWithError("an identifier names another episode than the raw row");
            return false;
        }
    }
    return true;
}

// The same for the factory: every show's queue is the raw query's uuids, in its order.
bool queuesMatchRawRows(
    benchmark::State& state, const Library& lib, RawStatements& raw, const std::vector<bool>& deletePlayed)
{
    for (size_t i = 0; i < lib.shows.size(); ++i) {
        auto expected = uuidsOf(raw.queue(lib.shows[i], deletePlayed[i]));
        auto uuids = utf8(
            MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid(pf::String(lib.shows[i]), newestFirst, continuous));
        if (expected.size() < 2 || uuids != expected) {
            state.SkipWithError("the factory's queue differs from the raw rows");
            return false;
        }
    }
    return true;
}

using Check = bool (*)(benchmark::State&, const Library&, RawStatements&, const std::vector<bool>&);

// Makes the library current, resolves its shows' settings, prepares the raw queries and runs the pair's check.
std::unique_ptr<RawStatements> prepare(
    benchmark::State& state, const Library& lib, std::vector<bool>& deletePlayed, Check check)
{
    fixture().activate(&lib);
    if (!resolveSettings(state, lib.shows, deletePlayed))
        return nullptr;
    auto raw = std::make_unique<RawStatements>(lib.raw);
    if (!raw->ok()) {
        state.SkipWithError("cannot prepare the raw queries");
        return nullptr;
    }
    return check(state, lib, *raw, deletePlayed) ? std::move(raw) : nullptr;
}

// ---- Universal identifiers for a show of 5,000 episodes

void RawUniversalIdentifiersForLongShow(benchmark::State& state)
{
    auto& lib = *fixture().longShow;
    std::vector<bool> deletePlayed;
    auto raw = prepare(state, lib, deletePlayed, identifiersMatchRawRows);
    if (!raw)
        return;
    size_t rows = 0;
    for (auto _ : state) {
        auto queue = raw->queue(lib.shows.front(), deletePlayed.front());
        rows = queue.items.size();
        benchmark::DoNotOptimize(queue.items.data());
    }
    state.counters["rows"] = double(rows);
}

void UniversalIdentifiersForLongShow(benchmark::State& state)
{
    auto& lib = *fixture().longShow;
    std::vector<bool> deletePlayed;
    if (!prepare(state, lib, deletePlayed, identifiersMatchRawRows))
        return;
    const pf::String show(lib.shows.front());
    size_t count = 0;
    for (auto _ : state) {
        uint64_t status = 0;
        auto identifiers = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid(
            show, newestFirst, continuous, &status);
        count = identifiers.size();
        benchmark::DoNotOptimize(identifiers.data());
        benchmark::DoNotOptimize(status);
    }
    state.counters["rows"] = double(count);
}

// ---- The factory on the 10,000-show library: one show per iteration, in turn

void RawFactoryOnLargeLibrary(benchmark::State& state)
{
    auto& lib = *fixture().manyShows;
    std::vector<bool> deletePlayed;
    auto raw = prepare(state, lib, deletePlayed, queuesMatchRawRows);
    if (!raw)
        return;
    size_t next = 0;
    for (auto _ : state) {
        auto queue = raw->queue(lib.shows[next], deletePlayed[next]);
        std::vector<std::string> uuids;
        uuids.reserve(queue.items.size());
        for (auto& item : queue.items)
            uuids.push_back(std::move(item.uuid));
        benchmark::DoNotOptimize(uuids.data());
        next = (next + 1) % lib.shows.size();
    }
    state.counters["shows"] = double(lib.shows.size());
}

void FactoryOnLargeLibrary(benchmark::State& state)
{
    auto& lib = *fixture().manyShows;
    std::vector<bool> deletePlayed;
    if (!prepare(state, lib, deletePlayed, queuesMatchRawRows))
        return;
    std::vector<pf::String> shows(lib.shows.begin(), lib.shows.end());
    size_t next = 0;
    for (auto _ : state) {
        auto uuids = MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid(shows[next], newestFirst, continuous);
        benchmark::DoNotOptimize(uuids);
        next = (next + 1) % shows.size();
    }
    state.counters["shows"] = double(shows.size());
}

BENCHMARK(RawUniversalIdentifiersForLongShow)->Unit(benchmark::kMillisecond);
BENCHMARK(UniversalIdentifiersForLongShow)->Unit(benchmark::kMillisecond);
BENCHMARK(RawFactoryOnLargeLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(FactoryOnLargeLibrary)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fixture(); // generated before the first timing, so no benchmark pays for it
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
