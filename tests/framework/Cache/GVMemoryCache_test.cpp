/*
 * Checks how the memory cache counts, ages and evicts its entries, and what its delegate hears
 * about it. The fixture runs on a virtual clock, because an add enforces the limits only when more
 * than a tenth of a second has passed, and a test has to control that gap exactly. Tests either
 * advance the clock to open this gate or call checkLimitsAndEvictObjects, which ignores it.
 * EvictionRecorder keeps the names in the order they were announced, so both the survivors and the
 * order of eviction can be compared. The last test leaves the fixture aside and uses real threads.
 */
#include "framework/Cache/GVMemoryCache.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/log/LogCapture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

struct Thing {
    explicit Thing(std::string name)
        : name(std::move(name))
    {
    }
    std::string name;
};

// Content that can be discarded only when nobody holds it.
class Discardable : public pf::DiscardableContent {
public:
    explicit Discardable(bool inUse)
        : m_inUse(inUse)
    {
    }
    bool beginContentAccess() override { return !m_discarded; }
    void endContentAccess() override { }
    // Counts the request even when it is refused, so a test can see that the cache did ask before
    // it passed the entry over.
    void discardContentIfPossible() override
    {
        ++discardRequests;
        if (!m_inUse)
            m_discarded = true;
    }
    bool isContentDiscarded() const override { return m_discarded; }
    int discardRequests { 0 };

private:
    bool m_inUse;
    bool m_discarded { false };
};

class EvictionRecorder : public GVMemoryCacheDelegate {
public:
    void cacheWillEvictObject(GVMemoryCache&, const GVCachedObject& object) override
    {
        // as gives null for an object stored as another type, and such an object is recorded under
        // a fixed name.
        if (auto thing = object.as<Thing>())
            evicted.push_back(thing->name);
        else
            evicted.push_back("(other)");
    }
    std::vector<std::string> evicted;
};

std::shared_ptr<Thing> thing(const char* name)
{
    return std::make_shared<Thing>(name);
}

// Sorted, so the result says which keys are left but nothing about their age.
std::vector<std::string> keysOf(GVMemoryCache& cache)
{
    std::vector<std::string> keys;
    for (const pf::String& key : cache.allKeys())
        keys.push_back(key.utf8());
    std::sort(keys.begin(), keys.end());
    return keys;
}

class MemoryCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the cache is created, because the time gate counts from the creation until a
        // first eviction has taken place.
        pf::Clock::setVirtual(820000000);
        cache = std::make_shared<GVMemoryCache>();
        recorder = std::make_shared<EvictionRecorder>();
        cache->setDelegate(recorder);
    }
    void TearDown() override { pf::Clock::setReal(); }

    std::shared_ptr<GVMemoryCache> cache;
    std::shared_ptr<EvictionRecorder> recorder;
};

// One least-recently-used case: entries added with their costs (time standing still, so every stamp is equal and
// no add passes the 0.1 s gate), then the reads, then an eviction run; what stays and what the delegate heard.
struct LRUCase {
    const char* what;
    // A limit of zero means no limit, for the cost as well as for the count.
    uint64_t costLimit;
    uint64_t countLimit;
    std::vector<std::pair<const char*, uint64_t>> adds;
    std::vector<const char*> reads;
    std::vector<std::string> kept;
    std::vector<std::string> evicted;
};

std::ostream& operator<<(std::ostream& out, const LRUCase& c)
{
    return out << c.what;
}

TEST_F(MemoryCacheTest, LeastRecentlyUsedEntriesGoFirst)
{
    // In the third case the costs add up to 130; dropping "a" gives 90, which is under 100, so the
    // pass stops there. With both limits set, 70 + 20 + 20 = 110 drops "a" for its cost, and the
    // two that remain are still over a count of 1, so "b" follows.
    const LRUCase cases[] = {
        { "over the cost limit, the older entry goes", 100, 0, { { "first", 60 }, { "second", 50 } }, {}, { "second" },
            { "first" } },
        { "a read makes the older entry the newer one", 100, 0, { { "first", 60 }, { "second", 50 } }, { "first" },
            { "first" }, { "second" } },
        { "the cost pass stops once under the limit", 100, 0, { { "a", 40 }, { "b", 40 }, { "c", 40 }, { "d", 10 } },
            {}, { "b", "c", "d" }, { "a" } },
        { "over the count limit, the oldest go", 0, 2, { { "a", 1 }, { "b", 1 }, { "c", 1 } }, { "a" }, { "a", "c" },
            { "b" } },
        { "both limits: cost first, then count", 100, 1, { { "a", 70 }, { "b", 20 }, { "c", 20 } }, {}, { "c" },
            { "a", "b" } },
        { "reads in a run of equal stamps keep their own entries", 0, 3,
            { { "a", 1 }, { "b", 1 }, { "c", 1 }, { "d", 1 } }, { "c", "a", "b" }, { "a", "b", "c" }, { "d" } },
    };
    for (const LRUCase& c : cases) {
        // A new cache and a new recorder for each case, so no counters, stamps or evictions carry
        // over from the one before.
        cache = std::make_shared<GVMemoryCache>();
        recorder = std::make_shared<EvictionRecorder>();
        cache->setDelegate(recorder);
        cache->setTotalCostLimit(c.costLimit);
        cache->setCountLimit(c.countLimit);
        for (const auto& [key, cost] : c.adds)
            cache->setObject(thing(key), key, cost);
        EXPECT_EQ(cache->count(), c.adds.size()) << c << ": an add evicted within 0.1 s of the cache's creation";
        // A read makes its entry the newest. With equal stamps the order of the reads decides, so
        // the entry that was not read is the first to go.
        for (const char* key : c.reads)
            ASSERT_TRUE(cache->objectForKey<Thing>(key)) << c << ": " << key;
        cache->checkLimitsAndEvictObjects();
        EXPECT_EQ(keysOf(*cache), c.kept) << c;
        EXPECT_EQ(recorder->evicted, c.evicted) << c;
        EXPECT_EQ(cache->count(), c.kept.size()) << c;
        EXPECT_EQ(cache->numberOfCachedItems(), c.kept.size()) << c;
    }
}

TEST_F(MemoryCacheTest, AddsWithinATenthOfASecondOfAnEvictionLeaveTheCacheOver)
{
    cache->setTotalCostLimit(100);
    // More than 0.1 s after the creation, so the gate is open. Adding "a" stays under the limit
    // and leaves it open; adding "b" makes 160, evicts "a" and closes it.
    pf::Clock::advance(0.2);
    cache->setObject(thing("a"), "a", 80);
    cache->setObject(thing("b"), "b", 80);
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string> { "b" }));
    // The check just ran: these two stay over the limit.
    pf::Clock::advance(0.05);
    cache->setObject(thing("c"), "c", 80);
    cache->setObject(thing("d"), "d", 80);
    EXPECT_EQ(cache->totalCost(), 240u);
    // Now 0.05 + 0.06 = 0.11 s have passed since the eviction and the gate is open again. The
    // total of 250 with "e" falls to 170 without "b" and to 90 without "c", where the pass stops.
    pf::Clock::advance(0.06);
    cache->setObject(thing("e"), "e", 10);
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string> { "d", "e" }));
    EXPECT_EQ(cache->totalCost(), 90u);
}

TEST_F(MemoryCacheTest, AWallClockJumpDoesNotOpenTheTimeGate)
{
    cache->setCountLimit(1);
    // The wall clock moves on by an hour while no monotonic time passes (virtual time restarted at a later date).
    pf::Clock::setVirtual(820000000 + 3600);
    cache->setObject(thing("a"), "a", 1);
    cache->setObject(thing("b"), "b", 1);
    EXPECT_EQ(cache->count(), 2u);
    // This moves the monotonic time as well, so the next add finds the gate open and evicts both
    // older entries at once.
    pf::Clock::advance(0.2);
    cache->setObject(thing("c"), "c", 1);
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string> { "c" }));
}

TEST_F(MemoryCacheTest, ExplicitEvictionIgnoresTheTimeGate)
{
    cache->setCountLimit(1);
    cache->setObject(thing("a"), "a", 1);
    cache->setObject(thing("b"), "b", 1);
    EXPECT_EQ(cache->count(), 2u);
    // No time has passed since the cache was created, so the adds above could not evict; the
    // direct call does.
    cache->checkLimitsAndEvictObjects();
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string> { "b" }));
}

TEST_F(MemoryCacheTest, ContentInUseSurvivesEvictionAndTheNextEntryGoes)
{
    cache->setCountLimit(1);
    auto busy = std::make_shared<Discardable>(true);
    auto idle = std::make_shared<Discardable>(false);
    cache->setObject(busy, "busy", 1);
    cache->setObject(idle, "idle", 1);
    cache->setObject(thing("newest"), "newest", 1);
    // The pass starts with three entries and a limit of 1. "busy" is the oldest but refuses to be
    // discarded, so it stays; "idle" goes, and since two are still left, "newest" has to go as
    // well. The delegate hears only of the two that really leave.
    cache->checkLimitsAndEvictObjects();
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string> { "busy" }));
    EXPECT_EQ(busy->discardRequests, 1);
    EXPECT_TRUE(idle->isContentDiscarded());
    EXPECT_EQ(recorder->evicted, (std::vector<std::string> { "(other)", "newest" }));
}

TEST_F(MemoryCacheTest, PrefixRemovalTellsTheDelegateNothing)
{
    // The key "ba" contains the prefix but does not start with it, so it stays, and its cost of 5
    // is what remains of 15.
    for (const char* key : { "a1", "ab", "ba" })
        cache->setObject(thing(key), key, 5);
    cache->removeObjectsForKeyWithPrefix("a");
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string> { "ba" }));
    EXPECT_EQ(cache->totalCost(), 5u);
    EXPECT_TRUE(recorder->evicted.empty());
    EXPECT_THROW(cache->removeObjectsForKeyWithPrefix(""), pf::Exception);
}

TEST_F(MemoryCacheTest, ReplacingAKeyAdjustsTheCountersForTheOldEntryFirst)
{
    cache->setObject(thing("old"), "k", 30);
    // The old cost of 30 is taken off before the new one is added, so the total is 12 and not 42.
    // Replacing an entry is not an eviction, and the delegate is not told.
    cache->setObject(thing("new"), "k", 12);
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_EQ(cache->totalCost(), 12u);
    EXPECT_EQ(cache->costForObjectWithKey("k"), 12);
    EXPECT_EQ(cache->objectForKey<Thing>("k")->name, "new");
    EXPECT_TRUE(recorder->evicted.empty());
}

TEST_F(MemoryCacheTest, LookupsOfAbsentKeysAnswerTheNotFoundMarker)
{
    // The largest int64_t marks a missing entry, because 0 is a cost that a stored entry can
    // really have.
    EXPECT_EQ(cache->costForObjectWithKey("absent"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(cache->costForObjectWithKey(pf::String()), std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(cache->objectForKey<Thing>("absent"));
    EXPECT_THROW(cache->objectForKey<Thing>(""), pf::Exception);
    // A default-constructed String and "" are treated differently on an add: the first throws, the
    // second is ignored. Removing with the first does nothing.
    EXPECT_THROW(cache->setObject(thing("x"), pf::String(), 1), pf::Exception);
    cache->removeObjectForKey(pf::String());
    // An empty key is ignored.
    cache->setObject(thing("x"), "", 1);
    EXPECT_EQ(cache->count(), 0u);
}

TEST_F(MemoryCacheTest, ObjectsAnswerOnlyAsTheTypeTheyWereStoredAs)
{
    cache->setObject(std::make_shared<std::string>("text"), "k", 1);
    // Asking for the wrong type gives null but leaves the entry in place, as the next two lines
    // show.
    EXPECT_FALSE(cache->objectForKey<Thing>("k"));
    ASSERT_TRUE(cache->objectForKey<std::string>("k"));
    EXPECT_EQ(*cache->objectForKey<std::string>("k"), "text");
}

TEST_F(MemoryCacheTest, ZeroCostEntriesNeverCountTowardsACostLimit)
{
    pf::testing::LogCapture log;
    cache->setTotalCostLimit(1);
    // Opens the gate, so the add does look at the limits. The total stays 0, which is not over the
    // limit of 1, however many such entries there are.
    pf::Clock::advance(0.2);
    // The cost is left out and counts as zero, which the cache reports in the log.
    cache->setObject(thing("free"), "free");
    EXPECT_TRUE(log.contains("Adding Cost Zero Cache Item: free"));
    pf::Clock::advance(0.2);
    cache->setObject(thing("also free"), "also");
    EXPECT_EQ(cache->totalCost(), 0u);
    EXPECT_EQ(cache->count(), 2u);
    EXPECT_EQ(cache->costForObjectWithKey("free"), 0);
}

TEST_F(MemoryCacheTest, RemovingEverythingZeroesTheCounters)
{
    cache->setObject(thing("a"), "a", 3);
    cache->setObject(thing("b"), "b", 4);
    cache->removeObjectForKey("a");
    EXPECT_EQ(cache->totalCost(), 4u);
    cache->removeAllObjects();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->totalCost(), 0u);
    EXPECT_TRUE(cache->allKeys().empty());
    // Removing entries by hand, one or all of them, is not announced to the delegate; only
    // evictions are.
    EXPECT_TRUE(recorder->evicted.empty());
    cache->setName("images");
    cache->setEvictsItemsWithDiscardedContent(true);
    EXPECT_EQ(cache->name(), pf::String("images"));
    EXPECT_TRUE(cache->evictsItemsWithDiscardedContent());
    EXPECT_TRUE(cache->description().contains("Item Dictionary Count: 0"));
}

// Calls back into the cache while an eviction is under way. The exception is caught here, so it
// does not leave the callback and the eviction can run to its end.
class ReentrantDelegate : public GVMemoryCacheDelegate {
public:
    void cacheWillEvictObject(GVMemoryCache& cache, const GVCachedObject&) override
    {
        try {
            cache.count();
            cache.numberOfCachedItems();
        } catch (const std::logic_error&) {
            refused = true;
        }
    }
    bool refused { false };
};

TEST_F(MemoryCacheTest, ADelegateCallingBackIsRefusedInsteadOfDeadlocking)
{
    auto reentrant = std::make_shared<ReentrantDelegate>();
    cache->setDelegate(reentrant);
    cache->setCountLimit(1);
    cache->setObject(thing("a"), "a", 1);
    cache->setObject(thing("b"), "b", 1);
    cache->checkLimitsAndEvictObjects();
    EXPECT_TRUE(reentrant->refused);
    // The refusal costs nothing: the entry that was being evicted is gone all the same.
    EXPECT_EQ(cache->count(), 1u);
}

TEST(MemoryCacheThreads, ConcurrentUseKeepsTheCountersInStep)
{
    auto cache = std::make_shared<GVMemoryCache>();
    cache->setCountLimit(50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([cache, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread has 80 keys of its own, such as 1000 to 1079 for thread 1. The
                // threads compete for the cache but not for single entries, and each key is set
                // several times, so replacements are exercised too.
                pf::String key = pf::String::number(t * 1000 + i % 80);
                cache->setObject(std::make_shared<Thing>("x"), key, 2);
                cache->objectForKey<Thing>(key);
                if (i % 7 == 0)
                    cache->removeObjectForKey(key);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Run once more after the joins, because the time gate may have let the last adds leave the
    // cache over its limit.
    cache->checkLimitsAndEvictObjects();
    EXPECT_EQ(cache->count(), cache->numberOfCachedItems());
    // Each entry costs 2, so the total has to be exactly twice the count; an update lost between
    // threads would break this.
    EXPECT_EQ(cache->totalCost(), 2 * cache->count());
    EXPECT_LE(cache->count(), 50u);
}

} // namespace
