/*
 * Drives the image store and checks which of its two tiers, memory or disk, holds an image
 * afterwards. Each test gets a fresh temporary folder and a screen at scale 1, and the stores that
 * makeStore hands out are remembered so that teardown can wait for their disk work. Disk work runs
 * on a queue, so a test calls drain before it relies on what has reached the files. Images come
 * from solidImage, and TestModifier serves where a modifier has to give nothing or have no key.
 * The asked size and the modifier become part of the cache key, so several checks compare whole
 * key strings.
 */
#include "framework/Cache/GVImageBlur.h"
#include "framework/Cache/GVImageStore.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"
#include "platform/dispatch/KeepAliveTransaction.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/log/LogCapture.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

using pf::Size;
using pf::String;

namespace {

// The scale changes only the size the image reports: width and height are pixels, so 40 by 30 at
// scale 2 still has 40 by 30 pixels behind it.
std::shared_ptr<pf::Image> solidImage(int64_t width, int64_t height, double scale = 1, bool alpha = false)
{
    auto bitmap = pf::BitmapImage::create(
        width, height, alpha ? pf::BitmapImage::Format::ARGB32 : pf::BitmapImage::Format::RGB24);
    uint8_t* pixels = cairo_image_surface_get_data(bitmap->surface());
    int stride = cairo_image_surface_get_stride(bitmap->surface());
    // The stride counts bytes and may be larger than width * 4, so each row is found in bytes
    // first and only then indexed as 32-bit pixels. The translucent value is premultiplied, as
    // cairo expects for ARGB32: no colour channel exceeds the alpha of 0x80.
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + y * stride)[x] = alpha ? 0x80402010u : 0xFF2080C0u;
    // The pixels were written behind cairo's back, and this tells it to drop anything it has
    // cached for the surface.
    cairo_surface_mark_dirty(bitmap->surface());
    return pf::Image::create(bitmap, scale);
}

// A modifier whose behaviour a test chooses.
class TestModifier : public GVImageModifier {
public:
    TestModifier(String key, bool produces)
        : m_key(std::move(key))
        , m_produces(produces)
    {
    }
    bool hasModifications() const override { return true; }
    String modificationCacheKey() const override { return m_key; }
    std::shared_ptr<pf::Image> imageFromSourceImage(const std::shared_ptr<pf::Image>& source) const override
    {
        // Counted even when nothing is produced, so a test can tell a modifier that gave null from
        // one that was never asked. The counter is mutable because this method is const.
        ++calls;
        return m_produces
            ? solidImage(static_cast<int64_t>(source->size().width), static_cast<int64_t>(source->size().height))
            : nullptr;
    }
    mutable std::atomic<int> calls { 0 };

private:
    String m_key;
    bool m_produces;
};

// Owns the temporary folder, the saved screen and the stores of one test. Stores made by one test
// share the same folder and the same name, so a second store sees the files of the first.
class ImageStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string of our own and not a temporary.
        std::string pattern = (std::filesystem::temp_directory_path() / "image-store-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        // Saved before setScale runs, because setScale starts from these facts and changes only
        // the scale.
        m_savedScreen = pf::Device::current().mainScreen();
        setScale(1); // resized copies are drawn at the screen's scale and keep their source's
        GVInitializeLogCategories();
        pf::KeepAliveTransaction::clearRecord();
    }
    void TearDown() override
    {
        pf::Device::current().setMainScreen(m_savedScreen);
        GVResetPlatformCaches();
        // Draining has to come before remove_all, or a late write could put a file back while the
        // folder is being deleted. A store stays alive until then because m_stores shares its
        // ownership.
        for (auto& store : m_stores) // no write may still be running when the folder goes
            drain(store);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::shared_ptr<GVImageStore> makeStore(double maxImageSize = GVImageStore::defaultMaxImageSize())
    {
        auto store = GVImageStore::create("Test", String(m_folder), maxImageSize);
        m_stores.push_back(store);
        return store;
    }
    void setScale(double scale)
    {
        pf::ScreenFacts facts = m_savedScreen;
        facts.scale = scale;
        facts.hasScale = true;
        pf::Device::current().setMainScreen(facts);
    }
    // Waits for the disk work queued so far. A block that is queued by earlier work can land
    // behind the first sync; the second sync is queued only after the first has returned, so it
    // comes after such a block too. It goes through the disk cache alone and therefore also works
    // while the memory tier is switched off.
    static void drain(const std::shared_ptr<GVImageStore>& store)
    {
        store->diskCache()->workQueue()->sync([] {});
        store->diskCache()->workQueue()->sync([] {});
    }
    // Sorted so that a test can compare against a fixed list whatever order the cache returns its
    // keys in.
    std::vector<String> memoryKeys(const std::shared_ptr<GVImageStore>& store)
    {
        auto keys = store->memoryCache()->allKeys();
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    std::string m_folder;
    pf::ScreenFacts m_savedScreen;
    std::vector<std::shared_ptr<GVImageStore>> m_stores;
};

} // namespace

TEST_F(ImageStoreTest, ANamedStoreKeepsItsFilesInItsOwnFolder)
{
    auto store = makeStore();
    EXPECT_EQ(store->name(), String("Test"));
    EXPECT_EQ(store->fullName(), String("GVImageStore-Test"));
    EXPECT_EQ(store->diskCache()->basePath(), String(m_folder + "/GVImageStore-Test"));
    EXPECT_EQ(store->memoryCache()->name(), String("GVImageStore-Test"));
    EXPECT_EQ(store->fetchOperationQueue()->name(), "com.vornel.podcasts.GVImageStore");
    EXPECT_EQ(GVImageStore::defaultName(), String("Default"));
    EXPECT_EQ(store->defaultImageResizeOptions(), 1);
}

TEST_F(ImageStoreTest, TheMemoryBudgetFollowsTheDevicesMemory)
{
    uint64_t saved = pf::Device::current().physicalMemory();
    // The step lies at exactly 1000000000 bytes: one byte less gives 32 MiB (33554432), that value
    // and anything tried above it gives 64 MiB (67108864), and 8 GiB gets no more.
    struct Case {
        uint64_t memory;
        uint64_t budget;
    } cases[] = { { 999999999ull, 33554432ull }, { 1000000000ull, 67108864ull }, { 8ull << 30, 67108864ull } };
    for (auto c : cases) {
        pf::Device::current().setPhysicalMemory(c.memory);
        // Comes after the new memory size and before the new store, so that no value cached for
        // the previous case reaches it.
        GVResetPlatformCaches();
        EXPECT_EQ(makeStore()->memoryCache()->totalCostLimit(), c.budget) << c.memory;
    }
    // TearDown does not restore this one. The loop uses EXPECT and not ASSERT, so a failed case
    // still gets here.
    pf::Device::current().setPhysicalMemory(saved);
}

TEST_F(ImageStoreTest, ATwoTierRoundTrip)
{
    auto store = makeStore();
    auto image = solidImage(40, 30, 2);
    store->addImage(image, "cover");
    EXPECT_EQ(store->imageForKey("cover"), image); // memory, the very object
    // Four bytes for each pixel of the bitmap: 40 * 4 * 30 = 4800. The scale of 2 plays no part.
    EXPECT_EQ(store->memoryCache()->costForObjectWithKey("cover"), 40 * 4 * 30);
    drain(store);
    EXPECT_FALSE(store->isEmpty());

    // The warning empties the memory tier, so the next read can only be answered from disk. That
    // is why the drain has to come first: without it the file might not have been written yet.
    pf::Application::sharedApplication()->receiveMemoryWarning();
    EXPECT_EQ(store->memoryCache()->count(), 0u);
    auto fromDisk = store->imageForKey("cover");
    ASSERT_TRUE(fromDisk);
    EXPECT_NE(fromDisk, image);
    EXPECT_EQ(fromDisk->bitmap()->width(), 40); // the disk tier reads at scale 1
    // A read from disk puts the image back into memory.
    EXPECT_EQ(store->memoryCache()->count(), 1u);
    EXPECT_TRUE(store->hasItemForKey("cover"));
    EXPECT_FALSE(store->hasItemForKey("other"));
}

TEST_F(ImageStoreTest, SizeVariantsAreMadeOnceAndKeptInBothTiers)
{
    auto store = makeStore();
    store->addImage(solidImage(200, 100), "k");
    // The factor is the smaller of 50/200 and 50/100, so 0.25 turns 200 by 100 into 50 by 25. The
    // key holds the size that was asked for, {50,50}, and not the size that came out.
    auto scaled = store->imageForKey("k", Size(50, 50));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size().width, 50); // aspect fit
    EXPECT_EQ(scaled->size().height, 25);
    EXPECT_TRUE(store->hasItemForKey("k", Size(50, 50)));
    EXPECT_EQ(store->imageInMemoryForKey("k", Size(50, 50)), scaled);
    EXPECT_EQ(store->imageForKey("k", Size(50, 50)), scaled); // a direct hit now
    drain(store);
    EXPECT_TRUE(store->diskCache()->hasItemForKey("k-{50.000000,50.000000}"));

    // Larger than the source in one direction: the source itself, nothing stored.
    auto tall = store->imageForKey("k", Size(100, 150));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->size().width, 200);
    EXPECT_FALSE(store->hasItemForKey("k", Size(100, 150)));
    EXPECT_FALSE(store->imageForKey("missing", Size(10, 10)));

    // SetUp cleared this record, so the name can only come from a resize made in this test.
    auto opened = pf::KeepAliveTransaction::openedNames();
    EXPECT_NE(std::find(opened.begin(), opened.end(), "image resize"), opened.end());
}

TEST_F(ImageStoreTest, BlurKeysCarryTheModifiersCacheKey)
{
    // Set before the blur is asked for: the screen's scale shows up in the blur's key as @2x,
    // while the plain size key carries no scale.
    setScale(2);
    auto store = makeStore();
    store->addImage(solidImage(120, 120), "k");
    auto blur = GVImageBlur::create(GVImageBlurStyleLight, 10);
    auto blurred = store->imageForKey("k", Size(60, 60), blur);
    ASSERT_TRUE(blurred);
    // One request leaves three entries: the source, the resized copy the blur was made from, and
    // the blurred result. Each key begins with the one before it, which is also their sorted
    // order.
    std::vector<String> expected { "k", "k-{60.000000,60.000000}",
        "k-{60.000000,60.000000}-blur{light,radius-10.000000}@2x" };
    EXPECT_EQ(memoryKeys(store), expected);
    EXPECT_TRUE(store->hasItemForKey("k", Size(60, 60), blur));
    EXPECT_EQ(store->imageInMemoryForKey("k", Size(60, 60), blur), blurred);
    auto opened = pf::KeepAliveTransaction::openedNames();
    EXPECT_NE(std::find(opened.begin(), opened.end(), "image blur"), opened.end());

    // A blur without modifications is no modifier at all: the plain variant, no
    // modifier part in the key.
    auto none = GVImageBlur::create(GVImageBlurStyleNone, 10);
    // Compares pointers, so both calls have to return the very same object and not merely equal
    // pixels.
    EXPECT_EQ(store->imageForKey("k", Size(60, 60), none), store->imageForKey("k", Size(60, 60)));
    EXPECT_EQ(memoryKeys(store), expected);
}

TEST_F(ImageStoreTest, ModifiersThatGiveNothingOrNoKey)
{
    auto store = makeStore();
    store->addImage(solidImage(80, 80), "k");
    auto empty = std::make_shared<TestModifier>("nothing", false);
    // A modifier that returns null makes the whole request null. There is no fallback to the
    // unmodified variant, and nothing is stored under the modifier's key.
    EXPECT_FALSE(store->imageForKey("k", Size(40, 40), empty));
    EXPECT_EQ(empty->calls.load(), 1);
    EXPECT_FALSE(store->hasItemForKey("k", Size(40, 40), empty));
    EXPECT_TRUE(store->hasItemForKey("k", Size(40, 40))); // the plain variant was made on the way

    // Has to exist before the call below, since it is meant to catch what that call logs.
    pf::testing::LogCapture capture;
    auto keyless = std::make_shared<TestModifier>("", true);
    try {
        store->imageForKey("k", Size(40, 40), keyless);
        FAIL() << "an empty modifier key must be refused";
    } catch (const pf::Exception& exception) {
        // The reason is matched in two pieces because the text between them describes the
        // particular store and is not fixed.
        EXPECT_NE(exception.reason().utf8().find("Invalid modifier cache key in call to -[<GVImageStore: "),
            std::string::npos);
        EXPECT_NE(exception.reason().utf8().find(" _keyForSize:{40, 40} baseKey:k modifier:"), std::string::npos);
    }
    EXPECT_TRUE(capture.contains("Invalid modifier cache key in call to"));
    // The key is checked before the modifier is asked for an image, so a refused modifier does no
    // work.
    EXPECT_EQ(keyless->calls.load(), 0);
}

TEST_F(ImageStoreTest, ContractViolations)
{
    auto store = makeStore();
    struct Case {
        std::function<void()> call;
        std::string reason;
    } cases[] = {
        { [&] { store->imageForKey(""); }, "Invalid parameter not satisfying: [key length] > 0" },
        { [&] { store->hasItemForKey(""); }, "Invalid parameter not satisfying: [key length] > 0" },
        { [&] { store->removeItemsWithPrefx(""); }, "Invalid parameter not satisfying: [prefix length] > 0" },
        { [&] { store->imageForKey("k", Size(0, 10)); }, "size must be non-zero in both dimensions: {0, 10}" },
        { [&] { store->imageForKey("k", Size(10, -1)); }, "size must be non-zero in both dimensions: {10, -1}" },
    };
    for (auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.reason;
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.reason(), String(c.reason));
        }
    }
    EXPECT_FALSE(store->imageForKey("", Size(10, 10))); // an empty key with a size is a plain miss
}

TEST_F(ImageStoreTest, WithoutAMemoryTierEverythingGoesToDisk)
{
    auto store = makeStore();
    // The third argument is false, so this image lives in memory only. Switching the memory tier
    // off below loses it for good, which the later check on "before" relies on.
    store->addImage(solidImage(10, 10), "before", false);
    store->setDisableMemoryCache(true);
    EXPECT_TRUE(store->disableMemoryCache());
    EXPECT_FALSE(store->memoryCache());
    store->addImage(solidImage(20, 20), "k");
    // With no memory tier this answers null instead of failing, and it does not go on to the disk.
    EXPECT_FALSE(store->imageInMemoryForKey("k", Size(5, 5)));
    drain(store);
    EXPECT_TRUE(store->hasItemForKey("k")); // answered by the disk tier
    EXPECT_EQ(store->imageForKey("k")->size().width, 20);
    EXPECT_FALSE(store->hasItemForKey("before"));
    // Gives a new, empty memory cache; the entries of the old one do not come back, but the budget
    // is the same as before.
    store->setDisableMemoryCache(false);
    ASSERT_TRUE(store->memoryCache());
    EXPECT_EQ(store->memoryCache()->count(), 0u);
    store->setDisableMemoryCache(false); // nothing changes
    EXPECT_EQ(store->memoryCache()->totalCostLimit(), store->_memorySize());
}

TEST_F(ImageStoreTest, PersistAndTransparencyDecideTheTiers)
{
    auto store = makeStore();
    // The last two arguments are persist and transparency. A transparent image that is persisted
    // goes to disk and stays out of memory; one that is not persisted is flattened and kept in
    // memory only.
    store->addImage(solidImage(10, 10, 1, true), "disk-only", true, true);
    EXPECT_EQ(store->memoryCache()->count(), 0u);
    store->addImage(solidImage(10, 10, 1, true), "memory-flat", false, true);
    auto flat = store->memoryCache()->objectForKey<pf::Image>("memory-flat");
    ASSERT_TRUE(flat);
    // The top byte is the alpha. The source had 0x80 there, so 0xFF shows that the image was
    // flattened before it was stored.
    EXPECT_EQ(flat->bitmap()->pixel(5, 5) >> 24, 0xFFu); // opaque over white
    drain(store);
    EXPECT_TRUE(store->diskCache()->hasItemForKey("disk-only"));
    EXPECT_FALSE(store->diskCache()->hasItemForKey("memory-flat"));

    auto memoryOnly = makeStore();
    // This store shares its folder with the one above, so the file of "disk-only" is still there
    // and would make isEmpty false.
    memoryOnly->clearCache();
    memoryOnly->addImage(solidImage(10, 10), "m", false);
    EXPECT_TRUE(memoryOnly->isEmpty()); // only the memory tier holds it
    EXPECT_TRUE(memoryOnly->hasItemForKey("m"));
}

TEST_F(ImageStoreTest, AnOversizeImageEntersMemoryOnlyOnceDownscaled)
{
    auto store = makeStore(50);
    // The longer side, 200, is over the limit of 50, so the image is written to disk but not to
    // memory. The read below scales it by 50/200 to 50 by 25, and that copy is small enough for
    // the memory tier.
    store->addImage(solidImage(200, 100), "big");
    EXPECT_EQ(store->memoryCache()->count(), 0u);
    drain(store);
    auto image = store->imageForKey("big");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitmap()->width(), 50);
    EXPECT_EQ(image->bitmap()->height(), 25);
    EXPECT_EQ(store->memoryCache()->count(), 1u);
}

TEST_F(ImageStoreTest, PrefixRemovalReachesEscapedFiles)
{
    auto store = makeStore();
    // The slash and the colon cannot simply be used in a file name, so the prefix has to match the
    // keys as they are given and not only the names on disk. The third key differs just before the
    // slash and must survive.
    for (const char* key : { "show:1/cover", "show:1/cover-{60,60}", "show:2/cover" })
        store->addImage(solidImage(8, 8), key);
    drain(store);
    // No drain follows: the checks expect the removal to show at once in both tiers.
    store->removeItemsWithPrefx("show:1/");
    EXPECT_FALSE(store->hasItemForKey("show:1/cover"));
    EXPECT_FALSE(store->hasItemForKey("show:1/cover-{60,60}"));
    EXPECT_FALSE(store->diskCache()->hasItemForKey("show:1/cover"));
    EXPECT_TRUE(store->hasItemForKey("show:2/cover"));
    store->removeItemForKey("show:2/cover");
    EXPECT_FALSE(store->hasItemForKey("show:2/cover"));
    EXPECT_TRUE(store->isEmpty());
}

TEST_F(ImageStoreTest, FileCopiesLoadTheMemoryTierOnTheWorker)
{
    auto store = makeStore();
    String source(m_folder + "/in.jpg");
    auto bitmap = pf::BitmapImage::create(30, 20, pf::BitmapImage::Format::RGB24);
    pf::FileManager::defaultManager().writeFile(source, pf::ImageCodecs::encodeJPEG(*bitmap, 0.9));
    // One completion runs on the worker, the other on this thread.
    std::mutex mutex;
    std::vector<bool> calls;
    bool onWorker = false;
    store->addImage(pf::URL::fileURL(source), "copied", false, [&](bool ok) {
        std::lock_guard lock(mutex);
        // The worker and this thread both append to the vector, so each callback takes the lock
        // first.
        calls.push_back(ok);
        onWorker = store->diskCache()->workQueue()->isCurrent();
    });
    store->addImage(pf::URL(), "none", false, [&](bool ok) {
        std::lock_guard lock(mutex);
        calls.push_back(ok);
    });
    // The callbacks hold references to locals of this test, so they must have finished before it
    // returns. The lock is taken only after the drain; holding it here would block the worker's
    // callback and the drain would wait forever.
    drain(store);
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, (std::vector<bool> { false, true }));
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(store->memoryCache()->objectForKey<pf::Image>("copied"));
}

TEST_F(ImageStoreTest, AsynchronousReadsAnswerOnTheMainQueueWithTheBaseKey)
{
    auto store = makeStore();
    store->addImage(solidImage(100, 100), "k");
    std::vector<std::pair<String, bool>> answers;
    bool allOnMain = true;
    // Needs no lock: the answers are expected on the main thread, which is also the thread that
    // waits for them below.
    auto record = [&](const std::shared_ptr<pf::Image>& image, const String& key) {
        allOnMain = allOnMain && pf::dispatch::Queue::isMainThread();
        answers.emplace_back(key, static_cast<bool>(image));
    };
    store->asyncImageForKey("k", record);
    // Answered with "k" and not with the key of the size variant, so a caller can match the answer
    // to what it asked for.
    store->asyncImageForKey("k", Size(50, 50), record);
    store->asyncImageForKey("missing", record);
    store->asyncImageForKey("", record); // refused inside the operation, answered as a miss
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return answers.size() == 4; }, 10));
    // The requests may finish in a different order from the one they were made in, so the answers
    // are sorted before the comparison.
    std::sort(answers.begin(), answers.end());
    std::vector<std::pair<String, bool>> expected { { "", false }, { "k", true }, { "k", true }, { "missing", false } };
    EXPECT_EQ(answers, expected);
    EXPECT_TRUE(allOnMain);
    store->fetchOperationQueue()->waitUntilAllOperationsAreFinished(10);
}

TEST_F(ImageStoreTest, TheDefaultStoreIsOneInstanceUntilReset)
{
    // Has to come before the first use of the default store, which takes its folder from the home
    // set at that moment.
    pf::StandardFolders::setHome(String(m_folder));
    auto first = GVImageStore::defaultStore();
    EXPECT_EQ(first->diskCache()->basePath(), String(m_folder + "/Documents/GVImageStore-Default"));
    EXPECT_EQ(GVImageStore::defaultStore(), first);
    EXPECT_EQ(first->name(), String("Default"));
    pf::testing::resetSharedInstances();
    // The variable first still owns the old store, so the new one cannot have been given the same
    // address and the comparison is reliable.
    EXPECT_NE(GVImageStore::defaultStore(), first);
    // Drops the store that points into the temporary folder before the home is put back, so later
    // tests do not inherit it.
    pf::testing::resetSharedInstances();
    pf::StandardFolders::setHome(String());
}
