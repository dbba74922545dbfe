// Predicate fetches through the store (format parsing, SQL translation, object materialisation) beside the same
// query run as a raw SQLite prepared statement in the same process, over one store file.
#include "platform/foundation/UUID.h"
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistentStore.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/PredicateSQL.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>

using namespace pf;

namespace {

// Measures three kinds of predicate, equality, a 10,000-value IN and a LIKE, each as a managed
// fetch and as SQL over the same 20,000 rows. Managed runs go through fetchCount, which makes a
// new context per call; raw runs go through rawCount, which prepares, binds, steps and finalizes
// per call. Query setup is therefore timed on both sides. Both helpers reach the data through
// library(), which fills the store on first use.
constexpr int episodeCount = 20000;

struct Library {
    std::filesystem::path folder;
    std::filesystem::path file;
    PersistentStoreCoordinatorRef coordinator;
    // Kept in insertion order, so uuids[i] belongs to episode i and benchmarks can pick values
    // known to exist.
    std::vector<String> uuids;
    sqlite3* raw { nullptr };

    Library()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-predicates-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        file = folder / "Library.sqlite";
        auto model = ManagedObjectModel::create();
        auto& episode = model->addEntity("Episode");
        episode.addAttribute("uuid", AttributeType::String).setIndexed(true);
        episode.addAttribute("title", AttributeType::String);
        episode.addAttribute("playState", AttributeType::Integer64);
        coordinator = PersistentStoreCoordinator::create(model);
        if (!coordinator->addPersistentStore(SQLiteStoreType, String(), URL::fileURL(String(file.string())), {}))
            std::abort();
        auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        // Titles cycle through these six with the row number appended, such as "Straße 8". The
        // first two take 3,334 rows each, as 20,000 = 6 * 3,333 + 2, and those 6,668 rows are what
        // both LIKE benchmarks look for.
        const char* titles[] = { "Café Crème", "cafe au lait", "Straße", "News at Ten", "ÉCLAIR", "Morning Show" };
        for (int i = 0; i < episodeCount; ++i) {
            auto object = context->insertNewObjectForEntityForName("Episode");
            String uuid = UUID::create().string();
            uuids.push_back(uuid);
            object->setString("uuid", uuid);
            object->setString("title", String(titles[i % 6]) + " " + String::number(static_cast<int64_t>(i)));
            object->setInteger("playState", i % 3);
        }
        if (!context->save())
            std::abort();
        // Has to follow the save: a read-only connection cannot create the file or its tables.
        if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            std::abort();
        PredicateSQL::registerFunctions(raw);
    }
    ~Library()
    {
        sqlite3_close(raw);
        coordinator = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Library& library()
{
    // Kept for the whole run and never destroyed; its folder is removed at exit all the same.
    static Library* instance = new Library;
    // Holds its own copy of the path and is destroyed at exit, when the connections may still be
    // open; on POSIX systems open files can be unlinked. The error_code overload reports failure
    // without throwing, which matters in a destructor, where an exception would end the process.
    static const struct FolderRemover {
        std::filesystem::path folder;
        ~FolderRemover()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } remover { instance->folder };
    return *instance;
}

size_t fetchCount(const PredicateRef& predicate)
{
    // A new context per call keeps objects registered by one pass from making the next one
    // cheaper.
    auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(library().coordinator);
    FetchRequest request("Episode");
    request.setPredicate(predicate);
    auto results = context->executeFetchRequest(request);
    // A failed fetch counts as 0, the same as no match; the callers do not tell them apart.
    return results ? results->size() : 0;
}

// Reads every column of every matching row, as object materialisation does.
size_t rawCount(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind)
{
    sqlite3_stmt* statement = nullptr;
    // Compiled on each call on purpose of comparison: the managed side also parses its predicate
    // format within the timed loop.
    if (sqlite3_prepare_v2(library().raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        std::abort();
    bind(statement);
    size_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Asking for text makes SQLite convert integer columns as well, so no column of the row is
        // skipped.
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

void bindText(sqlite3_stmt* statement, int index, const String& text)
{
    std::string utf8 = text.utf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. They belong to a local string that is
    // gone before the statement is stepped. Parameter indexes start at 1.
    sqlite3_bind_text(statement, index, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void Equality(benchmark::State& state)
{
    // Taken from the middle, index 10,000. The list does not change after construction, so the
    // reference stays valid through the loop.
    const String& uuid = library().uuids[episodeCount / 2];
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchCount(Predicate::withFormat("uuid == %@", uuid)));
}

void EqualityRawSQLite(benchmark::State& state)
{
    const String& uuid = library().uuids[episodeCount / 2];
    for (auto _ : state)
        benchmark::DoNotOptimize(rawCount(
            "SELECT * FROM \"ent_Episode\" WHERE \"a_uuid\" = ?", [&](sqlite3_stmt* s) { bindText(s, 1, uuid); }));
}

Array tenThousandUUIDs()
{
    Array list;
    // Takes every second uuid, indexes 0, 2, ... 19,998, so the list matches half the rows, spread
    // over the whole table. An episodeCount below 19,999 would make this read past the end.
    for (int i = 0; i < 10000; ++i)
        list.push_back(library().uuids[static_cast<size_t>(i) * 2]);
    return list;
}

void InTenThousand(benchmark::State& state)
{
    // Built before the loop, so only turning the list into a predicate and running it is timed.
    Array list = tenThousandUUIDs();
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchCount(Predicate::withFormat("uuid IN %@", list)));
}

void InTenThousandRawSQLite(benchmark::State& state)
{
    Array list = tenThousandUUIDs();
    // Opens with one placeholder and adds one for each further value: three values give "(?, ?,
    // ?)". The total must stay within SQLite's limit on bound parameters, or the prepare fails and
    // rawCount aborts.
    std::string sql = "SELECT * FROM \"ent_Episode\" WHERE \"a_uuid\" IN (?";
    for (size_t i = 1; i < list.size(); ++i)
        sql += ", ?";
    sql += ")";
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawCount(sql, [&](sqlite3_stmt* s) {
            // The list counts from 0 and SQLite's parameters from 1, hence i + 1. All 10,000
            // values are bound again on each pass because each pass has a new statement.
            for (size_t i = 0; i < list.size(); ++i)
                bindText(s, static_cast<int>(i + 1), list[i].stringValue());
        }));
    }
}

void LikeCaseDiacriticInsensitive(benchmark::State& state)
{
    // The [cd] flags ignore case and accents, so "cafe*" takes in both "Café Crème 0" and "cafe au
    // lait 1".
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchCount(Predicate::withFormat("title LIKE[cd] %@", "cafe*")));
}

// SQLite's own LIKE folds ASCII case only: the nearest query it can run natively.
void LikeRawSQLite(benchmark::State& state)
{
    // The pattern stops before the accented letter: "caf%" matches "Café" and "cafe" alike with
    // ASCII folding, so it picks the same rows as the managed predicate.
    for (auto _ : state)
        benchmark::DoNotOptimize(rawCount("SELECT * FROM \"ent_Episode\" WHERE \"a_title\" LIKE ?",
            [&](sqlite3_stmt* s) { bindText(s, 1, "caf%"); }));
}

}

// Each managed benchmark is followed by its raw counterpart in the same unit, so neighbouring
// figures can be compared directly.
BENCHMARK(Equality)->Unit(benchmark::kMicrosecond);
BENCHMARK(EqualityRawSQLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(InTenThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(InTenThousandRawSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(LikeCaseDiacriticInsensitive)->Unit(benchmark::kMillisecond);
BENCHMARK(LikeRawSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
