// The framework's context shortcuts beside raw SQLite on the same store file, in the same run: an unlimited object
// fetch of 10,000 of 20,000 rows with every title read, a count of the same rows, and a batch delete of 1,000 rows
// against one raw DELETE of as many and against raw DELETEs committed a hundred rows at a time. Read the ratio of each
// pair.
#include "framework/Database/ManagedObjectContext+BatchDelete.h"
#include "framework/Database/ManagedObjectContext+GVAdditions.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>

using namespace pf;

namespace {

// Seeding alternates the bucket between 0 and 1, so of 20,000 rows exactly 10,000 have bucket 1.
// The fetch and count benchmarks compare their results with that half, so this number and the i %
// 2 in the constructor must change together.
constexpr int rowCount = 20000;
constexpr int matchingRows = rowCount / 2;
constexpr int deletedRows = 1000;
// Must stay outside the seeded values 0 and 1: the delete benchmarks then remove only rows they
// inserted, and the 20,000 seeded rows keep their counts whichever benchmarks have run before.
constexpr int64_t deleteBucket = 7;

// One SQLite file reached in two ways: through the coordinator for the framework's side and
// through a separate connection for the raw side. Rows pass between the two only once they are
// committed.
struct Store {
    std::filesystem::path folder;
    PersistentStoreCoordinatorRef coordinator;
    sqlite3* raw { nullptr };

    Store()
    {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "stores-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        auto model = ManagedObjectModel::create();
        auto& item = model->addEntity("Item");
        item.addAttribute("uuid", AttributeType::String);
        item.addAttribute("title", AttributeType::String);
        // Every predicate here, raw or through a context, filters on this attribute, so both sides
        // of a pair have the same index at hand.
        item.addAttribute("bucket", AttributeType::Integer32).setIndexed(true);
        coordinator = PersistentStoreCoordinator::create(model);
        if (!coordinator->addPersistentStore(
                SQLiteStoreType, String(), URL::fileURL(String((folder / "Items.sqlite").string())), {}))
            std::abort();
        auto writer = context();
        for (int i = 0; i < rowCount; ++i) {
            auto object = writer->insertNewObjectForEntityForName("Item");
            object->setString("uuid", "item-" + std::to_string(i));
            object->setString("title", "An item title of ordinary length " + std::to_string(i));
            object->setInteger("bucket", i % 2);
        }
        if (!writer->save())
            std::abort();
        // Opened after the save, without the create flag: the file and its ent_Item table must
        // already exist for the raw statements to prepare.
        sqlite3_open_v2((folder / "Items.sqlite").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Store()
    {
        // Both ways into the file are let go before its folder is removed. The benchmarks finalize
        // their statements first, as a connection closed with open statements would linger.
        sqlite3_close_v2(raw);
        coordinator = nullptr;
        std::filesystem::remove_all(folder);
    }

    ManagedObjectContextRef context() const
    {
        auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }

    // Rows for the next delete, written outside the timed part.
    void insertDeletable() const
    {
        // The bucket is empty again after each delete, so this runs before every timed deletion.
        // The save commits the rows, which makes them visible to the raw connection.
        auto writer = context();
        for (int i = 0; i < deletedRows; ++i) {
            auto object = writer->insertNewObjectForEntityForName("Item");
            object->setString("uuid", "gone-" + std::to_string(i));
            object->setString("title", "A row to delete");
            object->setInteger("bucket", deleteBucket);
        }
        if (!writer->save())
            std::abort();
    }
};

// Built on the first call, which each benchmark makes before its timing loop, so seeding is never
// timed. The same store then serves all benchmarks until the program exits.
Store& store()
{
    static Store instance;
    return instance;
}

void RawFetch(benchmark::State& state)
{
    auto& s = store();
    sqlite3_stmt* statement;
    sqlite3_prepare_v2(
        s.raw, "SELECT id_, a_uuid, a_title, a_bucket FROM ent_Item WHERE a_bucket = ?", -1, &statement, nullptr);
    for (auto _ : state) {
        size_t titleBytes = 0;
        size_t rows = 0;
        std::vector<std::pair<std::string, std::string>> kept;
        sqlite3_bind_int64(statement, 1, 1);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite's text pointers hold only until the next step, so uuid and title are copied
            // to outlive the row.
            kept.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
            titleBytes += kept.back().second.size();
            ++rows;
        }
        // Ends the read and readies the statement for the next bind, which fails on a statement
        // still in progress.
        sqlite3_reset(statement);
        if (rows != matchingRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(titleBytes);
    }
    sqlite3_finalize(statement);
}

void ContextFetch(benchmark::State& state)
{
    auto& s = store();
    auto predicate = Predicate::comparison("bucket", PredicateOperatorType::EqualTo, 1);
    // Made once, so that building the key is not timed for each of the 10,000 reads.
    const String titleKey("title");
    for (auto _ : state) {
        // A new context for each iteration, so no objects registered by an earlier fetch can be
        // reused.
        auto context = s.context();
        auto objects = ManagedObjectContext_GVAdditions::entity(*context, "Item", predicate);
        size_t titleBytes = 0;
        for (auto& object : *objects)
            titleBytes += object->stringForKey(titleKey).length();
        if (objects->size() != matchingRows)
            state.SkipWithError("wrong object count");
        benchmark::DoNotOptimize(titleBytes);
        state.PauseTiming();
        objects.reset();
        context.reset();
        state.ResumeTiming();
    }
}

void RawCount(benchmark::State& state)
{
    auto& s = store();
    sqlite3_stmt* statement;
    sqlite3_prepare_v2(s.raw, "SELECT COUNT(*) FROM ent_Item WHERE a_bucket = ?", -1, &statement, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, 1);
        // An aggregate without GROUP BY gives exactly one row, so one step is enough; its column
        // is read before the reset.
        sqlite3_step(statement);
        int64_t count = sqlite3_column_int64(statement, 0);
        sqlite3_reset(statement);
        if (count != matchingRows)
            state.SkipWithError("wrong count");
    }
    sqlite3_finalize(statement);
}

void ContextCount(benchmark::State& state)
{
    auto& s = store();
    auto context = s.context();
    auto predicate = Predicate::comparison("bucket", PredicateOperatorType::EqualTo, 1);
    for (auto _ : state) {
        if (ManagedObjectContext_GVAdditions::countEntity(*context, "Item", predicate) != matchingRows)
            state.SkipWithError("wrong count");
    }
}

void RawDelete(benchmark::State& state)
{
    auto& s = store();
    sqlite3_stmt* statement;
    sqlite3_prepare_v2(s.raw, "DELETE FROM ent_Item WHERE a_bucket = ?", -1, &statement, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        s.insertDeletable();
        state.ResumeTiming();
        sqlite3_bind_int64(statement, 1, deleteBucket);
        // With no transaction open, this single step deletes all 1,000 rows and commits once.
        sqlite3_step(statement);
        sqlite3_reset(statement);
        if (sqlite3_changes(s.raw) != deletedRows)
            state.SkipWithError("wrong deletion count");
    }
    sqlite3_finalize(statement);
}

// The same deletion committed a hundred rows at a time, as the batch delete saves: the layer's own cost beside SQLite
// once both make as many commits.
void RawDeleteInHundreds(benchmark::State& state)
{
    auto& s = store();
    sqlite3_stmt* statement;
    // The inner select caps each deletion at 100 rows, since LIMIT directly on DELETE needs a
    // special SQLite build option.
    sqlite3_prepare_v2(s.raw,
        "DELETE FROM ent_Item WHERE id_ IN (SELECT id_ FROM ent_Item WHERE a_bucket = ? LIMIT 100)", -1, &statement,
        nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        s.insertDeletable();
        state.ResumeTiming();
        int deleted = 0;
        // Each pass is its own commit. For 1,000 rows, ten passes delete 100 each and an eleventh
        // changes nothing, which ends the loop; that empty pass is timed too.
        for (;;) {
            sqlite3_bind_int64(statement, 1, deleteBucket);
            sqlite3_step(statement);
            sqlite3_reset(statement);
            int changes = sqlite3_changes(s.raw);
            if (changes == 0)
                break;
            deleted += changes;
        }
        if (deleted != deletedRows)
            state.SkipWithError("wrong deletion count");
    }
    sqlite3_finalize(statement);
}

void ContextBatchDelete(benchmark::State& state)
{
    auto& s = store();
    auto predicate = Predicate::comparison("bucket", PredicateOperatorType::EqualTo, deleteBucket);
    for (auto _ : state) {
        state.PauseTiming();
        s.insertDeletable();
        auto context = s.context();
        state.ResumeTiming();
        ManagedObjectContext_BatchDelete::batchDeleteEntity(*context, "Item", predicate, {});
        state.PauseTiming();
        // Counted while timing is paused, so the check adds nothing to the measured deletion.
        if (ManagedObjectContext_GVAdditions::countEntity(*context, "Item", predicate) != 0)
            state.SkipWithError("rows left");
        context.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(RawFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(ContextFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(RawCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(ContextCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(RawDeleteInHundreds)->Unit(benchmark::kMillisecond);
BENCHMARK(ContextBatchDelete)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
