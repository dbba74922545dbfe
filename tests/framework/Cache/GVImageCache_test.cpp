/*
 * Tests an image cache with two tiers, a memory cache in front of a persistent file, from plain
 * round trips to downloads over a loopback server. Memory is updated at once, while file writes go
 * through the cache's background queue. A test that wants to see the file alone therefore drains
 * that queue first and then flushes memory; the other way round, a missing image could just be a
 * write still waiting. Completions passed without a queue arrive on the main thread, so the tests
 * pump it until they have come.
 */
#include "CacheTestImages.h"
#include "framework/Cache/GVImageCache.h"
#include "framework/Cache/GVPersistentCacheManager.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/Application.h"
#include "tests/support/LoopbackHttpServer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using pf::Size;
using pf::String;

using cachetests::solidBitmap;
using cachetests::solidImage;
using cachetests::systemLogContains;

namespace {

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "image-cache-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        pf::SystemLog::clearSentMessages();
        // Resized copies are drawn at the screen's scale and keep their source's: keep the two equal.
        m_savedScreen = pf::Device::current().mainScreen();
        pf::ScreenFacts facts = m_savedScreen;
        facts.scale = 1;
        facts.hasScale = true;
        pf::Device::current().setMainScreen(facts);
    }
    void TearDown() override
    {
        pf::Device::current().setMainScreen(m_savedScreen);
        for (auto& cache : m_caches) // no write may still be running when the folder goes
            drain(cache);
        m_caches.clear();
        std::error_code ignored;
        // The overload with an error code keeps a failed deletion from throwing out of TearDown.
        std::filesystem::remove_all(m_folder, ignored);
    }

    // The cache is also kept in m_caches, so TearDown can drain it even after the test's own
    // pointer is gone. For the same reason a cache made here does not die when the test resets its
    // pointer.
    std::shared_ptr<GVImageCache> makeCache(int64_t memorySize = 10'000'000)
    {
        auto cache = GVImageCache::create("covers", String(m_folder), memorySize);
        m_caches.push_back(cache);
        return cache;
    }
    static void drain(const std::shared_ptr<GVImageCache>& cache)
    {
        // Resizes for completions run on a global queue and persist from there;
        // then the writes themselves.
        cache->backgroundQueue()->sync([] {});
        cache->backgroundQueue()->sync([] {});
    }

    std::string m_folder;
    pf::ScreenFacts m_savedScreen;
    std::vector<std::shared_ptr<GVImageCache>> m_caches;
};

} // namespace

TEST_F(ImageCacheTest, TheFileIsHeldOpenForTheCachesLife)
{
    // Created directly instead of through makeCache(), whose extra reference would keep the cache,
    // and with it the open file, alive past the reset() below.
    auto cache = GVImageCache::create("covers", String(m_folder), 1000);
    String path(m_folder + "/user@example.com");
    EXPECT_EQ(cache->persistentCachePath(), path);
    EXPECT_TRUE(GVPersistentCacheManager::sharedInstance()->hasOpenCacheForPath(path));
    EXPECT_EQ(cache->defaultType(), String(kPNGType));
    cache->setDefaultType(kJPGType);
    EXPECT_EQ(cache->defaultType(), String("image/jpeg"));
    cache.reset();
    EXPECT_FALSE(GVPersistentCacheManager::sharedInstance()->hasOpenCacheForPath(path));
}

TEST_F(ImageCacheTest, ATwoTierRoundTripWithTheStoredScale)
{
    auto cache = makeCache();
    auto image = solidImage(40, 20, 2);
    cache->setImage(nullptr, "k");
    EXPECT_EQ(cache->memoryCache()->count(), 0u);
    // The last argument keeps the image out of the file. Draining before the check gives a
    // mistaken write the time to show itself.
    cache->setImage(solidImage(8, 8), "memory-only", kPNGType, false);
    drain(cache);
    EXPECT_TRUE(cache->isEmpty()); // only the memory tier has an image
    cache->setImage(image, "k");
    EXPECT_EQ(cache->imageForKey("k"), image);
    // A cost of 3200: 40 pixels by 4 bytes by 20 rows. The same image read from the file is
    // charged by its size in points, 20 * 10 * 4 = 800, because its scale is 2.
    EXPECT_EQ(cache->memoryCache()->costForObjectWithKey("k"),
        40 * 4 * 20); // the bitmap's bytes
    drain(cache);
    EXPECT_FALSE(cache->isEmpty());

    cache->flushMemoryCache();
    EXPECT_FALSE(cache->isEmpty()); // the memory tier is not asked
    auto fromDisk = cache->imageForKey("k");
    ASSERT_TRUE(fromDisk);
    // A different object proves that the image was decoded from the file. The scale must have been
    // stored with it, since 40 by 20 pixels only read as 20 by 10 points at scale 2.
    EXPECT_NE(fromDisk, image);
    EXPECT_EQ(fromDisk->scale(), 2);
    EXPECT_EQ(fromDisk->size().width, 20);
    EXPECT_EQ(fromDisk->size().height, 10);
    EXPECT_EQ(cache->memoryCache()->costForObjectWithKey("k"),
        20 * 10 * 4); // the smaller point-based cost
    EXPECT_EQ(fromDisk->bitmap()->pixel(3, 3) & 0xFFFFFF, 0x2080C0u);

    Size size;
    float scale = -1;
    // Metadata gives the size in pixels, 40 by 20, with the scale beside it, unlike size() on the
    // image, which is in points.
    cache->getImageMetadataForKey("k", &size, &scale);
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(size.height, 20);
    EXPECT_EQ(scale, 2);
    // An unknown key overwrites both outputs with zero, so the values of the previous call do not
    // linger. A null output pointer, by contrast, throws.
    cache->getImageMetadataForKey("none", &size, &scale);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(scale, 0);
    EXPECT_THROW(cache->getImageMetadataForKey("k", nullptr, &scale), pf::Exception);
}

TEST_F(ImageCacheTest, ForcedDecodingDrawsAnOpaqueCopy)
{
    auto cache = makeCache();
    cache->setImage(solidImage(16, 8, 2), "k");
    drain(cache);
    cache->flushMemoryCache();
    // The flag asks for a drawn copy. It keeps the scale, so 16 by 8 pixels at scale 2 are still 8
    // points wide, but it has no alpha channel.
    auto forced = cache->imageForKey("k", true);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->scale(), 2);
    EXPECT_EQ(forced->size().width, 8);
    EXPECT_FALSE(forced->bitmap()->hasAlpha());
    // The mask drops the top byte, so only the colour is compared.
    EXPECT_EQ(forced->bitmap()->pixel(4, 4) & 0xFFFFFF, 0x2080C0u);
}

TEST_F(ImageCacheTest, SizeVariantsAreMadeFromTheBaseOnce)
{
    auto cache = makeCache();
    cache->setImage(solidImage(200, 100), "cover");
    // Asking whether a variant exists does not make it; the sized read below does. The result is
    // stored under the base key plus the size, as "cover-{100.000000,50.000000}".
    EXPECT_FALSE(cache->hasImageForKey("cover", Size(100, 50)));
    auto variant = cache->imageForKey("cover", Size(100, 50));
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->size().width, 100);
    EXPECT_EQ(variant->size().height, 50);
    EXPECT_TRUE(cache->hasImageForKey("cover-{100.000000,50.000000}"));
    EXPECT_EQ(cache->imageForKey("cover", Size(100, 50)),
        variant); // a direct hit
    // Without a base image there is nothing to resize, so the answer is null.
    EXPECT_FALSE(cache->imageForKey("missing", Size(10, 10)));

    // Fitting 200 by 100 inside 50 by 50 would give a height of 25. A height of 50 shows that
    // option 2 fills the box instead.
    auto filled = cache->imageForKeySizeResizeOptions("cover", Size(50, 50), 2);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->size().height, 50);
    drain(cache);
    cache->flushMemoryCache();
    EXPECT_TRUE(cache->hasImageForKey("cover", Size(100, 50))); // from the file now
}

TEST_F(ImageCacheTest, VariantsWithCompletionsRunOnTheGivenQueues)
{
    auto cache = makeCache();
    cache->setImage(solidImage(80, 40), "k");
    std::vector<std::tuple<bool, String, Size>> answers;
    auto record = [&](const std::shared_ptr<pf::Image>& image, const String& key, Size size) {
        EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
        answers.emplace_back(static_cast<bool>(image), key, size);
    };
    cache->imageForKey("k", Size(40, 40), record, nullptr);
    cache->imageForKey("missing", Size(40, 40), record, nullptr);
    // The answers are delivered on the main thread, which this test occupies. It has to run the
    // main queue here; simply blocking would keep them from arriving.
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return answers.size() == 2; }, 10));
    EXPECT_EQ(answers.size(), 2u);
    drain(cache);
    EXPECT_TRUE(cache->hasImageForKey("k", Size(40, 40)));
    cache->imageForKey("k", Size(40, 40), record,
        nullptr); // found: straight to the queue
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return answers.size() == 3; }, 10));
    // Each answer is judged by its key, so the order in which the hit and the miss arrive does not
    // matter.
    for (auto& [found, key, size] : answers) {
        EXPECT_EQ(found, key == String("k"));
        EXPECT_EQ(size.width, 40);
    }

    std::vector<String> keys;
    cache->imageForKey(
        "k",
        [&](const std::shared_ptr<pf::Image>& image, const String& key) {
            EXPECT_TRUE(image);
            keys.push_back(key);
        },
        nullptr);
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return keys.size() == 1; }, 10));
    EXPECT_EQ(keys.front(), String("k"));
}

TEST_F(ImageCacheTest, RootKeyRemovalTakesTrueprefixesFromBothTiers)
{
    auto cache = makeCache();
    // "showX1" would be taken if the underscore in "show_1" matched any character, and "SHOW_1" if
    // case were ignored.
    for (const char* key : { "cover", "cover-{100.000000,50.000000}", "show_1", "show_1-{10.000000,10.000000}",
             "showX1", "SHOW_1", "other" })
        cache->setImage(solidImage(4, 4), key);
    drain(cache);
    cache->removeImageWithRootKey("cover");
    cache->removeImageWithRootKey("show_1");
    drain(cache);
    // Checked while memory is still filled, so a copy left in either tier would be noticed. The
    // kept keys are checked after a memory flush, so there the file alone must answer.
    for (const char* gone : { "cover", "cover-{100.000000,50.000000}", "show_1", "show_1-{10.000000,10.000000}" })
        EXPECT_FALSE(cache->hasImageForKey(gone)) << gone;
    cache->flushMemoryCache();
    for (const char* kept : { "showX1", "SHOW_1", "other" }) // "_" is no wildcard, case counts
        EXPECT_TRUE(cache->hasImageForKey(kept)) << kept;
}

TEST_F(ImageCacheTest, ASynchronousDeleteWaitsForTheWritesBeforeIt)
{
    auto cache = makeCache();
    // There is no drain inside the loop on purpose: each delete should meet a write that may still
    // be queued. The repetition gives a wrong order more chances to show.
    for (int round = 0; round < 20; ++round) {
        String key = String("k") + String::number(static_cast<long long>(round));
        cache->setImage(solidImage(64, 64), key);
        cache->removeImageForKey(key, true);
        EXPECT_FALSE(cache->hasImageForKey(key)) << round;
    }
    drain(cache);
    EXPECT_TRUE(cache->isEmpty());

    // Remove then set: the set wins.
    cache->setImage(solidImage(10, 10), "k");
    cache->removeImageForKey("k");
    // All three steps may be pending together. Width 12 proves that they ran in order: with the
    // removal last there would be no image, and without it the file would have kept the first one,
    // 10 wide.
    cache->setImage(solidImage(12, 12), "k");
    drain(cache);
    cache->flushMemoryCache();
    auto image = cache->imageForKey("k");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 12);
}

TEST_F(ImageCacheTest, ALaterWriteOfAStoredKeyDoesNotReplaceIt)
{
    auto cache = makeCache();
    cache->setImage(solidImage(10, 10), "k");
    drain(cache);
    // A second set replaces the image in memory but not the one in the file, so the two tiers
    // differ until the key is removed. After a memory flush the older image comes back.
    cache->setImage(solidImage(30, 30), "k");
    drain(cache);
    EXPECT_EQ(cache->imageForKey("k")->size().width,
        30); // memory has the newer one
    cache->flushMemoryCache();
    EXPECT_EQ(cache->imageForKey("k")->size().width,
        10); // the file kept the first
    cache->flushAllCaches();
    EXPECT_TRUE(cache->isEmpty());
    EXPECT_FALSE(cache->hasImageForKey("k"));
}

// Writes still queued when the file is flushed land before the flush, not after it: the flushed images stay gone.
TEST_F(ImageCacheTest, AFlushStaysFlushedOverTheWritesQueuedBeforeIt)
{
    for (bool all : { false, true }) {
        SCOPED_TRACE(all ? "flushAllCaches" : "flushPersistentCache");
        auto cache = makeCache();
        // Holds the writes in the queue until well after a flush that does not wait for them would have returned.
        std::promise<void> release;
        // A shared future can be copied into the queued block, which a plain future can't. The
        // wait is bounded, so a release that never comes can't block the queue for good.
        std::shared_future<void> released = release.get_future().share();
        cache->backgroundQueue()->async([released] { released.wait_for(std::chrono::seconds(10)); });
        for (const char* key : { "a", "b", "c" })
            cache->setImage(solidImage(8, 8), key);
        // The release has to come from another thread, because this one is held inside the flush
        // until the queued writes have run.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            release.set_value();
        });
        if (all)
            cache->flushAllCaches();
        else
            cache->flushPersistentCache();
        // Checked twice: here straight after the flush, and again after the drain, which would
        // reveal a write that landed late.
        EXPECT_TRUE(cache->isEmpty());
        releaser.join();
        drain(cache);
        EXPECT_TRUE(cache->isEmpty());
        // Flushing only the file leaves the images in memory, so memory is emptied before asking
        // whether "a" is gone.
        cache->flushMemoryCache();
        EXPECT_FALSE(cache->hasImageForKey("a"));
    }
}

TEST_F(ImageCacheTest, WithoutAFileTheDiskTierCountsAsEmpty)
{
    // A null folder means that no file can be opened. The cache is still created and logs the
    // problem, and its memory tier keeps working.
    auto cache = GVImageCache::create("covers", String(), 1000000);
    EXPECT_TRUE(systemLogContains("could not retrieve or create an GVPersistentCache"));
    cache->setImage(solidImage(8, 8), "k");
    drain(cache);
    EXPECT_TRUE(cache->hasImageForKey("k")); // memory still works
    EXPECT_TRUE(cache->isEmpty());
    cache->flushMemoryCache();
    EXPECT_FALSE(cache->imageForKey("k"));
    EXPECT_FALSE(cache->hasImageForKey("k"));
}

TEST_F(ImageCacheTest, AScriptedDownloadStoresTheImageAndItsVariant)
{
    testsupport::LoopbackHttpServer server;
    pf::Data jpeg = pf::ImageCodecs::encodeJPEG(*solidBitmap(120, 60, 0xC04020), 0.9);
    // The body is built with an explicit length, because JPEG data contains zero bytes that would
    // end a C string early.
    server.serve("/art/cover.jpg",
        { 200, { { "Content-Type", "image/jpeg" } },
            std::string(reinterpret_cast<const char*>(jpeg.bytes()), jpeg.size()) });
    server.serve("/art/error.html", { 404, { { "Content-Type", "text/html" } }, "<html>missing</html>" });
    server.serve("/art/text", { 200, {}, "not an image at all" });
    auto cache = makeCache();
    pf::URL url = pf::URL::fromString(String(server.url("/art/cover.jpg")));

    std::shared_ptr<pf::Image> answer;
    bool answered = false;
    // One request must yield two entries: the full image under the URL text and the variant under
    // key plus size. Fitting 120 by 60 into 40 by 40 gives a factor of 1/3, so the answer is 40 by
    // 20.
    cache->addImageFromURL(
        url, Size(40, 40),
        [&](const std::shared_ptr<pf::Image>& image) {
            EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
            answer = image;
            answered = true;
        },
        nullptr);
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return answered; }, 20));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size().width, 40);
    EXPECT_EQ(answer->size().height, 20);
    String key = url.absoluteString();
    EXPECT_TRUE(cache->hasImageForKey(key));
    EXPECT_TRUE(cache->hasImageForKey(key, Size(40, 40)));
    EXPECT_EQ(server.requestCount(), 1u);

    // Cached now: answered before returning, without a request.
    bool immediate = false;
    cache->addImageFromURL(
        url, Size(40, 40), [&](const std::shared_ptr<pf::Image>& image) { immediate = image != nullptr; }, nullptr);
    EXPECT_TRUE(immediate);
    cache->addImageFromURL(
        url, [&](const std::shared_ptr<pf::Image>& image) { immediate = image != nullptr; }, nullptr);
    EXPECT_TRUE(immediate);
    EXPECT_EQ(server.requestCount(), 1u);

    // Bytes that are no image answer null and store nothing.
    for (const char* path : { "/art/error.html", "/art/text", "/art/unknown" }) {
        pf::URL bad = pf::URL::fromString(String(server.url(path)));
        // The completion sets gotImage before raising the counter, so once the count reads 1 the
        // flag holds its answer. It starts as true so that a flag never written would fail the
        // check.
        std::atomic<int> calls { 0 };
        bool gotImage = true;
        cache->addImageFromURL(
            bad,
            [&](const std::shared_ptr<pf::Image>& image) {
                gotImage = image != nullptr;
                ++calls;
            },
            nullptr);
        ASSERT_TRUE(pf::testing::runMainUntil([&] { return calls.load() == 1; }, 20)) << path;
        EXPECT_FALSE(gotImage) << path;
        EXPECT_FALSE(cache->hasImageForKey(bad.absoluteString())) << path;
    }
    drain(cache);
    cache->flushMemoryCache();
    EXPECT_TRUE(cache->hasImageForKey(key));
}

TEST_F(ImageCacheTest, AMemoryWarningForgetsRememberedMetadata)
{
    auto cache = makeCache();
    cache->setImage(solidImage(10, 6), "k");
    drain(cache);
    Size size;
    float scale = 0;
    // This first lookup makes the cache remember the metadata. It is kept apart from the images,
    // so removing the key leaves it in place.
    cache->getImageMetadataForKey("k", &size, &scale);
    EXPECT_EQ(size.width, 10);
    cache->removeImageForKey("k", true);
    cache->getImageMetadataForKey("k", &size, &scale);
    EXPECT_EQ(size.width, 10); // remembered, not forgotten with the key
    // The warning drops the remembered values. The next lookup has to go back to the file, where
    // the key was removed, and so answers zero.
    pf::Application::sharedApplication()->receiveMemoryWarning();
    cache->getImageMetadataForKey("k", &size, &scale);
    EXPECT_EQ(size.width, 0);
}
