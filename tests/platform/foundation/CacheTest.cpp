/*
 * Tests a cache of values by key that can be limited to a number of entries and then drops the
 * oldest. A lookup of an absent key gives an empty result, so the tests check for presence before
 * or while reading the value.
 */
#include "platform/foundation/Cache.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(CacheTest, StoresReplacesAndRemoves)
{
    pf::Cache cache;
    EXPECT_FALSE(cache.objectForKey(pf::Value(1.5)));
    cache.setObject(pf::Value("a"), pf::Value(1.5));
    cache.setObject(pf::Value("b"), pf::Value(1.5));
    ASSERT_TRUE(cache.objectForKey(pf::Value(1.5)));
    EXPECT_EQ(cache.objectForKey(pf::Value(1.5))->stringValue(), "b");
    EXPECT_EQ(cache.count(), 1u);
    cache.removeObjectForKey(pf::Value(1.5));
    cache.removeObjectForKey(pf::Value(2.5)); // absent: nothing
    EXPECT_FALSE(cache.objectForKey(pf::Value(1.5)));
}

TEST(CacheTest, OverTheLimitTheOldestGo)
{
    pf::Cache cache(2);
    cache.setObject(pf::Value("one"), pf::Value(1.0));
    cache.setObject(pf::Value("two"), pf::Value(2.0));
    cache.setObject(pf::Value("two again"), pf::Value(2.0)); // a replacement does not count as new
    // A third key exceeds the limit of 2, so the entry for 1.0, the oldest, has to go.
    cache.setObject(pf::Value("three"), pf::Value(3.0));
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_FALSE(cache.objectForKey(pf::Value(1.0)));
    EXPECT_EQ(cache.objectForKey(pf::Value(2.0))->stringValue(), "two again");
    EXPECT_EQ(cache.objectForKey(pf::Value(3.0))->stringValue(), "three");
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_FALSE(cache.objectForKey(pf::Value(3.0)));
}

TEST(CacheTest, ConcurrentUseKeepsEveryAnswerConsistent)
{
    pf::Cache cache(64);
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Keys run over 0 to 99, more than the limit of 64, so entries are dropped while
                // all four threads work on the same keys. With t = 1 and i = 20 the key is 141 %
                // 100 = 41.
                double key = (i * 7 + t) % 100;
                cache.setObject(pf::Value(key * 2), pf::Value(key));
                // The value is twice the key whichever thread stored it, so a hit can be checked
                // without knowing the writer. A miss is not an error, since another thread may
                // have pushed the entry out in between.
                if (auto found = cache.objectForKey(pf::Value(key)); found && found->doubleValue() != key * 2)
                    wrong++;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(cache.count(), 64u);
}

} // namespace
