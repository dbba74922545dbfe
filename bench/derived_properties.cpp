// The derived-property processor's recount of every show of a 10,000-show library (200,000 episodes) beside one raw
// SQLite GROUP BY query that computes the same three counts per show, in the same run. Read the ratios: the whole
// recount (counts, flag check and each show's next episode, which the recency rules find with store fetches) and
// its counting part alone.
//
// The processor is started once and left to settle (every show observed, every episode flag written), so the
// timed recount is the steady state: for each show, the counts from its already fetched episode list, the flag
// check and its next episode, with no store writes. The raw side reads the same database through its own
// connection: one statement that joins the episodes to their shows and spells out the unplayed-tab rule with the
// shows' limits and delete-played settings. Before timing, both sides' counts are compared show by show.
//
// StartUp times the processor's start-up itself, from start until every show is counted and a pass through its
// queues brings no further report, over a library as podcast-library writes it (stale episode flags) beside the
// same library once a processor has written its flags (exact), at 1,000 and 10,000 shows: read the stale figure
// against the exact one. Each start-up runs in a child process (this program again, with --start-up-child), since
// a processor starts once per process; peak_MiB is the child's peak resident memory.
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Applications.h"
#include "platform/fs/StandardFolders.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Database/Updater/MTPodcastDerivedPropertyObserver.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"
#include "podcasts/MTConstants.h"
#include "tools/podcast-library/ContainerWriter.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Observer = MTPodcastDerivedPropertyObserver;

struct Counts {
    uint64_t newCount { 0 };
    uint64_t unplayed { 0 };
    uint64_t myMedia { 0 };
    bool operator==(const Counts&) const = default;
};

// The unplayed-tab rule of a show's episode, with the show's resolved limit (L) and delete-played setting (D).
// Limits 1 to 5 bound the episode level; 6 to 9 bound the publication date (?2 to ?5, start of the day 1, 7, 14
// and 30 days ago); 0 is every episode, any other value every episode with a publication date.
#define RESOLVED_DELETE_PLAYED                                                                                         \
    "(CASE WHEN p.a_deletePlayedEpisodes = 4294967295 THEN ?1 ELSE p.a_deletePlayedEpisodes != 0 END)"
#define WITHIN_LIMIT                                                                                                   \
    "(CASE p.a_episodeLimit WHEN 0 THEN 1 WHEN 1 THEN e.a_episodeLevel < 1 WHEN 2 THEN e.a_episodeLevel < 2"           \
    " WHEN 3 THEN e.a_episodeLevel < 3 WHEN 4 THEN e.a_episodeLevel < 5 WHEN 5 THEN e.a_episodeLevel < 10"             \
    " WHEN 6 THEN e.a_pubDate >= ?2 WHEN 7 THEN e.a_pubDate >= ?3 WHEN 8 THEN e.a_pubDate >= ?4"                       \
    " WHEN 9 THEN e.a_pubDate >= ?5 ELSE e.a_pubDate IS NOT NULL END)"
#define UNPLAYED "(IFNULL(e.a_playState, 0) != 0)"
#define AUTOMATICALLY_PLAYED "(IFNULL(e.a_playState, 0) = 0 AND IFNULL(e.a_playStateManuallySet, 0) = 0)"
#define LIMITED "(" WITHIN_LIMIT " AND (" UNPLAYED " OR (NOT " RESOLVED_DELETE_PLAYED " AND " AUTOMATICALLY_PLAYED ")))"
#define KEPT "(IFNULL(e.a_playStateManuallySet, 0) = 1 OR IFNULL(e.a_saved, 0) = 1 OR IFNULL(e.a_fromMelvik, 0) = 1)"
#define OTHERS                                                                                                         \
    "(NOT " LIMITED " AND ((" UNPLAYED " AND " KEPT ") OR (NOT " RESOLVED_DELETE_PLAYED " AND " AUTOMATICALLY_PLAYED   \
    ")))"
#define ON_TAB "(" LIMITED " OR " OTHERS ")"

constexpr const char* rawCountsQuery
    = "SELECT e.a_podcastUuid, SUM(IFNULL(e.a_isNew, 0) = 1), SUM(" ON_TAB " AND " UNPLAYED "),"
      " SUM(" ON_TAB " AND IFNULL(e.a_externalType, 0) = 0)"
      " FROM ent_MTEpisode AS e JOIN ent_MTPodcast AS p ON p.a_uuid = e.a_podcastUuid"
      " WHERE IFNULL(p.a_hidden, 0) = 0 GROUP BY e.a_podcastUuid";

struct Fixture {
    fs::path folder;
    sqlite3* raw { nullptr };
    sqlite3_stmt* statement { nullptr };
    std::vector<pf::String> shows;
    bool deletePlayedDefault { false };

    Fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "derived-properties-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        // DERIVED_PROPERTIES_FIXTURE names a folder that keeps the settled library between runs: filled by the
        // first run, copied from by the next ones.
        const char* kept = std::getenv("DERIVED_PROPERTIES_FIXTURE");
        const bool reuse = kept && *kept && fs::exists(fs::path(kept) / settledMarker);
        if (reuse)
            fs::copy(kept, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        else
            writeLibrary();
        pf::Applications::setContainerRoot(pf::String((folder / "Containers").string()));
        pf::StandardFolders::setHome(pf::String((folder / "Home").string()));
        auto database
            = fs::path(pf::Applications::groupContainerPath(kMTApplicationBundleIdentifier, kMTSharedGroupContainerId)
                           .utf8())
            / kMTLibraryDocumentsPath / kLibraryDatabaseFilename;
        if (sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::cerr << "derived_properties: cannot open " << database << '\n';
            std::abort();
        }

        auto context = MTLibrary::sharedInstance()->mainQueueContext();
        for (auto& podcast : ManagedObjectContext_MTAdditions::objectsInEntity(
                 *context, kMTPodcastEntityName, MTPodcast::predicateForAllPodcasts(), {}))
            shows.push_back(podcast->stringForKey(kPodcastUuid));
        // Read once the library has registered the shared defaults.
        deletePlayedDefault = MTPodcast::deletePlayedEpisodesDefaultValue() != 0;
        if (sqlite3_prepare_v2(raw, rawCountsQuery, -1, &statement, nullptr) != SQLITE_OK) {
            std::cerr << "derived_properties: cannot prepare the raw query: " << sqlite3_errmsg(raw) << '\n';
            std::abort();
        }
        const double begin = pf::Clock::monotonic();
        if (!reuse) {
            settleStoredFlags();
            if (kept && *kept)
                keepSettledLibrary(kept);
        }
        const double settled = pf::Clock::monotonic();
        startProcessor();
        std::cerr << "derived_properties: " << shows.size() << " visible shows; flags written in " << settled - begin
                  << " s, processor started and settled in " << pf::Clock::monotonic() - settled << " s\n";
    }
    ~Fixture()
    {
        sqlite3_finalize(statement);
        sqlite3_close_v2(raw);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static constexpr const char* settledMarker = "settled";

    void writeLibrary()
    {
        LibraryOptions options;
        options.outputPath = (folder / "Containers").string();
        options.shows = 10000;
        options.episodesPerShow = 20;
        options.stations = 0;
        ContainerWriter writer(options);
        std::string error;
        if (!writer.write(&error)) {
            std::cerr << "derived_properties: cannot write the library: " << error << '\n';
            std::abort();
        }
    }

    // The library is idle once settled, so its files (write-ahead log included) copy as they stand.
    void keepSettledLibrary(const fs::path& kept)
    {
        std::error_code ignored;
        fs::remove_all(kept, ignored);
        fs::create_directories(kept);
        fs::copy(folder, kept, fs::copy_options::recursive);
        std::ofstream(kept / settledMarker) << "settled\n";
    }

    // The generator's episode flags only approximate the rules; a running processor keeps them exact. They are
    // written exact first, with the same setters and predicates as the processor, so that the fixture starts from
    // the state the timed recounts assume.
    void settleStoredFlags()
    {
        auto context = MTLibrary::sharedInstance()->privateQueueContext();
        std::thread writer([&] {
            context->performBlockAndWait([&] {
                for (auto& uuid : shows) {
                    auto tab = Predicate_MTAdditions::AND(
                        MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(uuid, *context),
                        MTEpisode::predicateForPlayed(false));
                    auto user = MTEpisode::predicateForUserEpisodesOnPodcastUuid(uuid, *context);
                    for (auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(*context,
                             kMTEpisodeEntityName, MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid), {})) {
                        auto episode = std::static_pointer_cast<MTEpisode>(object);
                        const pf::Value value(episode);
                        episode->setUnplayedTab(tab->evaluate(value));
                        episode->setUserEpisode(user->evaluate(value));
                        if (episode->isNew() && !episode->userEpisode())
                            episode->setNew(false, 11);
                    }
                    // One save per show: unsaved changes would make every later fetch of the context filter them.
                    ManagedObjectContext_MTAdditions::saveInCurrentBlock(*context);
                }
                for (auto& uuid : shows) {
                    auto next = MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(uuid, *context);
                    for (auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(*context,
                             kMTEpisodeEntityName, MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid), {})) {
                        auto episode = std::static_pointer_cast<MTEpisode>(object);
                        episode->setListenNowEpisode(next && episode->uuid() == next->uuid());
                    }
                    ManagedObjectContext_MTAdditions::saveInCurrentBlock(*context);
                }
            });
        });
        writer.join();
        pf::testing::runMainUntilIdle();
    }

    // Starts the processor and waits until every show is counted and a pass through its queues changes nothing.
    void startProcessor()
    {
        auto observer = Observer::sharedInstance();
        std::atomic<uint64_t> reports { 0 };
        auto token
            = observer->addDerivedPropertyChangeHandler([&](const pf::String&, const pf::Dictionary&) { ++reports; });
        observer->start();
        auto counted = [&] {
            for (auto& uuid : shows) {
                if (observer->countOfUnplayedEpisodesForPodcast(uuid).isNone())
                    return false;
            }
            return true;
        };
        if (!pf::testing::runMainUntil(counted, 600)) {
            std::cerr << "derived_properties: the processor did not count the library\n";
            std::abort();
        }
        for (int round = 0; round < 50; ++round) {
            const uint64_t before = reports;
            std::atomic<int> passes { 0 };
            observer->enqueueWorkBlock([&] { ++passes; });
            MTLibrary::sharedInstance()->privateQueueContext()->performBlock([&] { ++passes; });
            pf::testing::runMainUntil([&] { return passes == 2; }, 600);
            pf::testing::runMainUntilIdle();
            if (reports == before && round > 2)
                break;
        }
        observer->removeDerivedPropertyChangeHandler(token);
    }

    std::map<std::string, Counts> rawCounts()
    {
        sqlite3_reset(statement);
        sqlite3_bind_int(statement, 1, deletePlayedDefault);
        // No show of the generated library uses the date limits; they are bound so that the rule is whole.
        for (int i = 2; i <= 5; ++i)
            sqlite3_bind_double(statement, i, 0);
        std::map<std::string, Counts> counts;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto uuid = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            counts[uuid ? uuid : ""] = { uint64_t(sqlite3_column_int64(statement, 1)),
                uint64_t(sqlite3_column_int64(statement, 2)), uint64_t(sqlite3_column_int64(statement, 3)) };
        }
        return counts;
    }

    // Every show the same on both sides.
    bool countsAgree()
    {
        auto raw = rawCounts();
        auto observer = Observer::sharedInstance();
        size_t checked = 0;
        for (auto& uuid : shows) {
            Counts processor { observer->derivedPropertyValueForKey(kCountOfNewEpisodesKey, uuid).uint64Value(),
                observer->countOfUnplayedEpisodesForPodcast(uuid).uint64Value(),
                observer->countOfMyMediaEpisodesForPodcast(uuid).uint64Value() };
            auto found = raw.find(uuid.utf8());
            if (found == raw.end() || !(found->second == processor)) {
                std::cerr << "derived_properties: show " << uuid.utf8() << " differs: processor " << processor.newCount
                          << "/" << processor.unplayed << "/" << processor.myMedia << ", raw "
                          << (found == raw.end() ? std::string("none")
                                                 : std::to_string(found->second.newCount) + "/"
                                         + std::to_string(found->second.unplayed) + "/"
                                         + std::to_string(found->second.myMedia))
                          << '\n';
                return false;
            }
            ++checked;
        }
        return checked == shows.size() && raw.size() == shows.size();
    }
};

Fixture& fixture()
{
    static Fixture instance;
    static const bool agreed = instance.countsAgree();
    if (!agreed) {
        std::cerr << "derived_properties: the two sides disagree; no figures\n";
        std::exit(1);
    }
    return instance;
}

void RawGroupByCounts(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto counts = f.rawCounts();
        benchmark::DoNotOptimize(counts);
    }
    state.counters["shows"] = double(f.shows.size());
}

// Every show's recount, run where the processor's reports run it: inside the private-queue context's queue.
void ProcessorRecountsEveryShow(benchmark::State& state)
{
    auto& f = fixture();
    auto observer = Observer::sharedInstance();
    auto context = MTLibrary::sharedInstance()->privateQueueContext();
    for (auto _ : state) {
        // From a thread of its own: the library logs every wait of the main thread on a private-queue context.
        std::thread recount([&] {
            context->performBlockAndWait([&] {
                for (auto& uuid : f.shows)
                    observer->episodeResultsChangedForPodcastUuid(uuid);
            });
        });
        recount.join();
    }
    state.counters["shows"] = double(f.shows.size());
}

// The counting part of the recount alone, which is what the raw query computes: the processor's counting
// operations over each show's fetched episodes, with the predicates the processor holds for the show.
void ProcessorCountingOperationsEveryShow(benchmark::State& state)
{
    auto& f = fixture();
    auto observer = Observer::sharedInstance();
    auto context = MTLibrary::sharedInstance()->privateQueueContext();
    for (auto _ : state) {
        std::thread count([&] {
            context->performBlockAndWait([&] {
                for (auto& uuid : f.shows) {
                    auto predicates = observer->episodePredicatesForPodcast(uuid, *context);
                    observer->episodeObserverForPodcastUuid(uuid)->results([&](const Observer::Episodes& episodes) {
                        benchmark::DoNotOptimize(Observer::countOfNewEpisodesForEpisodes(episodes));
                        benchmark::DoNotOptimize(
                            Observer::countOfUnplayedEpisodesForEpisodes(episodes, predicates.unplayedTab));
                        benchmark::DoNotOptimize(
                            Observer::countOfMyMediaEpisodesForEpisodes(episodes, predicates.unplayedTab));
                    });
                }
            });
        });
        count.join();
    }
    state.counters["shows"] = double(f.shows.size());
}

// ---- Start-up

// Waits until every show is counted, then until a pass through the work queue and then the private context (the
// way flag batches travel) brings no report twice running.
void settleStartUp(const std::vector<pf::String>& shows, const std::atomic<uint64_t>& reports)
{
    auto observer = Observer::sharedInstance();
    auto counted = [&] {
        for (auto& uuid : shows) {
            if (observer->countOfUnplayedEpisodesForPodcast(uuid).isNone())
                return false;
        }
        return true;
    };
    if (!pf::testing::runMainUntil(counted, 1800))
        std::abort();
    auto context = MTLibrary::sharedInstance()->privateQueueContext();
    for (int quiet = 0; quiet < 2;) {
        const uint64_t before = reports;
        std::atomic<bool> passed { false };
        observer->enqueueWorkBlock([&] { context->performBlock([&] { passed = true; }); });
        if (!pf::testing::runMainUntil([&] { return passed.load(); }, 1800))
            std::abort();
        pf::testing::runMainUntilIdle();
        quiet = reports == before ? quiet + 1 : 0;
    }
}

uint64_t peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// The child: one start-up over the library in folder; prints its seconds and peak memory.
int runStartUpChild(const fs::path& folder)
{
    pf::Applications::setContainerRoot(pf::String((folder / "Containers").string()));
    pf::StandardFolders::setHome(pf::String((folder / "Home").string()));
    auto context = MTLibrary::sharedInstance()->mainQueueContext();
    if (!context)
        return 1;
    std::vector<pf::String> shows;
    for (auto& podcast : ManagedObjectContext_MTAdditions::objectsInEntity(
             *context, kMTPodcastEntityName, MTPodcast::predicateForAllPodcasts(), {}))
        shows.push_back(podcast->stringForKey(kPodcastUuid));
    auto observer = Observer::sharedInstance();
    std::atomic<uint64_t> reports { 0 };
    observer->addDerivedPropertyChangeHandler([&](const pf::String&, const pf::Dictionary&) { ++reports; });
    const double begin = pf::Clock::monotonic();
    observer->start();
    settleStartUp(shows, reports);
    const double seconds = pf::Clock::monotonic() - begin;
    std::printf("%.6f %llu\n", seconds, static_cast<unsigned long long>(peakResidentKiB()));
    std::fflush(stdout);
    // The processor runs for the life of the process: leave without tearing it down.
    std::_Exit(0);
}

struct StartUpRun {
    bool ok { false };
    double seconds { 0 };
    uint64_t peakKiB { 0 };
};

StartUpRun startUpInChild(const fs::path& folder)
{
    int output[2];
    if (pipe(output) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = "--start-up-child";
    std::string path = folder.string();
    char* arguments[] = { self.data(), flag.data(), path.data(), nullptr };
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(output[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    StartUpRun run;
    unsigned long long peak = 0;
    run.ok = std::sscanf(text.c_str(), "%lf %llu", &run.seconds, &peak) == 2;
    run.peakKiB = peak;
    return run;
}

// The libraries of one size: as podcast-library writes it, and the same after one start-up wrote its flags.
struct StartUpLibraries {
    fs::path stale;
    fs::path exact;
};

struct StartUpFolder {
    fs::path path;
    StartUpFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "derived-properties-start-up-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~StartUpFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& startUpFolder()
{
    static const StartUpFolder folder;
    return folder.path;
}

const StartUpLibraries* startUpLibraries(int64_t shows)
{
    static std::map<int64_t, StartUpLibraries> made;
    auto found = made.find(shows);
    if (found != made.end())
        return &found->second;
    StartUpLibraries libraries { startUpFolder() / ("stale-" + std::to_string(shows)),
        startUpFolder() / ("exact-" + std::to_string(shows)) };
    fs::create_directories(libraries.stale);
    LibraryOptions options;
    options.outputPath = (libraries.stale / "Containers").string();
    options.shows = shows;
    ContainerWriter writer(options);
    std::string error;
    if (!writer.write(&error)) {
        std::cerr << "derived_properties: cannot write the library: " << error << '\n';
        return nullptr;
    }
    fs::copy(libraries.stale, libraries.exact, fs::copy_options::recursive);
    if (!startUpInChild(libraries.exact).ok)
        return nullptr;
    return &made.emplace(shows, libraries).first->second;
}

void StartUp(benchmark::State& state)
{
    const int64_t shows = state.range(0);
    const bool stale = state.range(1);
    auto* libraries = startUpLibraries(shows);
    if (!libraries) {
        state.SkipWithError("no library");
        return;
    }
    const fs::path run = startUpFolder() / "run";
    uint64_t peak = 0;
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove_all(run, ignored);
        fs::copy(stale ? libraries->stale : libraries->exact, run, fs::copy_options::recursive);
        auto result = startUpInChild(run);
        if (!result.ok) {
            state.SkipWithError("the start-up failed");
            break;
        }
        state.SetIterationTime(result.seconds);
        peak = std::max(peak, result.peakKiB);
    }
    state.counters["shows"] = double(shows);
    state.counters["peak_MiB"] = double(peak) / 1024;
}

BENCHMARK(RawGroupByCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(ProcessorRecountsEveryShow)->Unit(benchmark::kMillisecond);
BENCHMARK(ProcessorCountingOperationsEveryShow)->Unit(benchmark::kMillisecond);
BENCHMARK(StartUp)
    ->ArgNames({ "shows", "stale" })
    ->Args({ 1000, 0 })
    ->Args({ 1000, 1 })
    ->Args({ 10000, 0 })
    ->Args({ 10000, 1 })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--start-up-child")
        return runStartUpChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
