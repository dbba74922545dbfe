// Merging 10,000 synced annotation dictionaries into an empty annotation store (merge and save) beside inserting the
// same rows into the same table with raw SQLite in one transaction, in the same run. Read the ratio of the pair.
#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationProvider.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>

namespace {

// Both benchmarks read one shared list of dictionaries and give each iteration its own FreshStore,
// made and removed while the timer is paused. The merge goes through a managed object context and
// its save, while the raw path opens the file that the store's provider has set up and fills the
// table there through its own connection. The store therefore has to exist before the raw
// connection opens, and whatever works on the file is let go before the store removes its folder.
constexpr int annotationCount = 10000;
constexpr const char* assetID = "bench-asset";

// Dictionaries as a peer sends them: highlights with notes, texts, locations and the extension columns in use.
const pf::Array& serverDictionaries()
{
    // Built on the first call and kept for the whole process. Both benchmarks call this before
    // their loops, so building the list is not timed.
    static const pf::Array dictionaries = [] {
        pf::Array built;
        for (int i = 0; i < annotationCount; ++i) {
            // Modification times lie one second apart, from 1700000000 for the first row to
            // 1700009999 for the last, and each creation time is 50 seconds earlier.
            unsigned long long modified = 1700000000ull + static_cast<unsigned long long>(i);
            pf::Dictionary dictionary { { "annotationUuid", pf::Value("UUID-" + std::to_string(i)) },
                { "annotationAssetID", pf::Value(assetID) },
                { "annotationCreatorIdentifier", pf::Value("com.vornel.lectorn") },
                { "annotationDeleted", pf::Value(false) }, { "annotationType", pf::Value(2) },
                { "annotationNote", pf::Value("A note on passage " + std::to_string(i)) },
                { "plLocationRangeStart", pf::Value(i * 10) }, { "annotationCreationDate", pf::Value(modified - 50) },
                { "annotationModificationDate", pf::Value(modified) },
                { "annotationLocation", pf::Value("epubcfi(/6/" + std::to_string(i) + "!/4/2)") },
                { "annotationRepresentativeText", pf::Value("The sentence around the highlighted words, once more.") },
                { "annotationSelectedText", pf::Value("highlighted words") }, { "annotationStyle", pf::Value(i % 6) },
                { "plLocationRangeEnd", pf::Value(i * 10 + 8) }, { "futureProofing2", pf::Value("4") },
                { "futureProofing5", pf::Value("Chapter " + std::to_string(i / 100)) } };
            built.push_back(std::move(dictionary));
        }
        return built;
    }();
    return dictionaries;
}

// A fresh annotation store in a folder of its own.
struct FreshStore {
    // Created by the constructor and removed with everything in it by the destructor, so no
    // iteration sees rows from another.
    std::filesystem::path folder;
    std::shared_ptr<KRAnnotationProvider> provider;

    FreshStore()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "annotations-bench-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters, so it needs the string's own
        // writable buffer.
        folder = mkdtemp(pattern.data());
        provider = std::make_shared<KRAnnotationProvider>(
            pf::URL::fileURL(pf::String((folder / "annotations.sqlite").string())));
        // BM_RawSQLiteInsert relies on this call: it opens the file without the create flag and
        // inserts into a table it does not create itself.
        provider->loadGrafel();
    }
    ~FreshStore()
    {
        // The store's hold on the provider ends before the files under it are deleted.
        provider = nullptr;
        std::filesystem::remove_all(folder);
    }
    std::string path() const { return (folder / "annotations.sqlite").string(); }
};

void BM_MergeDictionariesIntoStore(benchmark::State& state)
{
    const pf::Array& dictionaries = serverDictionaries();
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the store can be torn down at a chosen point inside the paused
        // section, not at the end of the scope with the timer running.
        auto store = std::make_unique<FreshStore>();
        state.ResumeTiming();
        // Making the context is part of the measured time.
        auto context = store->provider->newManagedObjectContext();
        bool newer = false;
        // The block captures locals by reference, which works because the call waits for it to
        // finish; newer is read right afterwards.
        context->performBlockAndWait([&] {
            newer = KRAnnotation::mergeServerAnnotations(dictionaries, assetID, *context);
            if (!store->provider->saveManagedObjectContext(*context))
                std::abort();
        });
        benchmark::DoNotOptimize(newer);
        state.PauseTiming();
        // The context goes before the store, whose destructor deletes the folder.
        context = nullptr;
        store = nullptr;
        state.ResumeTiming();
    }
    // Counts annotations rather than merges, so three iterations report 30,000 items.
    state.SetItemsProcessed(state.iterations() * annotationCount);
}

// Binds the value as UTF-8 with its length in bytes. The local string dies on return, before the
// statement is stepped, so SQLITE_TRANSIENT is needed to make SQLite take its own copy.
void bindText(sqlite3_stmt* statement, int index, const pf::Value& value)
{
    std::string text = value.stringValue().utf8();
    sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The same rows, columns and values with one prepared INSERT in one transaction.
void BM_RawSQLiteInsert(benchmark::State& state)
{
    const pf::Array& dictionaries = serverDictionaries();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<FreshStore>();
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a missing file is an error, so this stops instead of going on
        // with a new, empty database.
        if (sqlite3_open_v2(store->path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        state.ResumeTiming();
        // One transaction around all the rows means one commit, not one for each INSERT.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        // Preparing the statement happens once per iteration and is timed.
        if (sqlite3_prepare_v2(db,
                "INSERT INTO ent_KRAnnotation (a_annotationUuid, a_annotationAssetID, a_annotationCreatorIdentifier, "
                "a_annotationDeleted, a_annotationType, a_annotationNote, a_plLocationRangeStart, "
                "a_annotationCreationDate, a_annotationModificationDate, a_annotationLocation, "
                "a_annotationRepresentativeText, a_annotationSelectedText, a_annotationStyle, a_annotationIsUnderline, "
                "a_plLocationRangeEnd, a_futureProofing2, a_futureProofing5, a_futureProofing6) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                -1, &statement, nullptr)
            != SQLITE_OK)
            std::abort();
        for (const auto& entry : dictionaries) {
            const pf::Dictionary& d = entry.dictionaryValue();
            // The dictionaries count seconds from the Unix epoch and the columns from the
            // reference date. Both times shift by the same interval, so they stay 50 seconds
            // apart.
            double created = d["annotationCreationDate"].doubleValue() - pf::Date::UnixToReferenceInterval;
            double modified = d["annotationModificationDate"].doubleValue() - pf::Date::UnixToReferenceInterval;
            int64_t style = d["annotationStyle"].int64Value();
            bindText(statement, 1, d["annotationUuid"]);
            bindText(statement, 2, d["annotationAssetID"]);
            bindText(statement, 3, d["annotationCreatorIdentifier"]);
            sqlite3_bind_int64(statement, 4, d["annotationDeleted"].int64Value());
            sqlite3_bind_int64(statement, 5, d["annotationType"].int64Value());
            bindText(statement, 6, d["annotationNote"]);
            sqlite3_bind_int64(statement, 7, d["plLocationRangeStart"].int64Value());
            sqlite3_bind_double(statement, 8, created);
            sqlite3_bind_double(statement, 9, modified);
            bindText(statement, 10, d["annotationLocation"]);
            bindText(statement, 11, d["annotationRepresentativeText"]);
            bindText(statement, 12, d["annotationSelectedText"]);
            // Style 6 is stored as style 0 with the underline column set to 1; another style, such
            // as 4, is stored unchanged with underline 0.
            sqlite3_bind_int64(statement, 13, style == 6 ? 0 : style);
            sqlite3_bind_int64(statement, 14, style == 6 ? 1 : 0);
            sqlite3_bind_int64(statement, 15, d["plLocationRangeEnd"].int64Value());
            bindText(statement, 16, d["futureProofing2"]);
            bindText(statement, 17, d["futureProofing5"]);
            // The last column has no entry in the dictionary: it takes the shifted modification
            // time as text, with six decimals.
            std::string userDate = std::to_string(modified);
            sqlite3_bind_text(statement, 18, userDate.c_str(), static_cast<int>(userDate.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) != SQLITE_DONE)
                std::abort();
            // Makes the statement ready to step again. Reset keeps the old bindings, but all 18
            // parameters are bound anew for each row.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        // The commit comes before the timer is paused, so its writing counts as the merge's save
        // does.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        // The connection closes before the store deletes the database file.
        sqlite3_close_v2(db);
        store = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * annotationCount);
}

} // namespace

// Wall-clock time also covers waiting for the disk and work done on other threads, which the CPU
// time of the benchmark's thread would leave out.
BENCHMARK(BM_MergeDictionariesIntoStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSQLiteInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
