/*
 * Runs GVPersistentCacheManager against real files in a temporary folder. One group of tests
 * follows the counting of requests: a path asked for twice must be given back twice before its
 * cache closes. The other builds files of chosen size and age, runs a clean-up and checks which
 * survive; the sizes lie around a limit of 200 MiB, so that one byte or one wrongly counted file
 * changes the outcome.
 */
#include "framework/Cache/GVPersistentCacheManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/FileManager.h"
#include "tests/support/TemporaryContainer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

constexpr uint64_t MiB = 1024 * 1024;

class PersistentCacheManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A manager of the test's own instead of the shared one, so that request counts and
        // exclusion paths do not carry over into the next test.
        manager = std::make_shared<GVPersistentCacheManager>();
        folder = container.root() + "/Caches";
        ASSERT_TRUE(pf::FileManager::defaultManager().createDirectory(folder, true));
    }

    // A sparse file of that size whose modification time is age seconds in the past.
    pf::String makeFile(const std::string& relative, uint64_t size, int age)
    {
        std::string path = folder.utf8() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path).close();
        // The length must be set before utimes below, since resizing a file also updates its
        // modification time.
        std::filesystem::resize_file(path, size);
        struct timeval times[2];
        gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= age;
        times[1] = times[0];
        utimes(path.c_str(), times);
        return pf::String(path);
    }
    static bool exists(const pf::String& path) { return pf::FileManager::defaultManager().fileExists(path); }

    // Declared first and so destroyed last, after the manager is gone.
    testsupport::TemporaryContainer container;
    std::shared_ptr<GVPersistentCacheManager> manager;
    pf::String folder;
};

TEST_F(PersistentCacheManagerTest, RequestsForOnePathShareOneCacheUntilTheLastIsGivenBack)
{
    pf::String path = folder + "/user@example.com";
    auto first = manager->cacheForPath(path, 0);
    auto second = manager->cacheForPath(path, 1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->maxSize(), 0u) << "an open cache keeps the maximum it was opened with";
    first->insertData(pf::Data::fromBytes("shared"), "k", "text/plain");
    // A weak pointer tells whether the manager still holds the cache without keeping it alive; the
    // two strong ones are dropped for the same reason.
    std::weak_ptr<GVPersistentCache> opened = first;
    first.reset();
    second.reset();

    manager->purgeFromCache(path);
    EXPECT_TRUE(manager->hasOpenCacheForPath(path));
    EXPECT_FALSE(opened.expired());
    manager->purgeFromCache(path);
    EXPECT_FALSE(manager->hasOpenCacheForPath(path));
    EXPECT_TRUE(opened.expired()) << "the last purge did not close the cache";

    // A new cache on the same file: the bytes come from disk, not from the object that was closed.
    auto third = manager->cacheForPath(path, 0);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->dataForKey("k"), pf::Data::fromBytes("shared"));
    manager->purgeFromCache(path);
}

TEST_F(PersistentCacheManagerTest, ARequestThatMakesNoCacheStillCounts)
{
    EXPECT_FALSE(manager->cacheForPath("", 0));
    EXPECT_EQ(manager->requestCountForPath(""), 1u);
    manager->purgeFromCache("");
    EXPECT_EQ(manager->requestCountForPath(""), 0u);
    // Giving back a path that was not requested leaves its count at 0 instead of wrapping below
    // it.
    manager->purgeFromCache("never requested");
    EXPECT_EQ(manager->requestCountForPath("never requested"), 0u);
}

TEST_F(PersistentCacheManagerTest, AFolderOfExactlyTheLimitIsLeftAlone)
{
    pf::String a = makeFile("a.cache", 100 * MiB, 300);
    pf::String b = makeFile("b.cache", 100 * MiB, 200);
    // 100 + 100 is exactly 200 MiB, and a removal needs more than that.
    manager->cleanUpCacheFilesInPath(folder, "cache");
    EXPECT_TRUE(exists(a));
    EXPECT_TRUE(exists(b));
}

TEST_F(PersistentCacheManagerTest, OneByteOverRemovesTheOldestUntilBelowTheLimit)
{
    pf::String oldest = makeFile("a.cache", 100 * MiB, 300);
    // The file in the subfolder has to be counted: without its 50 MiB the total would be 150 MiB
    // and a byte, and nothing would go. With it the total is 200 MiB and a byte, and dropping the
    // oldest leaves 100 MiB and a byte.
    pf::String middle = makeFile("deeper/b.cache", 50 * MiB, 200);
    pf::String newest = makeFile("c.cache", 50 * MiB + 1, 100);
    manager->cleanUpCacheFilesInPath(folder, "cache");
    EXPECT_FALSE(exists(oldest));
    EXPECT_TRUE(exists(middle));
    EXPECT_TRUE(exists(newest));
}

// A database's write-ahead log and its index are part of it: 100 + 60 + 1 MiB and 50 MiB are over the limit, and the
// oldest database goes with its two companions.
TEST_F(PersistentCacheManagerTest, ADatabasesLogAndIndexCountWithItAndGoWithIt)
{
    pf::String oldest = makeFile("a.cache", 100 * MiB, 300);
    // The log is younger than b.cache and still goes before it: it follows its database, whatever
    // its own age.
    pf::String log = makeFile("a.cache-wal", 60 * MiB, 100);
    pf::String index = makeFile("a.cache-shm", 1 * MiB, 100);
    pf::String newer = makeFile("b.cache", 50 * MiB, 200);
    pf::String newerLog = makeFile("b.cache-wal", 1 * MiB, 50);
    manager->cleanUpCacheFilesInPath(folder, "cache");
    EXPECT_FALSE(exists(oldest));
    EXPECT_FALSE(exists(log));
    EXPECT_FALSE(exists(index));
    EXPECT_TRUE(exists(newer));
    EXPECT_TRUE(exists(newerLog));
}

TEST_F(PersistentCacheManagerTest, OpenExcludedAndOtherFilesAreSpared)
{
    pf::String open = folder + "/open.cache";
    auto cache = manager->cacheForPath(open, 0);
    ASSERT_TRUE(cache);
    // The open file is the oldest; it must stay even though the folder then remains over the limit.
    {
        struct timeval times[2];
        gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= 1000;
        times[1] = times[0];
        utimes(open.utf8().c_str(), times);
    }
    // Neither this file nor the .sqlite one counts towards the limit. Were these 150 MiB counted,
    // the total of 370 would still be 220 after first.cache went, and second.cache would go as
    // well.
    pf::String excluded = makeFile("excluded.cache", 150 * MiB, 900);
    pf::String other = makeFile("other.sqlite", 300 * MiB, 800);
    pf::String first = makeFile("first.cache", 150 * MiB, 700);
    pf::String second = makeFile("second.cache", 60 * MiB, 600);
    pf::String third = makeFile("third.cache", 10 * MiB, 500);
    manager->addCleanupExclusionPath(excluded);
    manager->cleanUpCacheFilesInPath(folder, "cache");
    EXPECT_TRUE(exists(open));
    EXPECT_TRUE(exists(excluded));
    EXPECT_TRUE(exists(other)) << "another extension was touched";
    // Counted: open (small) + 150 + 60 + 10 MiB; removing the oldest unopened one brings it below.
    EXPECT_FALSE(exists(first));
    EXPECT_TRUE(exists(second));
    EXPECT_TRUE(exists(third));
    manager->purgeFromCache(open);
}

TEST_F(PersistentCacheManagerTest, TheCleanUpOfACacheFilesFolderUsesItsExtension)
{
    pf::String big = makeFile("big.db", 201 * MiB, 100);
    pf::String small = makeFile("small.db", 1, 50);
    // any.db is not created: the path just supplies the folder and the extension to clean.
    manager->cleanCachesInPath(folder + "/any.db");
    EXPECT_FALSE(exists(big));
    EXPECT_TRUE(exists(small));
}

TEST_F(PersistentCacheManagerTest, LinksAreNeverFollowedIntoOtherFolders)
{
    pf::String outside = container.root() + "/Outside";
    ASSERT_TRUE(pf::FileManager::defaultManager().createDirectory(outside, true));
    std::string outsideFile = outside.utf8() + "/precious.cache";
    std::ofstream(outsideFile).close();
    std::filesystem::resize_file(outsideFile, 300 * MiB);
    // If the clean-up followed this link, it would find 300 MiB with a matching extension, over
    // the limit by itself, and remove the file.
    std::filesystem::create_directory_symlink(outside.utf8(), folder.utf8() + "/link");
    manager->cleanUpCacheFilesInPath(folder, "cache");
    EXPECT_TRUE(std::filesystem::exists(outsideFile));
}

TEST(PersistentCacheManagerShared, OneInstanceUntilReset)
{
    auto first = GVPersistentCacheManager::sharedInstance();
    EXPECT_EQ(first, GVPersistentCacheManager::sharedInstance());
    pf::testing::resetSharedInstances();
    EXPECT_NE(first, GVPersistentCacheManager::sharedInstance());
}

} // namespace
