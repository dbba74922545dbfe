/*
 * Drives the ubiquity cache, the URL helpers for cloud state and coordinated access, and the sync
 * switches. Tests that need a cloud file write a real one under a temporary root and register
 * cloud values for its path. They then judge the result by the returned URL, the listing of the
 * cache folder and the log of coordinator requests. The cloud container, the file coordinator and
 * the device are shared by the whole process, so the fixture resets them on both sides of a test.
 */
#include "framework/Cache/GVUbiquitousFileCache.h"
#include "framework/CloudSync/GVSyncUserDefaults.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/URL+GVCoordinated.h"
#include "framework/Utilities/URL+GVUbiquity.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/device/Device.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileCoordinator.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using pf::FileManager;

class UbiquityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::CloudContainer::shared().reset();
        pf::FileCoordinator::reset();
        // Release 10.1 puts tests on the coordinated path by default; the test of older behaviour
        // switches to 4.3 itself.
        useVersion("10.1");
        cloud = container.root() + "/Cloud";
        ASSERT_TRUE(FileManager::defaultManager().createDirectory(cloud, true));
    }
    void TearDown() override
    {
        pf::CloudContainer::shared().reset();
        pf::FileCoordinator::reset();
        // The device goes back first and the platform caches are dropped after it, so later
        // release checks start from the restored version.
        pf::Device::current().reset();
        GVResetPlatformCaches();
    }
    // The reset must follow the version change, or a release check answered earlier could still
    // stand for the old version.
    static void useVersion(const char* version)
    {
        pf::Device::current().setSystemVersion(version);
        GVResetPlatformCaches();
    }
    // A file the cloud container counts as its own.
    pf::URL cloudFile(const char* name, const char* text, pf::UbiquitousItemValues values = {})
    {
        pf::String path = cloud + "/" + name;
        // EXPECT is used because ASSERT returns without a value and so cannot appear in a function
        // that returns a URL.
        EXPECT_TRUE(FileManager::defaultManager().writeFile(path, pf::Data(text, strlen(text))));
        // The flag is forced here, so callers pass only the download, upload or conflict values
        // they care about.
        values.isUbiquitous = true;
        pf::CloudContainer::shared().setValuesForItem(path, values);
        return pf::URL::fileURL(path);
    }
    static std::string read(const pf::String& path)
    {
        auto data = FileManager::defaultManager().contentsOfFile(path);
        return data.isNull() ? std::string("<none>") : std::string(data.view());
    }
    // Counts every logged coordinator request, writes included, since the last reset.
    static size_t reads() { return pf::FileCoordinator::requests().size(); }
    // A folder that cannot be listed gives an empty list, the same as a folder with nothing in it.
    std::vector<pf::String> entries(const pf::String& folder)
    {
        return FileManager::defaultManager().contentsOfDirectory(folder).value_or(std::vector<pf::String>());
    }

    testsupport::TemporaryContainer container;
    pf::String cloud;
};

TEST_F(UbiquityTest, CacheFoldersLiveInTheCachesFolder)
{
    auto cache = GVUbiquitousFileCache::init();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->cachePath(), pf::StandardFolders::caches() + "/UbiquityCache");
    EXPECT_TRUE(FileManager::defaultManager().isDirectory(cache->cachePath()));
    auto named = GVUbiquitousFileCache::initWithCacheName("Covers");
    EXPECT_EQ(named->cachePath(), pf::StandardFolders::caches() + "/UbiquityCache/Covers");
    EXPECT_TRUE(FileManager::defaultManager().isDirectory(named->cachePath()));
    // An empty name falls back to the shared folder itself, not to a subfolder of it.
    EXPECT_EQ(GVUbiquitousFileCache::initWithCacheName("")->cachePath(), cache->cachePath());
}

TEST_F(UbiquityTest, AFileOutsideTheCloudComesBackUnchangedAndNothingIsCopied)
{
    auto cache = GVUbiquitousFileCache::init();
    pf::String local = container.root() + "/local.pdf";
    ASSERT_TRUE(FileManager::defaultManager().writeFile(local, pf::Data("x", 1)));
    EXPECT_EQ(cache->cacheUbiquitousURL(pf::URL::fileURL(local), "ABC"), pf::URL::fileURL(local));
    EXPECT_TRUE(entries(cache->cachePath()).empty());
    EXPECT_EQ(reads(), 0u);
    // The empty UUID is refused even for a local file that would otherwise come straight back, so
    // the identifier matters before the pass-through does.
    EXPECT_TRUE(cache->cacheUbiquitousURL(pf::URL::fileURL(local), "").isNull());
}

TEST_F(UbiquityTest, ACloudFileIsCopiedOnceThroughACoordinatedRead)
{
    auto cache = GVUbiquitousFileCache::init();
    auto source = cloudFile("book.epub", "contents");
    pf::ErrorRef error;
    auto copy = cache->cacheUbiquitousURL(source, "ABC", &error);
    ASSERT_FALSE(copy.isNull()) << (error ? error->description() : pf::String());
    // The copy is named from the UUID plus the extension of the source: "ABC" and "book.epub" give
    // "ABC.epub".
    EXPECT_EQ(copy.path(), cache->cachePath() + "/ABC.epub");
    EXPECT_EQ(read(copy.path()), "contents");
    auto requests = pf::FileCoordinator::requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].isWrite);
    EXPECT_EQ(requests[0].options, uint64_t(pf::FileCoordinatorReadingWithoutChanges));
    // Neither downloaded nor downloading: a download was asked for.
    EXPECT_EQ(pf::CloudContainer::shared().downloadRequests(), std::vector<pf::String> { source.path() });
    // Comparing the whole listing also shows that no temporary file stays beside the finished
    // copy.
    EXPECT_EQ(entries(cache->cachePath()), std::vector<pf::String> { "ABC.epub" });

    // The second call answers the copy without reading the source again.
    ASSERT_TRUE(FileManager::defaultManager().writeFile(source.path(), pf::Data("changed", 7)));
    // The source now holds "changed", so a fresh copy would be told apart from the cached
    // "contents". A hit depends on the cached file being there, not on the source being unaltered.
    EXPECT_EQ(cache->cacheUbiquitousURL(source, "ABC"), copy);
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(read(copy.path()), "contents");
}

TEST_F(UbiquityTest, ADownloadedOrDownloadingFileIsNotAskedForAgain)
{
    auto cache = GVUbiquitousFileCache::init();
    pf::UbiquitousItemValues downloaded;
    downloaded.isDownloaded = true;
    pf::UbiquitousItemValues downloading;
    downloading.isDownloading = true;
    // Either flag alone is enough to suppress the download request. The returned copies are
    // ignored because only the request list matters here.
    cache->cacheUbiquitousURL(cloudFile("a.txt", "a", downloaded), "A");
    cache->cacheUbiquitousURL(cloudFile("b.txt", "b", downloading), "B");
    EXPECT_TRUE(pf::CloudContainer::shared().downloadRequests().empty());
}

TEST_F(UbiquityTest, FailedReadsAnswerNothingWithTheError)
{
    auto cache = GVUbiquitousFileCache::init();
    auto refused = cloudFile("refused.txt", "r");
    // The refusal comes from the coordinator, before any copying; code 7 must reach the caller
    // unaltered.
    pf::FileCoordinator::setErrorForPath(refused.path(), pf::Error::make("FileCoordinationErrorDomain", 7));
    pf::ErrorRef error;
    EXPECT_TRUE(cache->cacheUbiquitousURL(refused, "R", &error).isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 7);

    // The source is gone: the copy's own error comes back.
    auto missing = cloudFile("missing.txt", "m");
    // The file is removed after it was registered, so the cloud still claims the path and
    // coordination goes ahead. The failure then arises in the copy, which is why the file
    // manager's error domain is expected.
    ASSERT_TRUE(FileManager::defaultManager().removeItem(missing.path()));
    // Cleared so that the error of the first failure cannot satisfy the second check.
    error = nullptr;
    EXPECT_TRUE(cache->cacheUbiquitousURL(missing, "M", &error).isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), FileManager::errorDomain());
    EXPECT_TRUE(entries(cache->cachePath()).empty());
}

TEST_F(UbiquityTest, IdentifiersThatWouldLeaveTheCacheFolderAreRefused)
{
    // A nested cache gives "../Outside" a real place to land, the parent UbiquityCache folder,
    // where the test looks for Outside.txt afterwards.
    auto cache = GVUbiquitousFileCache::initWithCacheName("Inner");
    auto source = cloudFile("doc.txt", "secret");
    // The explicit length of 3 keeps the embedded NUL; built as a terminated string, the name
    // would end after "a" and be acceptable.
    const char16_t nulName[] = { u'a', 0, u'b' };
    // The list covers the folder itself, its parent, separators, an absolute path and a NUL.
    // "x..y" is refused too, although it has no separator and could not climb out.
    for (const pf::String& uuid : { pf::String("."), pf::String(".."), pf::String("../Outside"), pf::String("a/b"),
             pf::String("/tmp/abs"), pf::String("x..y"), pf::String(nulName, 3) }) {
        pf::ErrorRef error;
        EXPECT_TRUE(cache->cacheUbiquitousURL(source, uuid, &error).isNull()) << uuid.utf8();
        EXPECT_TRUE(error) << uuid.utf8();
    }
    // Refusal happens before the coordinator is involved, so no request is logged for a bad
    // identifier.
    EXPECT_EQ(reads(), 0u);
    EXPECT_FALSE(
        FileManager::defaultManager().fileExists(pf::StandardFolders::caches() + "/UbiquityCache/Outside.txt"));
    EXPECT_TRUE(entries(cache->cachePath()).empty());
}

TEST_F(UbiquityTest, AnInterruptedCopyIsNeverServed)
{
    auto cache = GVUbiquitousFileCache::init();
    // A package whose second member cannot be copied: the copy stops half way.
    pf::String package = cloud + "/Book.epub";
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(package, true));
    ASSERT_TRUE(FileManager::defaultManager().writeFile(package + "/a-chapter.txt", pf::Data("text", 4)));
    // A named pipe is neither a regular file nor a folder, which makes the package copy fail after
    // it has begun.
    ASSERT_EQ(::mkfifo((package + "/b-pipe").utf8().c_str(), 0600), 0);
    pf::UbiquitousItemValues values;
    values.isUbiquitous = true;
    // Registered by hand because the cloudFile helper writes a plain file, while this item is a
    // directory.
    pf::CloudContainer::shared().setValuesForItem(package, values);
    auto source = pf::URL::fileURL(package, true);

    pf::ErrorRef error;
    EXPECT_TRUE(cache->cacheUbiquitousURL(source, "PKG", &error).isNull());
    EXPECT_TRUE(error);
    EXPECT_FALSE(FileManager::defaultManager().fileExists(cache->cachePath() + "/PKG.epub"));
    // A second call must fail again; had a half-written PKG.epub been left under the final name,
    // it would count as a cache hit.
    EXPECT_TRUE(cache->cacheUbiquitousURL(source, "PKG").isNull());
    EXPECT_TRUE(entries(cache->cachePath()).empty());
}

TEST_F(UbiquityTest, EmptyCacheKeepsProtectedCopiesAndRemovesTheRestByWayOfAlt)
{
    auto cache = GVUbiquitousFileCache::init();
    auto& files = FileManager::defaultManager();
    // One file for each fate: KEEP is the exception passed in, OLD is protected beforehand, GONE
    // has neither, and the last two are leftovers. UUIDs match the name without its extension, so
    // "KEEP" covers KEEP.pdf.
    for (const char* name : { "KEEP.pdf", "OLD.pdf", "GONE.txt", "KEEP.pdf.alt", ".KEEP.pdf.1234.partial" })
        ASSERT_TRUE(files.writeFile(cache->cachePath() + "/" + name, pf::Data("x", 1)));
    cache->protectCacheForUUID("OLD");
    EXPECT_TRUE(cache->isProtectedUUID("OLD"));
    EXPECT_FALSE(cache->isProtectedUUID(""));
    cache->emptyCacheExceptForUUID("KEEP");
    // A leftover ".alt" is removed even for a protected UUID; so is an unfinished copy.
    EXPECT_EQ(entries(cache->cachePath()), (std::vector<pf::String> { "KEEP.pdf", "OLD.pdf" }));

    // An empty UUID clears the protection and then the whole cache.
    cache->emptyCacheExceptForUUID("");
    EXPECT_FALSE(cache->isProtectedUUID("KEEP"));
    // OLD.pdf goes as well, which shows that the earlier protection no longer holds.
    EXPECT_TRUE(entries(cache->cachePath()).empty());
}

TEST_F(UbiquityTest, UbiquityValuesComeFromTheCloudService)
{
    pf::UbiquitousItemValues values;
    // Only two values are set, so a helper that read the wrong one would give the wrong answer
    // below.
    values.hasUnresolvedConflicts = true;
    values.isUploading = true;
    auto url = cloudFile("v.txt", "v", values);
    EXPECT_TRUE(URL_GVUbiquity::isUbiquitous(url));
    EXPECT_TRUE(URL_GVUbiquity::hasUnresolvedConflicts(url));
    EXPECT_FALSE(URL_GVUbiquity::isDownloaded(url));
    EXPECT_FALSE(URL_GVUbiquity::isDownloading(url));
    EXPECT_FALSE(URL_GVUbiquity::isUploaded(url));
    EXPECT_TRUE(URL_GVUbiquity::isUploading(url));
    EXPECT_FALSE(URL_GVUbiquity::isUbiquitous(pf::URL::fileURL(container.root() + "/unknown")));
}

TEST_F(UbiquityTest, CoordinationGivesTheAccessorTheURLAndCallsItDirectlyBeforeRelease5)
{
    pf::URL url = pf::URL::fileURL(cloud + "/c.txt");
    pf::URL seen;
    EXPECT_TRUE(URL_GVCoordinated::coordinateWritingItemAtURL(
        url, pf::FileCoordinatorWritingForReplacing, nullptr, [&](const pf::URL& given) { seen = given; }));
    // The accessor has run by the time the call returns, so its captured locals can be read at
    // once.
    EXPECT_EQ(seen, url);
    ASSERT_EQ(pf::FileCoordinator::requests().size(), 1u);
    EXPECT_TRUE(pf::FileCoordinator::requests()[0].isWrite);

    pf::FileCoordinator::setErrorForPath(url.path(), pf::Error::make("FileCoordinationErrorDomain", 3));
    bool called = false;
    pf::ErrorRef error;
    // When coordination fails the accessor is not run at all, and the caller learns of it from the
    // false result and the error.
    EXPECT_FALSE(URL_GVCoordinated::coordinateReadingItemAtURL(url, 0, &error, [&](const pf::URL&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(error);

    useVersion("4.3");
    // Clears the log, as the write made above would otherwise still be counted by the final check.
    pf::FileCoordinator::reset();
    // The flag is still false from the refused read, so finding it true proves that this call ran
    // the accessor.
    EXPECT_TRUE(URL_GVCoordinated::coordinateReadingItemAtURL(url, 0, nullptr, [&](const pf::URL&) { called = true; }));
    EXPECT_TRUE(called);
    EXPECT_EQ(reads(), 0u);
}

TEST_F(UbiquityTest, SyncSwitchesAreOnUntilSetAndAnnounceEachWrite)
{
    // Read before any write, because the default of true applies only while nothing is stored.
    EXPECT_TRUE(GVSyncUserDefaults::isAnnotationSyncEnabled());
    EXPECT_TRUE(GVSyncUserDefaults::isCollectionSyncEnabled());
    std::vector<std::pair<std::string, bool>> notices;
    auto token = GVSyncUserDefaults::addChangeObserver(
        [&](const pf::String& key, bool prior) { notices.emplace_back(key.utf8(), prior); });
    GVSyncUserDefaults::setAnnotationSyncEnabled(false);
    GVSyncUserDefaults::setCollectionSyncEnabled(false);
    // The observer captures a local vector by reference, so it is removed before that vector goes
    // out of scope.
    GVSyncUserDefaults::removeChangeObserver(token);
    EXPECT_FALSE(GVSyncUserDefaults::isAnnotationSyncEnabled());
    EXPECT_FALSE(GVSyncUserDefaults::isCollectionSyncEnabled());
    EXPECT_FALSE(pf::UserDefaults::standard()->boolForKey("ZBAltoskEnabled"));
    // Each write announces twice, first with the prior flag true and then with it false. Two
    // writes therefore give four notices, in the order of the calls.
    const std::vector<std::pair<std::string, bool>> expected { { "isAnnotationSyncEnabled", true },
        { "isAnnotationSyncEnabled", false }, { "isCollectionSyncEnabled", true },
        { "isCollectionSyncEnabled", false } };
    EXPECT_EQ(notices, expected);
}

} // namespace
