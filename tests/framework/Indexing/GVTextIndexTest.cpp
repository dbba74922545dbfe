/*
 * Exercises a text index that narrows a query down to the documents that might contain it, by way
 * of per-document Bloom filters gathered in a library filter. Documents go in either at once or on
 * a queue, and closing the index waits for the queued ones, so a test that indexes asynchronously
 * closes before it counts. Other tests cover the shared registry of named indexes, reading
 * archives back and refusing damaged ones. The last compares the library's combined answer with
 * that of each document's own filter while documents are added and replaced.
 */
#include "framework/Indexing/GVTextIndex.h"

#include "platform/foundation/Format.h"
#include "platform/ui/Application.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <thread>

namespace {

// Upper limit for the polling loops; a passing run leaves them as soon as its condition holds.
constexpr auto patience = std::chrono::seconds(10);

GVIdentifierSet ids(std::initializer_list<const char*> names)
{
    GVIdentifierSet set;
    for (auto* name : names)
        set.insert(pf::String(name));
    return set;
}

// Builds an index that can be queried straight away: the last argument of indexTextUnit has the
// text indexed before the call returns, so no closeIndex is needed.
std::shared_ptr<GVTextIndex> indexOf(
    int32_t caseRule, std::initializer_list<std::pair<const char*, const char*>> documents)
{
    auto index = GVTextIndex::create(caseRule);
    for (auto& [identifier, text] : documents)
        index->indexTextUnit(pf::String(text), pf::String(identifier), true);
    return index;
}

// Archive fields written one by one, so that tests can make what a writer never would.
class FakeObject : public pf::Coding {
public:
    // Objects are held as plain pointers, so whatever is passed in has to outlive the archiving
    // call.
    FakeObject(const char* className, std::vector<std::pair<const char*, std::vector<uint8_t>>> records,
        std::vector<std::pair<const char*, const pf::Coding*>> objects = {},
        std::vector<std::pair<pf::String, const pf::Coding*>> dictionary = {})
        : m_className(className)
        , m_records(std::move(records))
        , m_objects(std::move(objects))
        , m_dictionary(std::move(dictionary))
    {
    }
    pf::String archiveClassName() const override { return m_className; }
    void encodeWithCoder(pf::KeyedArchiver& archiver) const override
    {
        for (auto& [key, bytes] : m_records)
            archiver.encodeBytes(bytes.data(), bytes.size(), key);
        for (auto& [key, object] : m_objects)
            archiver.encodeObject(object, key);
        // Only the library carries a dictionary. The key has to keep this spelling, because the
        // good archive below yields its one document through it.
        if (m_className == pf::String("GVLibraryFragmentFilter"))
            archiver.encodeObjectDictionary(m_dictionary, "identifiedDocuements");
    }

private:
    pf::String m_className;
    std::vector<std::pair<const char*, std::vector<uint8_t>>> m_records;
    std::vector<std::pair<const char*, const pf::Coding*>> m_objects;
    std::vector<std::pair<pf::String, const pf::Coding*>> m_dictionary;
};

// Lays the values end to end, eight bytes each with the lowest byte first, which is how the
// specification records are stored.
std::vector<uint8_t> words(std::initializer_list<uint64_t> values)
{
    std::vector<uint8_t> bytes;
    for (auto value : values) {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

uint64_t bits(double value)
{
    return std::bit_cast<uint64_t>(value);
}

} // namespace

TEST(GVTextIndexTest, CaseRules)
{
    struct Case {
        int32_t rule;
        const char* query;
        bool found;
    };
    // Rule 0 compares as written, rule 1 ignores case, and rule 2 also tries the query with a
    // capital first letter, so "wORLD" finds "World". A Bloom filter can admit text it never saw,
    // so the rows expecting no match hold for these particular strings; new ones need trying out.
    const Case cases[] = {
        { 0, "World", true },
        { 0, "WORLD", false },
        { 1, "WORLD", true },
        { 1, "world", true },
        { 2, "world", true }, // the capitalised form
        { 2, "WORLD", true }, // the capitalised form again
        { 2, "wORLD", true },
        { 0, "Planet", false },
    };
    for (auto [rule, query, found] : cases) {
        auto index = indexOf(rule, { { "doc", "Hello World" }, { "other", "Something else entirely" } });
        auto candidates = index->candidateIdentifiersForStringQuery(pf::String(query));
        EXPECT_EQ(candidates.count(pf::String("doc")) == 1, found) << "rule " << rule << " query " << query;
        EXPECT_EQ(candidates.count(pf::String("other")), 0u) << "rule " << rule << " query " << query;
    }
}

TEST(GVTextIndexTest, ShortQueriesAndShortDocuments)
{
    auto index = indexOf(0, { { "long", "a fairly long document" }, { "tiny", "abc" } });
    // Three characters are too few to fill a window, so the query can rule nothing out and both
    // documents come back, though neither contains "zzz".
    EXPECT_EQ(index->candidateIdentifiersForStringQuery("zzz"), ids({ "long", "tiny" }));
    EXPECT_EQ(index->candidateIdentifiersForStringQuery("abc"), ids({ "long", "tiny" }));
    // This query is long enough to be cut into windows, so the three-character document can now be
    // excluded.
    EXPECT_EQ(index->candidateIdentifiersForStringQuery("fairly"), ids({ "long" }));
}

TEST(GVTextIndexTest, LineBreaksBecomeSpacesInDocumentsOnly)
{
    auto index = indexOf(0, { { "doc", "first line\nsecond line" } });
    // The break was stored as a space, so "line second" matches across it. The query keeps its own
    // break, and windows holding one are not in the document's filter.
    EXPECT_EQ(index->candidateIdentifiersForStringQuery("line second"), ids({ "doc" }));
    EXPECT_EQ(index->candidateIdentifiersForStringQuery("line\nsecond"), ids({}));
}

TEST(GVTextIndexTest, ReindexingReplacesAndCountsOnce)
{
    auto index = GVTextIndex::create(0);
    EXPECT_TRUE(index->isEmpty());
    index->indexTextUnit("the first text", "id", true);
    EXPECT_FALSE(index->isEmpty());
    // The same identifier replaces the earlier text: the count stays at 1 and the old words stop
    // matching.
    index->indexTextUnit("another story", "id", true);
    EXPECT_EQ(index->textUnitCount(), 1u);
    EXPECT_TRUE(index->containsTextUnitWithIdentifier("id"));
    EXPECT_EQ(index->candidateIdentifiersForStringQuery("story"), ids({ "id" }));
    EXPECT_EQ(index->candidateIdentifiersForStringQuery("first text"), ids({}));
}

TEST(GVTextIndexTest, AsynchronousIndexingFinishesByClose)
{
    auto index = GVTextIndex::create(1);
    for (int i = 0; i < 200; ++i)
        index->indexTextUnit(pf::format("Document number %d about podcasts", i), pf::String::number(i));
    // The 200 texts were queued without the synchronous flag, so they are sure to be counted only
    // after this wait.
    index->closeIndex();
    EXPECT_EQ(index->textUnitCount(), 200u);
    // Checks only that 17 is among the candidates, since false positives may add others.
    EXPECT_EQ(index->candidateIdentifiersForStringQuery("NUMBER 17 ABOUT").count("17"), 1u);
    // Closing does not end the index's use: a later text is queued as before and needs another
    // close before it is sure to be there.
    index->indexTextUnit("after closing", "late");
    index->closeIndex();
    EXPECT_TRUE(index->containsTextUnitWithIdentifier("late"));
}

TEST(GVTextIndexTest, ClosingWhileAnotherThreadIndexesDoesNotDeadlock)
{
    auto index = GVTextIndex::create(0);
    std::atomic<bool> indexerDone { false };
    std::atomic<bool> closerDone { false };
    std::thread indexer([&] {
        // The 300 texts share 50 identifiers, so replacements also happen while the other thread
        // is closing.
        for (int i = 0; i < 300; ++i)
            index->indexTextUnit(pf::format("text unit %d with some words", i), pf::String::number(i % 50));
        indexerDone = true;
    });
    std::thread closer([&] {
        for (int i = 0; i < 300; ++i)
            index->closeIndex();
        closerDone = true;
    });
    // Both threads are watched through flags against a deadline, because joining a deadlocked
    // thread would never return.
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!(indexerDone && closerDone) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(indexerDone && closerDone) << "indexing and closing deadlocked";
    indexer.join();
    closer.join();
    // The closing thread may finish first and leave later texts queued, so one more close is
    // needed before counting.
    index->closeIndex();
    EXPECT_EQ(index->textUnitCount(), 50u);
}

TEST(GVTextIndexTest, LastReferenceDroppedInsideItsOwnClosureCleansUpWithoutWaiting)
{
    // A weak reference shows when the index is gone without keeping it alive.
    std::weak_ptr<GVTextIndex> weak;
    {
        // The index leaves scope right after its text is queued, so the last reference may be
        // dropped by the pending closure on the index's own queue. A destructor that waited for
        // the queue there would be waiting for itself.
        auto index = GVTextIndex::create(0);
        weak = index;
        index->indexTextUnit("held only by its pending closure", "id");
    }
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!weak.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(weak.expired()) << "the index waited for its own closure";
}

TEST(GVTextIndexTest, RegistryAndMemoryWarning)
{
    auto index = GVTextIndex::create(0);
    GVTextIndex::addTextIndex(index, "books");
    GVTextIndex::addTextIndex(nullptr, "ignored");
    EXPECT_EQ(GVTextIndex::textIndexWithName("books"), index);
    EXPECT_EQ(GVTextIndex::textIndexWithName("ignored"), nullptr);
    // The warning empties the registry, so the name no longer resolves, while the index lives on
    // through the reference held here.
    std::make_shared<pf::Application>()->receiveMemoryWarning();
    EXPECT_EQ(GVTextIndex::textIndexWithName("books"), nullptr);
    EXPECT_TRUE(index->isEmpty()) << "the owner's reference is untouched";
    GVTextIndex::addTextIndex(index, "again");
    // The registry is shared by the whole process, so the name is removed rather than left for
    // later tests.
    GVTextIndex::removeTextIndexWithName("again");
    EXPECT_EQ(GVTextIndex::textIndexWithName("again"), nullptr);
}

TEST(GVTextIndexTest, ArchivedAndReadBackUnderEachCaseRule)
{
    for (int32_t rule : { 0, 1, 2 }) {
        auto index = indexOf(rule,
            { { "a", "The Daily Podcast" }, { "b", "Science Friday weekly" }, { "c", "Hardcore History" },
                { "d", "tiny" } });
        pf::ErrorRef error;
        auto data = index->archivedData(&error);
        ASSERT_FALSE(data.isNull()) << (error ? error->description() : pf::String());
        auto read = GVTextIndex::indexFromArchive(data, &error);
        ASSERT_NE(read, nullptr) << (error ? error->description() : pf::String());
        EXPECT_EQ(read->caseRule(), rule);
        EXPECT_EQ(read->textUnitCount(), 4u);
        // The answers are compared with the original index, not with fixed lists, so false
        // positives have to match too. "xyz" takes the path for queries shorter than a window, and
        // the mixed spellings exercise the case rules.
        for (auto* query : { "daily", "Daily", "DAILY", "Friday", "history", "xyz", "Hardcore History", "tiny" })
            EXPECT_EQ(read->candidateIdentifiersForStringQuery(query), index->candidateIdentifiersForStringQuery(query))
                << "rule " << rule << " query " << query;
    }
}

TEST(GVTextIndexTest, CorruptArchivesAreRefused)
{
    auto goodBloom = words({ 10, bits(1.0), 1 });
    std::vector<uint8_t> filterBytes { 0xFF, 0x00, 0x0F };
    // One filter serves every row; the rows vary only the records of the library and the document
    // around it.
    FakeObject bloom("GVBloomFilter", { { "specification", goodBloom }, { "bytes", filterBytes } });
    // A document record is the 24-byte filter specification followed by the window width, 32 bytes
    // in all. The width is appended to a copy, so goodBloom stays as it is.
    auto documentRecord = [&](uint64_t width) {
        auto record = goodBloom;
        auto tail = words({ width });
        record.insert(record.end(), tail.begin(), tail.end());
        return record;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> librarySpecification;
        std::vector<uint8_t> documentSpecification;
    };
    auto shortDocument = documentRecord(4);
    shortDocument.resize(31);
    // The library record has the load factor first, then the hash count and the window width;
    // cutting it to 23 bytes leaves the width incomplete.
    auto shortLibrary = words({ bits(1.0), 1, 4 });
    shortLibrary.resize(23);
    // Each later row departs from the good one in a single value or one missing byte, so a refusal
    // can be put down to that change. The cast of -2 stores the bits that read back as a negative
    // width.
    const Case cases[] = {
        { "good", words({ bits(1.0), 1, 4 }), documentRecord(4) },
        { "library window width 0", words({ bits(1.0), 1, 0 }), documentRecord(4) },
        { "library eight hashes", words({ bits(1.0), 8, 4 }), documentRecord(4) },
        { "library no hash", words({ bits(1.0), 0, 4 }), documentRecord(4) },
        { "load factor NaN", words({ bits(std::nan("")), 1, 4 }), documentRecord(4) },
        { "load factor infinite", words({ bits(std::numeric_limits<double>::infinity()), 1, 4 }), documentRecord(4) },
        { "load factor 0", words({ bits(0.0), 1, 4 }), documentRecord(4) },
        { "load factor huge", words({ bits(1e12), 1, 4 }), documentRecord(4) },
        { "short library record", shortLibrary, documentRecord(4) },
        { "document window width 0", words({ bits(1.0), 1, 4 }), documentRecord(0) },
        { "document window width negative", words({ bits(1.0), 1, 4 }), documentRecord(uint64_t(-2)) },
        { "short document record", words({ bits(1.0), 1, 4 }), shortDocument },
    };
    for (auto& [what, librarySpecification, documentSpecification] : cases) {
        // Built from the inside out: the filter sits in the document, the document in the library,
        // the library in the index. All are locals of this pass, so they are still alive when the
        // archive is written.
        FakeObject document(
            "GVDocumentFragmentFilter", { { "specification", documentSpecification } }, { { "filter", &bloom } });
        FakeObject library("GVLibraryFragmentFilter", { { "specification", librarySpecification } }, {},
            { { pf::String("doc"), &document } });
        FakeObject index("GVTextIndex", {}, { { "library", &library } });
        auto data = pf::KeyedArchiver::archivedData(index);
        pf::ErrorRef error;
        auto read = GVTextIndex::indexFromArchive(data, &error);
        if (std::string(what) == "good") {
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->textUnitCount(), 1u);
            // The result does not matter here; the call runs a query through filters that came
            // from an archive.
            read->candidateIdentifiersForStringQuery("some query");
            continue;
        }
        EXPECT_EQ(read, nullptr) << what;
        EXPECT_NE(error, nullptr) << what;
    }
}

TEST(GVTextIndexTest, FuzzSeedsAreValidArchives)
{
    // The fuzz targets start from these; a seed the reader refuses would leave the reading paths unexplored.
    auto read = [](const char* name) {
        std::ifstream in(std::string(VOXLET_SOURCE_DIR) + "/fuzz/corpus/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return pf::Data::fromBytes(bytes);
    };
    // Stopping here if the seed is refused keeps the next lines from using a null index.
    auto index = GVTextIndex::indexFromArchive(read("text_index_archive/good"));
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->textUnitCount(), 2u);
    EXPECT_EQ(index->caseRule(), 2);
    pf::KeyedUnarchiver::ClassList classes;
    GVBloomFilter::allowInArchives(classes);
    EXPECT_NE(pf::KeyedUnarchiver::unarchivedObjectOfClass<GVBloomFilter>(classes, read("bloom_filter_archive/good")),
        nullptr);
    EXPECT_EQ(GVTextIndex::indexFromArchive(read("text_index_archive/nan-load")), nullptr);
}

TEST(GVLibraryFragmentFilterTest, QueriesBetweenAdditionsAndReplacementsAgreeWithEachDocumentsFilter)
{
    // The library answers from rows it keeps up to date as documents come and go; each document's own filter is the
    // reference. Some documents cut windows of another width and are tested one by one.
    GVLibraryFilterSpecification specification { 1.0, 2, 4 };
    GVLibraryFragmentFilter library(specification);
    std::map<pf::String, std::shared_ptr<GVDocumentFragmentFilter>> reference;
    const char* words[] = { "alpha", "beta", "gamma", "delta", "podcast", "episode", "news", "weekly" };
    // A fixed seed gives the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 random(7);
    auto text = [&] {
        std::string result;
        for (int w = 0, count = 1 + static_cast<int>(random() % 12); w < count; ++w)
            result += std::string(w ? " " : "") + words[random() % std::size(words)];
        return pf::String(result);
    };
    for (int step = 0; step < 400; ++step) {
        // With 400 steps and at most 150 identifiers, at least 250 additions replace an existing
        // document.
        auto identifier = pf::String::number(static_cast<int>(random() % 150));
        auto document = text();
        auto documentSpecification
            = GVLibraryFragmentFilter::fragmentFilterSpecificationForDocumentLength(document.length(), specification);
        // Every ninth document has windows of 3 instead of 4, so it cannot be answered from the
        // shared rows.
        if (step % 9 == 0)
            documentSpecification.windowWidth = 3;
        auto filter = std::make_shared<GVDocumentFragmentFilter>(document, documentSpecification);
        library.addFilter(filter, identifier);
        // The library and the map hold the same filter object, so a false positive shows on both
        // sides and does not upset the comparison.
        reference[identifier] = filter;
        if (step % 5 == 0) {
            // Queries run at multiples of 5: even steps ask for a single word, odd ones for a text
            // of 1 to 12 words. Asking between additions catches rows left out of date by a
            // replacement, which one query at the end could miss.
            auto query = step % 2 ? text() : pf::String(words[random() % std::size(words)]);
            GVIdentifierSet expected;
            for (auto& [name, documentFilter] : reference) {
                if (documentFilter->mightContainFragment(query))
                    expected.insert(name);
            }
            ASSERT_EQ(library.candidateIdentifiersForQuery(query), expected) << "step " << step << " query " << query;
        }
    }
    EXPECT_EQ(library.documentCount(), reference.size());
}
