// The persistence layer beside raw SQLite on the same file, in the same run: a fetch of 100,000 objects by an indexed
// attribute, a to-many traversal (1,000 shows of 100 episodes, every episode's title read) and a count. Read the
// ratio of each pair.
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/SQLSchema.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>

using namespace pf;

namespace {

// Times paired ways of reading one SQLite file: through ManagedObjectContext and through
// hand-written statements on a second, read-only connection. The first benchmark to call library()
// builds the file before its timing loop starts, and later ones share it. Fetch and count runs
// check their result against bucketRows, so a pair is compared on the same amount of work. Raw
// statements are prepared once outside the loop and reset after each pass, while the managed side
// goes through its request on each pass.
constexpr int showCount = 1000;
constexpr int episodesPerShow = 200; // half of them in bucket 1
// Episodes get bucket e % 2, so e = 1, 3, ... 199 puts 100 of a show's 200 episodes in bucket 1,
// and 1000 * 200 / 2 = 100,000. Changing that modulus in Library means changing this divisor too.
constexpr int bucketRows = showCount * episodesPerShow / 2; // 100,000

// The raw queries spell out table and column names that come from the entity, attribute and
// relationship names given here, such as ent_Episode and a_bucket. Renaming anything here needs
// the same change in the SQL strings below.
ManagedObjectModelRef benchModel()
{
    auto model = ManagedObjectModel::create();
    auto& show = model->addEntity("Show");
    show.addAttribute("uuid", AttributeType::String).setIndexed(true);
    show.addAttribute("title", AttributeType::String);
    // The two relationships name each other as inverses; the final true marks this side as the
    // to-many one.
    show.addRelationship("episodes", "Episode", "show", true);
    auto& episode = model->addEntity("Episode");
    episode.addAttribute("uuid", AttributeType::String);
    episode.addAttribute("title", AttributeType::String);
    episode.addAttribute("bucket", AttributeType::Integer32).setIndexed(true);
    episode.addAttribute("pubDate", AttributeType::Date);
    episode.addAttribute("duration", AttributeType::Double);
    episode.addRelationship("show", "Show", "episodes");
    return model;
}

struct Library {
    std::filesystem::path folder;
    URL url;
    ManagedObjectModelRef model;
    PersistentStoreCoordinatorRef coordinator;
    sqlite3* raw { nullptr };

    Library()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the template has to live in a writable
        // string and not in a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "persistence-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        url = URL::fileURL(String((folder / "Library.sqlite").string()));
        model = benchModel();
        coordinator = PersistentStoreCoordinator::create(model);
        coordinator->addPersistentStore(SQLiteStoreType, String(), url, {});
        auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        for (int s = 0; s < showCount; ++s) {
            auto show = context->insertNewObjectForEntityForName("Show");
            show->setString("uuid", "show-" + std::to_string(s));
            show->setString("title", "Show number " + std::to_string(s));
            for (int e = 0; e < episodesPerShow; ++e) {
                auto episode = context->insertNewObjectForEntityForName("Episode");
                episode->setString("uuid", "episode-" + std::to_string(s) + "-" + std::to_string(e));
                episode->setString("title", "An episode title of ordinary length " + std::to_string(e));
                episode->setInteger("bucket", e % 2);
                // With e below 200 and shows 1000 seconds apart, no two episodes share a date:
                // show 2, episode 5 gets 2005.
                episode->setDate("pubDate", Date(s * 1000.0 + e));
                episode->setDouble("duration", 1800 + e);
                // Only the to-one side is set. Both traversals read from the show's side, so they
                // rely on the inverse being filled in from this.
                episode->setObjectForKey(show, "show");
            }
        }
        if (!context->save())
            std::abort();
        // Opened after the save because a read-only open cannot create the file, and the
        // statements need the tables and rows to be there already.
        sqlite3_open_v2((folder / "Library.sqlite").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Library()
    {
        // The raw connection and the coordinator both let go of the file before its folder is
        // removed.
        sqlite3_close_v2(raw);
        coordinator = nullptr;
        std::filesystem::remove_all(folder);
    }

    // Gives a new context over the shared coordinator, so a caller starts with no objects
    // registered from an earlier pass but still reads the same store.
    ManagedObjectContextRef context() const
    {
        auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }
};

Library& library()
{
    // Built on first call and kept until exit. Inserting 201,000 objects is slow, so benchmarks
    // call this before their loop, where it is not timed.
    static Library instance;
    return instance;
}

// What a hand-written reader keeps of an episode row.
struct RawEpisode {
    int64_t key;
    std::string uuid;
    std::string title;
    int64_t bucket;
    double pubDate;
    double duration;
    int64_t show;
};

// Reads seven consecutive columns starting at first, in the order of rawEpisodeColumns. The
// struct's fields, that list and the offsets here must change together, or values land in the
// wrong field.
RawEpisode readRawEpisode(sqlite3_stmt* statement, int first)
{
    auto text = [&](int column) {
        // SQLite's text pointer is valid only until the statement is stepped or reset, so the
        // bytes are copied into an owned string.
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
    };
    return RawEpisode { sqlite3_column_int64(statement, first), text(first + 1), text(first + 2),
        sqlite3_column_int64(statement, first + 3), sqlite3_column_double(statement, first + 4),
        sqlite3_column_double(statement, first + 5), sqlite3_column_int64(statement, first + 6) };
}

// The e. prefix obliges any query using this list to alias ent_Episode as e.
const char* rawEpisodeColumns = "e.id_, e.a_uuid, e.a_title, e.a_bucket, e.a_pubDate, e.a_duration, e.r_show";

void RawFetchByIndexedAttribute(benchmark::State& state)
{
    auto& lib = library();
    sqlite3_stmt* statement;
    // Compiled once, outside the timing. The temporary SQL string may die after this call, as
    // SQLite keeps no pointer to it.
    sqlite3_prepare_v2(lib.raw,
        (std::string("SELECT ") + rawEpisodeColumns + " FROM ent_Episode AS e WHERE e.a_bucket = ?").c_str(), -1,
        &statement, nullptr);
    for (auto _ : state) {
        std::vector<RawEpisode> rows;
        sqlite3_bind_int64(statement, 1, 1);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.push_back(readRawEpisode(statement, 0));
        // A statement that has been stepped must be reset before it can be bound again, which the
        // next pass does at its top.
        sqlite3_reset(statement);
        if (rows.size() != bucketRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    sqlite3_finalize(statement);
}

void FetchByIndexedAttribute(benchmark::State& state)
{
    auto& lib = library();
    FetchRequest request("Episode");
    request.setPredicate(Predicate::comparison("bucket", PredicateOperatorType::EqualTo, 1));
    // Asks for filled objects instead of faults, so that attribute values are loaded as the raw
    // side loads its columns.
    request.setReturnsObjectsAsFaults(false);
    for (auto _ : state) {
        // A new context per pass makes the fetch build its 100,000 objects again; reusing one
        // would measure the warm case below.
        auto context = lib.context();
        auto results = context->executeFetchRequest(request);
        if (!results || results->size() != bucketRows)
            state.SkipWithError("wrong object count");
        benchmark::DoNotOptimize(results->data());
        // Tearing down the objects and their context is kept out of the figure; creating the
        // context is in it.
        state.PauseTiming();
        results.reset();
        context.reset();
        state.ResumeTiming();
    }
}

// The same fetch in a long-lived context (the library's contexts live as long as the process): the objects are
// registered already, so the fetch refreshes nothing and makes nothing new.
void FetchByIndexedAttributeWarmContext(benchmark::State& state)
{
    auto& lib = library();
    FetchRequest request("Episode");
    request.setPredicate(Predicate::comparison("bucket", PredicateOperatorType::EqualTo, 1));
    request.setReturnsObjectsAsFaults(false);
    auto context = lib.context();
    // Untimed warm-up. Its result is dropped at once, so the benchmark depends on the context
    // itself keeping the objects registered.
    context->executeFetchRequest(request);
    for (auto _ : state) {
        auto results = context->executeFetchRequest(request);
        if (!results || results->size() != bucketRows)
            state.SkipWithError("wrong object count");
        benchmark::DoNotOptimize(results->data());
    }
}

void RawToManyTraversal(benchmark::State& state)
{
    auto& lib = library();
    sqlite3_stmt* shows;
    sqlite3_stmt* episodes;
    sqlite3_prepare_v2(lib.raw, "SELECT id_, a_uuid, a_title FROM ent_Show", -1, &shows, nullptr);
    // The link table holds one row per show and episode: owner is the show's key, target the
    // episode's, and position gives the order within the show. A separate statement is needed
    // because the show query is still being stepped while this one runs.
    sqlite3_prepare_v2(lib.raw,
        (std::string("SELECT ") + rawEpisodeColumns
            + " FROM lnk_Show_episodes AS l JOIN ent_Episode AS e ON e.id_ = l.target WHERE l.owner = ? ORDER BY "
              "l.position")
            .c_str(),
        -1, &episodes, nullptr);
    for (auto _ : state) {
        size_t titleBytes = 0;
        while (sqlite3_step(shows) == SQLITE_ROW) {
            sqlite3_bind_int64(episodes, 1, sqlite3_column_int64(shows, 0));
            // Gathers a show's 200 episodes as full rows before any title is read, as a caller
            // holding a list of members would, instead of summing straight from the cursor.
            std::vector<RawEpisode> members;
            while (sqlite3_step(episodes) == SQLITE_ROW)
                members.push_back(readRawEpisode(episodes, 0));
            // Run once per show, so the next show's key can be bound.
            sqlite3_reset(episodes);
            for (auto& member : members)
                titleBytes += member.title.size();
        }
        sqlite3_reset(shows);
        benchmark::DoNotOptimize(titleBytes);
    }
    sqlite3_finalize(shows);
    sqlite3_finalize(episodes);
}

void ToManyTraversal(benchmark::State& state)
{
    auto& lib = library();
    FetchRequest request("Show");
    request.setReturnsObjectsAsFaults(false);
    // Keys are constants, as the library's attribute names are.
    const String episodesKey("episodes");
    const String titleKey("title");
    for (auto _ : state) {
        auto context = lib.context();
        // The sum only gives the title reads a visible use, so that the optimiser cannot drop
        // them. It is not compared with the raw side's total.
        size_t titleBytes = 0;
        auto shows = context->executeFetchRequest(request);
        for (auto& value : *shows) {
            // Goes through the relationship for one show at a time, 1,000 times a pass, which is
            // the counterpart of the raw side's inner query.
            for (auto& episode : value.objectAs<ManagedObject>()->objectsForKey(episodesKey))
                titleBytes += episode->stringForKey(titleKey).length();
        }
        benchmark::DoNotOptimize(titleBytes);
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
}

void RawCount(benchmark::State& state)
{
    auto& lib = library();
    sqlite3_stmt* statement;
    sqlite3_prepare_v2(lib.raw, "SELECT COUNT(*) FROM ent_Episode WHERE a_bucket = ?", -1, &statement, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, 1);
        // COUNT(*) without GROUP BY yields exactly one row, even when nothing matches, so a single
        // step is enough.
        sqlite3_step(statement);
        int64_t count = sqlite3_column_int64(statement, 0);
        sqlite3_reset(statement);
        if (count != bucketRows)
            state.SkipWithError("wrong count");
    }
    sqlite3_finalize(statement);
}

void Count(benchmark::State& state)
{
    auto& lib = library();
    // One context serves all passes, since a count hands back a number and not objects that a
    // later pass could find registered.
    auto context = lib.context();
    FetchRequest request("Episode");
    request.setPredicate(Predicate::comparison("bucket", PredicateOperatorType::EqualTo, 1));
    for (auto _ : state) {
        if (context->countForFetchRequest(request) != bucketRows)
            state.SkipWithError("wrong count");
    }
}

} // namespace

// Both halves of a pair use the same unit, so their figures can be divided directly. The counts
// are reported in microseconds, the fetches and traversals in milliseconds.
BENCHMARK(RawFetchByIndexedAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK(FetchByIndexedAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK(FetchByIndexedAttributeWarmContext)->Unit(benchmark::kMillisecond);
BENCHMARK(RawToManyTraversal)->Unit(benchmark::kMillisecond);
BENCHMARK(ToManyTraversal)->Unit(benchmark::kMillisecond);
BENCHMARK(RawCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(Count)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
