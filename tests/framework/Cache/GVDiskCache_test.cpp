/*
 * Runs the two folder-backed caches against real files: the base cache, which turns keys into
 * escaped file names, and the image cache, which stores JPEG files through a worker queue. The
 * fixture gives each test a new temporary folder and clears the recorded log messages, so a
 * message found later belongs to the running test. Adds queue their write, so tests drain the
 * worker before they look at the folder. Where a test needs a key to stay pending, it suspends the
 * queue first, adds, checks, and then resumes.
 */
#include "CacheTestImages.h"
#include "framework/Cache/GVBaseDiskCache.h"
#include "framework/Cache/GVImageDiskCache.h"
#include "platform/dispatch/KeepAliveTransaction.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/log/SystemLog.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using pf::String;

using cachetests::solidBitmap;
using cachetests::solidImage;
using cachetests::systemLogContains;

namespace {

pf::FileManager& files()
{
    return pf::FileManager::defaultManager();
}

class DiskCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. It
        // returns a pointer into that same buffer, which is why the result is copied into m_folder
        // before pattern goes out of scope.
        std::string pattern = (std::filesystem::temp_directory_path() / "disk-cache-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        // The log and the transaction record outlive a single test. Without this reset, a check
        // that a message is absent could trip over one left by an earlier test.
        pf::SystemLog::clearSentMessages();
        pf::KeepAliveTransaction::clearRecord();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    String path(const std::string& relative) const { return String(m_folder + "/" + relative); }
    // A folder that can't be listed comes back as an empty vector, so a missing folder shows up as
    // a failed comparison with the expected names.
    std::vector<String> listing(const std::string& relative) const
    {
        return files().contentsOfDirectory(path(relative)).value_or(std::vector<String>());
    }
    // A JPEG file of a solid colour; answers its URL.
    pf::URL jpegFile(const std::string& name, int64_t width, int64_t height) const
    {
        pf::Data bytes = pf::ImageCodecs::encodeJPEG(*solidBitmap(width, height, 0xC08030), 0.8);
        EXPECT_TRUE(files().writeFile(path(name), bytes));
        return pf::URL::fileURL(path(name));
    }
    static void drain(const std::shared_ptr<GVImageDiskCache>& cache)
    {
        // Twice: a downscale queues its second write from inside the first.
        cache->workQueue()->sync([] {});
        cache->workQueue()->sync([] {});
    }

    std::string m_folder;
};

} // namespace

TEST_F(DiskCacheTest, FileNamesAreEscapedKeysAndUnusableNamesAreRefused)
{
    auto cache = GVBaseDiskCache::create(path("base"));
    EXPECT_TRUE(files().isDirectory(path("base")));
    // The length limit counts the name after escaping. A key of 255 plain characters is accepted
    // and 256 is refused, while 90 slashes are refused because each becomes the three bytes %2F.
    // Of the dot names only "." and ".." are refused, since "..." is an ordinary file name.
    struct Case {
        std::string key;
        std::string name; // empty: no path
    } cases[] = {
        { "plain", "plain" }, { "a b/c:d", "a%20b%2Fc%3Ad" }, { "{1,2}", "%7B1%2C2%7D" }, { "", "" }, { ".", "" },
        { "..", "" }, { "...", "..." }, { std::string(255, 'x'), std::string(255, 'x') }, { std::string(256, 'x'), "" },
        { std::string(90, '/'), "" }, // 270 bytes once escaped
    };
    for (const auto& c : cases) {
        // A refused key must not go through path(): with an empty name that would give the cache
        // folder itself instead of no path.
        String expected = c.name.empty() ? String() : path("base/" + c.name);
        EXPECT_EQ(cache->pathForKey(String(c.key)), expected) << c.key;
    }
    // The table covers the empty key; a null key is a separate case and must also give a null
    // path.
    EXPECT_TRUE(cache->pathForKey(String()).isNull());
}

TEST_F(DiskCacheTest, DotKeysNeverReachTheFolderOrItsParent)
{
    // This file sits in the parent of the cache folder, where a removal of ".." would strike. The
    // entry written below is what a removal of "." would take.
    files().writeFile(path("keep.txt"), pf::Data::fromBytes("x"));
    auto cache = GVBaseDiskCache::create(path("base"));
    files().writeFile(path("base/entry"), pf::Data::fromBytes("y"));
    EXPECT_FALSE(cache->hasItemForKey("."));
    EXPECT_FALSE(cache->hasItemForKey(".."));
    cache->removeItemForKey(".");
    cache->removeItemForKey("..");
    EXPECT_TRUE(files().fileExists(path("base/entry")));
    EXPECT_TRUE(files().fileExists(path("keep.txt")));
}

TEST_F(DiskCacheTest, PresenceRemovalAndEmptiness)
{
    auto cache = GVBaseDiskCache::create(path("base"));
    EXPECT_TRUE(cache->isEmpty());
    EXPECT_FALSE(cache->hasItemForKey(""));
    files().writeFile(cache->pathForKey("k"), pf::Data::fromBytes("1"));
    EXPECT_TRUE(cache->hasItemForKey("k"));
    EXPECT_FALSE(cache->isEmpty());
    // An empty key has no path, so its removal must leave the existing entry alone.
    cache->removeItemForKey("");
    EXPECT_TRUE(cache->hasItemForKey("k"));
    cache->removeItemForKey("k");
    EXPECT_FALSE(cache->hasItemForKey("k"));
    cache->removeItemForKey("k"); // a second time is quiet

    files().writeFile(cache->pathForKey("k"), pf::Data::fromBytes("1"));
    // Clearing removes the entries but leaves an existing, empty folder behind, so later writes
    // still have a place to go.
    cache->clearCache();
    EXPECT_TRUE(files().isDirectory(path("base")));
    EXPECT_TRUE(cache->isEmpty());

    files().removeItem(path("base"));
    EXPECT_TRUE(cache->isEmpty()); // unreadable counts as empty
}

TEST_F(DiskCacheTest, PrefixRemovalComparesEscapedPrefixes)
{
    auto cache = GVBaseDiskCache::create(path("base"));
    for (const char* key : { "a", "ab", "ba", "show:1/cover", "show:1/thumb", "show:2/cover", "{x}-1", "{y}-1" })
        files().writeFile(cache->pathForKey(key), pf::Data::fromBytes("1"));
    // The match is anchored at the start of the name: "a" takes "a" and "ab" but leaves "ba".
    cache->removeItemsWithPrefx("a");
    EXPECT_FALSE(cache->hasItemForKey("a"));
    EXPECT_FALSE(cache->hasItemForKey("ab"));
    EXPECT_TRUE(cache->hasItemForKey("ba"));
    // The prefix is escaped like the keys before comparing. "show:1/" becomes "show%3A1%2F", which
    // starts "show%3A1%2Fcover" but not "show%3A2%2Fcover". Compared unescaped, it would match no
    // stored name.
    cache->removeItemsWithPrefx("show:1/");
    EXPECT_FALSE(cache->hasItemForKey("show:1/cover"));
    EXPECT_FALSE(cache->hasItemForKey("show:1/thumb"));
    EXPECT_TRUE(cache->hasItemForKey("show:2/cover"));
    cache->removeItemsWithPrefx("{x}");
    EXPECT_FALSE(cache->hasItemForKey("{x}-1"));
    EXPECT_TRUE(cache->hasItemForKey("{y}-1"));

    // Every name starts with the empty string, so an empty prefix would amount to clearing the
    // cache. It throws instead, and the check after the block shows that nothing was removed.
    try {
        cache->removeItemsWithPrefx("");
        FAIL() << "an empty prefix must be refused";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.reason(), String("Invalid parameter not satisfying: [prefix length] > 0"));
    }
    EXPECT_TRUE(cache->hasItemForKey("ba"));
}

TEST_F(DiskCacheTest, ImageEntriesAreJPEGFilesWrittenOnTheWorker)
{
    auto cache = GVImageDiskCache::create(path("images"));
    EXPECT_EQ(cache->pathForKey("cover"), path("images/cover.jpg"));
    EXPECT_EQ(cache->workQueue()->label(), "GVImageDiskCache-worker");
    EXPECT_FALSE(cache->addImage(solidImage(40, 30), "cover")); // a plain queued write answers NO
    drain(cache);
    EXPECT_EQ(listing("images"), std::vector<String> { "cover.jpg" });
    auto bytes = files().contentsOfFile(path("images/cover.jpg"));
    EXPECT_EQ(pf::ImageCodecs::sniff(bytes), pf::ImageCodecs::Type::JPEG);
    auto image = cache->imageForKey("cover");
    ASSERT_TRUE(image);
    // The file is read back at scale 1, so the size in points equals the stored 40 by 30 pixels.
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->size().width, 40);
    EXPECT_EQ(image->size().height, 30);
    EXPECT_FALSE(cache->imageForKey("other"));
    EXPECT_FALSE(cache->imageForKey(String()));

    // The first name opened must be the add's own. After the drain no transaction may still be
    // open, which shows that the write closed what it opened.
    auto opened = pf::KeepAliveTransaction::openedNames();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.front(), "add image to disk store");
    EXPECT_TRUE(pf::KeepAliveTransaction::openNames().empty());
}

TEST_F(DiskCacheTest, NothingIsAddedWithoutImageKeyOrUsableName)
{
    auto cache = GVImageDiskCache::create(path("images"));
    EXPECT_FALSE(cache->addImage(nullptr, "k"));
    EXPECT_FALSE(cache->addImage(solidImage(4, 4), ""));
    // 300 characters are over the 255-byte limit even though no letter here needs escaping.
    EXPECT_FALSE(cache->addImage(solidImage(4, 4), String(std::string(300, 'k'))));
    int calls = 0;
    bool result = true;
    // Unlike the image overload, the file overload reports through its completion, so a refusal
    // must still call it, with NO.
    cache->addImage(jpegFile("in.jpg", 8, 8), String(std::string(300, 'k')), false, [&](bool ok) {
        ++calls;
        result = ok;
    });
    cache->addImage(pf::URL(), "k", false, [&](bool ok) {
        ++calls;
        // The "or" keeps an earlier YES visible: if the first completion had answered true, this
        // one could not turn the result back to false.
        result = result || ok;
    });
    drain(cache);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(result);
    EXPECT_TRUE(cache->isEmpty());
}

TEST_F(DiskCacheTest, AnImageAtTheMaximumIsWrittenDirectly)
{
    // The maximum is inclusive: 50 by 50 against a limit of 50 takes the plain write, and no
    // downscaling message is logged.
    auto cache = GVImageDiskCache::create(path("images"), 50);
    EXPECT_FALSE(cache->addImage(solidImage(50, 50), "edge"));
    drain(cache);
    EXPECT_EQ(listing("images"), std::vector<String> { "edge.jpg" });
    EXPECT_FALSE(systemLogContains("downscaling"));
    EXPECT_EQ(cache->imageForKey("edge")->size().width, 50);
}

TEST_F(DiskCacheTest, AnOversizeAddLeavesOneBoundedFile)
{
    auto cache = GVImageDiskCache::create(path("images"), 50);
    // YES tells the caller that a downscale was started, where a plain queued write answers NO.
    // The message names the key as "big-raw", but once the queue has drained only big.jpg may
    // remain.
    EXPECT_TRUE(cache->addImage(solidImage(200, 100), "big"));
    EXPECT_TRUE(systemLogContains("Image for key big-raw is larger than max size so downscaling asynchronously "
                                  "({200.000000,100.000000} > max size of 50.000000)"));
    drain(cache);
    EXPECT_EQ(listing("images"), std::vector<String> { "big.jpg" });
    // Reads the pixel size straight from the stored bytes rather than through the cache. The
    // longer side sets the factor: 50 / 200 = 0.25, so 200 by 100 becomes 50 by 25.
    auto source = pf::ImageSource::create(files().contentsOfFile(path("images/big.jpg")));
    ASSERT_TRUE(source);
    auto properties = source->propertiesAtIndex(0);
    ASSERT_TRUE(properties);
    EXPECT_LE(properties->pixelWidth, 50);
    EXPECT_LE(properties->pixelHeight, 50);
    EXPECT_EQ(properties->pixelWidth, 50);
    EXPECT_EQ(properties->pixelHeight, 25);
}

TEST_F(DiskCacheTest, ACacheWithoutMaximumNeverDownscales)
{
    auto cache = GVImageDiskCache::create(path("images"));
    EXPECT_FALSE(cache->addImage(solidImage(2000, 20), "wide"));
    drain(cache);
    EXPECT_EQ(cache->imageForKey("wide")->bitmap()->width(), 2000);
}

TEST_F(DiskCacheTest, ASecondAddWhileQueuedIsSkippedAndReadsWaitForTheWrite)
{
    auto cache = GVImageDiskCache::create(path("images"));
    // Holding the queue keeps the first write pending for certain, so the second add meets a key
    // that is claimed but not yet on disk.
    cache->workQueue()->suspend();
    EXPECT_FALSE(cache->addImage(solidImage(10, 10), "k"));
    EXPECT_FALSE(cache->addImage(solidImage(12, 12), "k"));
    EXPECT_TRUE(systemLogContains("Skipping adding image for key k, since it already exists"));
    // A read of a pending key answers null straight away. If it waited for the write, it would
    // hang here, because the queue is still suspended.
    EXPECT_FALSE(cache->imageForKey("k")); // being written
    cache->workQueue()->resume();
    drain(cache);
    auto image = cache->imageForKey("k");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 10);
    // The skip message from the pending case is still recorded. It has to go, or the next check
    // would pass without a new message.
    pf::SystemLog::clearSentMessages();
    EXPECT_FALSE(cache->addImage(solidImage(12, 12), "k")); // stored now
    EXPECT_TRUE(systemLogContains("Skipping adding image for key k"));
}

TEST_F(DiskCacheTest, ThreeSharedFileCopiesCompleteInOrderWithOneCopy)
{
    auto cache = GVImageDiskCache::create(path("images"));
    pf::URL source = jpegFile("in.jpg", 30, 20);
    std::vector<std::pair<int, bool>> calls;
    cache->workQueue()->suspend();
    // The index is captured by value because the completions run after the loop has ended. The
    // expected list below then proves that they are called in the order in which they were added.
    for (int i = 1; i <= 3; ++i)
        cache->addImage(source, "shared", false, [&calls, i](bool ok) { calls.emplace_back(i, ok); });
    EXPECT_TRUE(calls.empty());
    cache->workQueue()->resume();
    drain(cache);
    std::vector<std::pair<int, bool>> expected { { 1, true }, { 2, true }, { 3, true } };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(listing("images"), std::vector<String> { "shared.jpg" });
    // Neither downscaled nor squared: the file is the source, byte for byte.
    EXPECT_EQ(files().contentsOfFile(path("images/shared.jpg")), files().contentsOfFile(path("in.jpg")));
}

TEST_F(DiskCacheTest, AFileCopyOfAStoredKeyAnswersYesAtOnce)
{
    auto cache = GVImageDiskCache::create(path("images"));
    cache->addImage(jpegFile("first.jpg", 10, 10), "k", false, nullptr);
    drain(cache);
    // Keeps the first file's bytes, to show at the end that the second add answered YES without
    // replacing them.
    pf::Data before = files().contentsOfFile(path("images/k.jpg"));
    std::vector<bool> calls;
    cache->addImage(jpegFile("second.jpg", 20, 20), "k", false, [&](bool ok) { calls.push_back(ok); });
    EXPECT_EQ(calls, std::vector<bool> { true }); // before returning
    drain(cache);
    EXPECT_EQ(files().contentsOfFile(path("images/k.jpg")), before);
}

TEST_F(DiskCacheTest, FileCopiesDownscaleAndSquare)
{
    // The source is 300 by 200. With a maximum of 100 the factor is 1/3, so the height is 66.7,
    // stored as 67. Squaring gives both sides the longer length: 100 when downscaled, 300 at full
    // size. A maximum of 1000 is above both sides, so those rows keep their resolution.
    struct Case {
        double maximum;
        bool square;
        int64_t width, height;
    } cases[] = {
        { 100, false, 100, 67 }, // downscaled thumbnail
        { 100, true, 100, 100 }, // its square form (at the screen's scale, so the same pixels)
        { 1000, true, 300, 300 }, // squared at full size
        { 1000, false, 300, 200 }, // copied
    };
    pf::URL source = jpegFile("in.jpg", 300, 200);
    int index = 0;
    for (auto c : cases) {
        // Each case gets its own folder, and the completion refers to a local of this loop pass,
        // so the drain must come before the pass ends.
        auto cache = GVImageDiskCache::create(path("images" + std::to_string(index++)), c.maximum);
        bool result = false;
        cache->addImage(source, "k", c.square, [&](bool ok) { result = ok; });
        drain(cache);
        ASSERT_TRUE(result);
        auto stored = cache->imageForKey("k");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->bitmap()->width(), c.width) << c.maximum << c.square;
        EXPECT_EQ(stored->bitmap()->height(), c.height) << c.maximum << c.square;
    }
}

TEST_F(DiskCacheTest, AFileThatIsNoImageCompletesWithNo)
{
    auto cache = GVImageDiskCache::create(path("images"));
    files().writeFile(path("notes.txt"), pf::Data::fromBytes("not an image"));
    std::vector<bool> calls;
    cache->addImage(pf::URL::fileURL(path("notes.txt")), "k", false, [&](bool ok) { calls.push_back(ok); });
    // A missing file fails like an unreadable one: the completion runs with NO and no entry is
    // left behind.
    cache->addImage(pf::URL::fileURL(path("missing.jpg")), "m", false, [&](bool ok) { calls.push_back(ok); });
    drain(cache);
    EXPECT_EQ(calls, (std::vector<bool> { false, false }));
    EXPECT_TRUE(systemLogContains("Could not create image source using fileUrl: " + path("notes.txt").utf8()));
    EXPECT_TRUE(cache->isEmpty());
    // The key is free again.
    cache->addImage(jpegFile("in.jpg", 5, 5), "k", false, [&](bool ok) { calls.push_back(ok); });
    drain(cache);
    EXPECT_EQ(calls.back(), true);
}

TEST_F(DiskCacheTest, AFileCopyJoiningAnImageWriteHearsItsOutcome)
{
    auto cache = GVImageDiskCache::create(path("images"));
    std::vector<bool> calls;
    cache->workQueue()->suspend();
    // This write is pending without any completion attached. The file add below finds the key
    // claimed, so its completion is attached to this write and its own file is not copied.
    EXPECT_FALSE(cache->addImage(solidImage(10, 10), "k"));
    cache->addImage(jpegFile("in.jpg", 20, 20), "k", false, [&](bool ok) { calls.push_back(ok); });
    EXPECT_TRUE(systemLogContains("no handlers for key: k"));
    cache->workQueue()->resume();
    drain(cache);
    EXPECT_EQ(calls, std::vector<bool> { true });
    EXPECT_EQ(cache->imageForKey("k")->size().width, 10); // the image object's write, not the file
}

TEST_F(DiskCacheTest, WaitingCompletionsHearNoWhenTheCacheGoesFirst)
{
    auto cache = GVImageDiskCache::create(path("images"));
    // Holds the queue separately, so that it can still be resumed and drained once the cache is
    // gone.
    auto queue = cache->workQueue();
    std::vector<bool> calls;
    queue->suspend();
    cache->addImage(jpegFile("in.jpg", 20, 20), "k", false, [&](bool ok) { calls.push_back(ok); });
    cache->addImage(jpegFile("in.jpg", 20, 20), "k", false, [&](bool ok) { calls.push_back(ok); });
    // Destroying the cache answers both waiting completions with NO before reset() returns, while
    // the queue is still suspended.
    cache.reset();
    EXPECT_EQ(calls, (std::vector<bool> { false, false }));
    queue->resume();
    queue->sync([] {});
    EXPECT_EQ(calls.size(), 2u); // the copy found no cache and ran nothing
    EXPECT_FALSE(files().fileExists(path("images/k.jpg")));
}
