// A play request for a show on a 1,000,000-episode library, through the plug-in's handler from the request to the
// queue that reaches the now-playing stand-in, beside raw SQLite opening the same database and running the queries
// that fetch the same episodes. Read the ratio of the pair.
//
// Each plug-in request starts as the host's process does: no library instance, no context, no open database, no
// probe of it yet (only the object model, built once per process, is kept: BuildLibraryModel shows its cost). The
// request names a device, so the handler builds the universal "playItem" identifier of every episode of the queue
// (the show played from its next episode on, continuously). The raw side opens the database, reads the show's row,
// the queue's first episode and every episode after it in play order, with the columns an identifier needs.
#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/assistant/AssistantPodcastCollection.h"
#include "platform/assistant/AssistantServiceHelper.h"
#include "platform/assistant/SecurityConnection.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/JSONReader.h"
#include "platform/fs/Applications.h"
#include "platform/fs/StandardFolders.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/nowplaying/SystemAppPlaybackQueue.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POClassRegistration.h"
#include "plugin/POPlayPodcastCollection.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTLibraryModel.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"
#include "podcasts/MTConstants.h"
#include "tools/podcast-library/ContainerWriter.h"

#include <atomic>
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

constexpr int64_t showCount = 1000;
constexpr int64_t episodesPerShow = 1000;

// The kitchen speaker of the host's demo scenario, answering at once.
constexpr const char* scenarioText = R"({
  "pairingIdentity": { "value": "THIS-DEVICE-PAIRING-ID" },
  "devices": [ { "uid": "KITCHEN-SPEAKER-UID", "name": "Kitchen" } ],
  "endpoints": [ { "identifier": "kitchen", "name": "Kitchen", "devices": ["KITCHEN-SPEAKER-UID"],
                   "externalDevice": { "origin": "kitchen-origin" } } ],
  "send": [ { "to": "group", "command": 122, "statuses": [0] } ]
})";

struct Library {
    fs::path folder;
    fs::path root;
    fs::path home;
    fs::path database;
    std::string show;
    pf::String hashedRoute;

    Library()
    {
        std::string pattern = (fs::temp_directory_path() / "voice-requests-play-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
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
            std::cerr << "voice_requests_play: cannot write the library: " << error << '\n';
            std::abort();
        }
        // A visible, subscribed, episodic show without an episode limit: its queue runs through the whole show.
        for (auto& candidate : writer.plan().shows) {
            if (candidate.subscribed && !candidate.hidden && !candidate.isSerial() && candidate.episodeLimit == 0) {
                show = candidate.uuid;
                break;
            }
        }
        pf::Applications::setContainerRoot(pf::String(root.string()));
        database
            = fs::path(pf::Applications::groupContainerPath(kMTApplicationBundleIdentifier, kMTSharedGroupContainerId)
                           .utf8())
            / kMTLibraryDocumentsPath / kLibraryDatabaseFilename;
        pf::Applications::setContainerRoot(pf::String());
        hashedRoute = pf::SecurityConnection::transform(
            pf::Data::fromBytes(std::string("KITCHEN-SPEAKER-UID")), pf::SecurityConnection::Encode)
                          .base64EncodedString();
    }
    ~Library()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Library& library()
{
    static Library instance;
    return instance;
}

// The process as the host leaves it right after loading the bundle, pointed at the library's container.
void freshProcess()
{
    auto& lib = library();
    pf::testing::runMainUntilIdle();
    pf::testing::resetSharedInstances();
    pf::UserDefaults::resetAll();
    pf::Applications::setContainerRoot(pf::String(lib.root.string()));
    pf::StandardFolders::setHome(pf::String(lib.home.string()));
    pf::ErrorRef error;
    if (!pf::NowPlayingService::shared().load(pf::JSONReader::read(scenarioText, &error), &error))
        std::abort();
}

// Performs the show's play request and waits for its answer, which comes once the queue has reached the stand-in.
void playShow()
{
    auto& lib = library();
    auto command = std::dynamic_pointer_cast<POPlayPodcastCollection>(
        pf::ClassRegistry::shared().createInstance("POPlayPodcastCollection"));
    auto collection = std::make_shared<pf::AssistantPodcastCollection>();
    collection->setIdentifier(pf::URL::fromString(pf::String("x-sampcollection-podcast://device/" + lib.show)));
    command->setPodcastCollection(collection);
    command->setHashedRouteUIDs({ lib.hashedRoute });
    auto answered = std::make_shared<std::atomic<bool>>(false);
    pf::dispatch::Queue::global()->async([command, answered] {
        command->performWithCompletion(
            [answered](pf::Dictionary) {
                // Wakes the main thread at once.
                pf::dispatch::Queue::main()->async([answered] { answered->store(true); });
            },
            std::make_shared<pf::AssistantServiceHelper>());
    });
    pf::testing::runMainUntil([answered] { return answered->load(); }, 60);
}

// The identifiers of the queue that reached the stand-in.
std::vector<pf::String> sentIdentifiers()
{
    for (auto& entry : pf::NowPlayingService::shared().record()) {
        auto& options = entry.dictionaryValue()["options"].dictionaryValue();
        if (auto* data = options.get(pf::NowPlayingOptionSystemAppPlaybackQueueData))
            return pf::SystemAppPlaybackQueue::fromExternalRepresentation(data->dataValue())->genericTrackIdentifiers();
    }
    return {};
}

std::string text(sqlite3_stmt* statement, int column)
{
    auto bytes = sqlite3_column_text(statement, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size_t(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

struct RawItem {
    int64_t storeTrackId { 0 };
    std::string uuid;
    std::string guid;
    std::string title;
    std::string enclosureURL;
};

// An episode is the user's when it is unplayed, or played but not marked by hand (unless played episodes are
// deleted), or saved, or added from the store; with no episode limit, that is all of the rule. After a first
// episode of the user's, the queue holds the user's episodes only.
#define USER_EPISODE_TERMS                                                                                             \
    "(e.a_playState != 0 OR (?3 = 0 AND e.a_playStateManuallySet = 0) OR e.a_saved = 1 OR e.a_fromMelvik = 1)"
#define ITEM_COLUMNS "e.a_storeTrackId, e.a_uuid, e.a_guid, e.a_title, e.a_enclosureURL"
#define PLAY_ORDER_NEWEST_FIRST                                                                                        \
    " ORDER BY e.a_pubDate DESC, e.a_episodeNumber DESC, e.a_episodeLevel ASC, e.a_title ASC"

RawItem itemOf(sqlite3_stmt* statement)
{
    return { sqlite3_column_int64(statement, 0), text(statement, 1), text(statement, 2), text(statement, 3),
        text(statement, 4) };
}

// Opens the database as a reader that leaves the app's files alone, reads the show, the first episode and the
// episodes after it; closes it again.
std::vector<RawItem> rawQueue(const std::string& show, const std::string& firstEpisode, bool deletePlayedEpisodes)
{
    std::vector<RawItem> items;
    sqlite3* db = nullptr;
    std::string uri = "file:" + library().database.string() + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* showRow = nullptr;
    sqlite3_stmt* first = nullptr;
    sqlite3_stmt* after = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT p.a_hidden, p.a_storeCollectionId, p.a_feedURL, p.a_title FROM ent_MTPodcast AS p WHERE p.a_uuid = ?1",
        -1, &showRow, nullptr);
    sqlite3_prepare_v2(db,
        "SELECT " ITEM_COLUMNS ", e.a_pubDate, " USER_EPISODE_TERMS
        " FROM ent_MTEpisode AS e WHERE e.a_uuid = ?1 AND e.a_podcastUuid = ?2",
        -1, &first, nullptr);
    sqlite3_prepare_v2(db,
        "SELECT " ITEM_COLUMNS " FROM ent_MTEpisode AS e WHERE e.a_podcastUuid = ?1 AND e.a_externalType = 0"
        " AND e.a_pubDate < ?2 AND (?4 = 0 OR " USER_EPISODE_TERMS ")" PLAY_ORDER_NEWEST_FIRST,
        -1, &after, nullptr);
    if (!showRow || !first || !after)
        std::abort();
    sqlite3_bind_text(showRow, 1, show.data(), int(show.size()), SQLITE_STATIC);
    bool visible = sqlite3_step(showRow) == SQLITE_ROW && sqlite3_column_int64(showRow, 0) == 0;
    benchmark::DoNotOptimize(text(showRow, 2));
    if (visible) {
        sqlite3_bind_text(first, 1, firstEpisode.data(), int(firstEpisode.size()), SQLITE_STATIC);
        sqlite3_bind_text(first, 2, show.data(), int(show.size()), SQLITE_STATIC);
        sqlite3_bind_int(first, 3, deletePlayedEpisodes);
        if (sqlite3_step(first) == SQLITE_ROW) {
            items.push_back(itemOf(first));
            sqlite3_bind_text(after, 1, show.data(), int(show.size()), SQLITE_STATIC);
            sqlite3_bind_double(after, 2, sqlite3_column_double(first, 5));
            sqlite3_bind_int(after, 3, deletePlayedEpisodes);
            sqlite3_bind_int(after, 4, sqlite3_column_int(first, 6));
            while (sqlite3_step(after) == SQLITE_ROW)
                items.push_back(itemOf(after));
        }
    }
    sqlite3_finalize(showRow);
    sqlite3_finalize(first);
    sqlite3_finalize(after);
    sqlite3_close_v2(db);
    return items;
}

std::string episodeUuidOf(const pf::String& identifier)
{
    std::string text = identifier.utf8();
    auto at = text.find("episodeUuid=");
    if (at == std::string::npos)
        return {};
    at += 12;
    return text.substr(at, text.find('&', at) - at);
}

// Where the raw side starts: the queue's first episode (the plug-in picks it from the listening history), and the
// show's setting that decides which episodes are the user's (resolved from preferences, not from rows).
struct RawStart {
    std::string firstEpisode;
    bool deletePlayedEpisodes { false };
};

// Once, untimed: the plug-in's queue names the raw rows' episodes, one for one and in their order.
std::optional<RawStart> checkedStart(benchmark::State& state)
{
    freshProcess();
    playShow();
    auto identifiers = sentIdentifiers();
    if (identifiers.size() < 2) {
        state.SkipWithError("the request queued no episodes");
        return std::nullopt;
    }
    RawStart start { episodeUuidOf(identifiers.front()) };
    bool found = false;
    if (auto context = MTLibrary::sharedInstance()->mainOrPrivateContext()) {
        context->performBlockAndWait([&] {
            if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(*context, pf::String(library().show))) {
                found = podcast->episodeLimitResolvedValue() == 0;
                start.deletePlayedEpisodes = podcast->deletePlayedEpisodesResolvedValue();
            }
        });
    }
    if (!found) {
        state.SkipWithError("the show is missing or has an episode limit");
        return std::nullopt;
    }
    auto raw = rawQueue(library().show, start.firstEpisode, start.deletePlayedEpisodes);
    if (raw.size() != identifiers.size()) {
        static std::string message;
        message = "the queue (" + std::to_string(identifiers.size()) + ") and the raw rows ("
            + std::to_string(raw.size()) + ") differ in number";
        state.SkipWithError(message.c_str());
        return std::nullopt;
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        if (episodeUuidOf(identifiers[i]) != raw[i].uuid) {
            state.SkipWithError("the queue names another episode than the raw rows");
            return std::nullopt;
        }
    }
    return start;
}

void RawShowQueue(benchmark::State& state)
{
    auto start = checkedStart(state);
    if (!start)
        return;
    size_t rows = 0;
    for (auto _ : state) {
        auto items = rawQueue(library().show, start->firstEpisode, start->deletePlayedEpisodes);
        rows = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["rows"] = double(rows);
}

void ShowPlayRequest(benchmark::State& state)
{
    if (!checkedStart(state))
        return;
    size_t queued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshProcess();
        state.ResumeTiming();
        playShow();
        state.PauseTiming();
        queued = sentIdentifiers().size();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(queued);
}

// The same request in a process that has served one already: the contexts are open and the files unchanged.
void ShowPlayRequestInALongLivedProcess(benchmark::State& state)
{
    if (!checkedStart(state))
        return;
    size_t queued = 0;
    for (auto _ : state) {
        playShow();
        state.PauseTiming();
        queued = sentIdentifiers().size();
        pf::NowPlayingService::shared().clearRecord();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(queued);
}

// The part of the request that reads the library: the universal identifiers of the show's queue, on open contexts.
void QueueIdentifiersInALongLivedProcess(benchmark::State& state)
{
    if (!checkedStart(state))
        return;
    const pf::String show(library().show);
    size_t count = 0;
    for (auto _ : state) {
        uint64_t status = 0;
        auto identifiers = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid(
            show, 0, std::numeric_limits<int64_t>::max(), &status);
        count = identifiers.size();
        benchmark::DoNotOptimize(identifiers.data());
    }
    state.counters["rows"] = double(count);
}

// Opening the library as the first show request of a process does (the identifier builder's check, then the
// context), beside raw SQLite opening the file and reading the store's metadata row.
void RawOpen(benchmark::State& state)
{
    std::string uri = "file:" + library().database.string() + "?immutable=1";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* metadata = nullptr;
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(db, "SELECT value FROM store_metadata WHERE key = 'plist'", -1, &metadata, nullptr)
                != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_close_v2(db);
            return;
        }
        benchmark::DoNotOptimize(sqlite3_step(metadata));
        sqlite3_finalize(metadata);
        sqlite3_close_v2(db);
    }
}

void LibraryOpenInAFreshProcess(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        freshProcess();
        state.ResumeTiming();
        bool openable = MTDB::canExtensionOpenDatabase();
        auto context = MTDB::sharedInstance()->privateQueueContext();
        if (!openable || !context) {
            state.SkipWithError("the library does not open");
            return;
        }
        benchmark::DoNotOptimize(context.get());
    }
}

// What a process pays once, on its first request, beside the requests above.
void BuildLibraryModel(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MTLibraryModel::create());
}

BENCHMARK(RawShowQueue)->Unit(benchmark::kMillisecond);
// The request runs on a global queue's thread while the benchmark's thread waits for the answer: the CPU time that
// says what the request costs is the whole process's.
BENCHMARK(ShowPlayRequest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ShowPlayRequestInALongLivedProcess)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(QueueIdentifiersInALongLivedProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(RawOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryOpenInAFreshProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildLibraryModel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The plug-in's log lines are written as usual, but not onto the benchmark's table.
    setenv("VOXLET_LOG_FILE", "/dev/null", 0);
    // As the host does before loading the bundle, and as the bundle's load hook does.
    pf::registerAssistantClasses();
    PORegisterCommandClasses();
    MTRecencyUtil::installCursorUpdater();
    MTDB::setOpensDatabaseReadOnly(true);
    library();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
