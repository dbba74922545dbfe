/*
 * Checks the queue logic of GVPlayerManifest through a small list-backed subclass: moving the
 * current index, loading once, publishing a user activity and restoring a manifest from one.
 * threeItems() builds the queue and links its items back to it, so that a change to an item can
 * reach the manifest's activity. The fixture installs a main bundle because its identifier becomes
 * the prefix of the activity types.
 */
#include "framework/AV/NowPlaying/Models/GVPlayerManifest.h"
#include "framework/AV/NowPlaying/Models/UserActivity+GVAVPlayer.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/Bundle.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

// A queue of items at the given URLs.
class ListManifest : public GVPlayerManifest {
public:
    explicit ListManifest(std::vector<std::string> urls)
    {
        for (const auto& url : urls) {
            auto item = GVPlayerItem::initWithUrl(pf::URL::fromString(url));
            // The size before the push is the item's own position, so indexes and titles both
            // count from 0: the third item is "Episode 2".
            item->setManifestIndex(m_items.size());
            item->setTitle(pf::String("Episode ") + pf::String::number(static_cast<uint64_t>(m_items.size())));
            m_items.push_back(item);
        }
    }
    uint64_t count() const override { return m_items.size(); }
    std::shared_ptr<GVPlayerItem> objectAtIndex(uint64_t index) const override { return m_items.at(index); }
    pf::String activityTypeSuffix() const override { return "list"; }
    void _load() override { ++loads; }
    // A plain int, so a test reads it after it has waited for the completions.
    int loads = 0;

private:
    std::vector<std::shared_ptr<GVPlayerItem>> m_items;
};

std::shared_ptr<ListManifest> threeItems()
{
    auto manifest = std::make_shared<ListManifest>(std::vector<std::string> {
        "https://example.com/0.mp3", "https://example.com/1.mp3", "https://example.com/2.mp3" });
    // Done here and not in the constructor, because setManifest() takes the shared pointer, which
    // does not exist until make_shared returns.
    for (uint64_t i = 0; i < 3; ++i)
        manifest->objectAtIndex(i)->setManifest(manifest);
    return manifest;
}

class GVPlayerManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Bundle::setMainBundle(pf::Bundle::create("/tmp", { { pf::Bundle::IdentifierKey, "com.example.app" } }));
    }
    void TearDown() override
    {
        // Queued work runs out while the main bundle is still set.
        pf::testing::runMainUntilIdle();
        pf::Bundle::setMainBundle(nullptr);
    }
};

// The steps build on each other: each starts from the index the one before left, and the
// notification column is a running total. Stepping off either end leads to none and posts once, as
// in 0, "previous", none. From none, stepping in either direction changes nothing, which is why
// hasNext() is false on a fresh queue of three.
TEST_F(GVPlayerManifestTest, NavigationTable)
{
    struct Step {
        const char* action;
        uint64_t index;
        int notifications;
    };
    auto manifest = threeItems();
    EXPECT_FALSE(manifest->hasNext());
    EXPECT_FALSE(manifest->hasPrevious());
    int posted = 0;
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(
        GVPlayerManifestCurrentItemDidChange, manifest, nullptr, [&](const pf::Notification&) { ++posted; });
    constexpr uint64_t none = GVPlayerManifest::notFound;
    const Step steps[] = {
        { "next", none, 0 }, // a fresh queue stays at none
        { "previous", none, 0 },
        { "index 0", 0, 1 },
        { "previous", none, 2 },
        { "index 2", 2, 3 },
        { "next", none, 4 },
        { "index 1", 1, 5 },
        { "next", 2, 6 },
        { "previous", 1, 7 },
        { "same item", 1, 7 },
    };
    for (const auto& step : steps) {
        std::string action = step.action;
        if (action == "next")
            manifest->next();
        else if (action == "previous")
            manifest->previous();
        else if (action == "same item")
            manifest->setCurrentItem([] {
                auto equal = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/1.mp3"));
                equal->setManifestIndex(1);
                return equal;
            }());
        else
            manifest->setCurrentIndex(std::stoull(action.substr(6)));
        EXPECT_EQ(manifest->currentIndex(), step.index) << action;
        // Checked without running the main queue, so the notification has to be posted before the
        // call returns.
        EXPECT_EQ(posted, step.notifications) << action;
        EXPECT_EQ(manifest->currentItem() == nullptr, step.index == none) << action;
    }
    pf::NotificationCenter::defaultCenter()->removeObserver(token);

    try {
        manifest->setCurrentIndex(5);
        FAIL() << "an index past the end is a contract violation";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.reason(), "Index 5 is out of range of 3 items!");
    }
}

TEST_F(GVPlayerManifestTest, LoadRunsOnceOnThePlayerQueue)
{
    auto manifest = threeItems();
    // Completions run on the player queue while the main thread waits for them.
    std::atomic<int> completions { 0 };
    manifest->load([&] { ++completions; });
    manifest->load([&] { ++completions; });
    // The manifest counts as loaded as soon as load() has been called, before the completions are
    // waited for. The second call still gets its completion, though _load() does not run again.
    EXPECT_TRUE(manifest->isLoaded());
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return completions == 2; }, 5));
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(manifest->loads, 1);
}

TEST_F(GVPlayerManifestTest, ActivityCarriesTheTitleAndTheLastPlayheadAndRestores)
{
    auto manifest = threeItems();
    manifest->setTitle("My Show");
    manifest->setCurrentIndex(0);
    auto activity = manifest->activity();
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->activityType(), "com.example.app.playback.list");
    EXPECT_EQ(activity->suggestedActionType(), 1);
    EXPECT_EQ(activity->userInfo()[GVPlayerManifestTitleKey], pf::Value("My Show"));
    // Item 2 is not the current one, yet setting its playhead moves the activity's title and time
    // to it: the activity follows the last playhead set, not the current index.
    manifest->objectAtIndex(2)->setPlayhead(42.5);
    EXPECT_EQ(UserActivity_GVAVPlayer::itemTitle(*activity), "Episode 2");
    EXPECT_DOUBLE_EQ(UserActivity_GVAVPlayer::currentTime(*activity), 42.5);
    EXPECT_TRUE(activity->needsSave());

    UserActivity_GVAVPlayer::setItemTitle(*activity, pf::String());
    EXPECT_EQ(UserActivity_GVAVPlayer::itemTitle(*activity), "Episode 2") << "none removes nothing";

    // Restoration finds the factory by the "list" suffix. The new manifest starts without a title,
    // so "My Show" can come only from the activity's user info. An activity whose suffix is not
    // registered restores to null.
    GVPlayerManifest::registerManifestForRestoration(
        { "ListManifest", "list", [](const auto&) { return threeItems(); } });
    auto types = GVPlayerManifest::supportedActivityTypes();
    ASSERT_TRUE(types);
    EXPECT_EQ(*types, (std::vector<pf::String> { "com.example.app.playback.list" }));
    auto restored = GVPlayerManifest::restoreActivity(activity);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title(), "My Show");
    EXPECT_FALSE(GVPlayerManifest::restoreActivity(pf::UserActivity::create("com.example.app.playback.other")));

    // From outside anything may stand under the keys: only strings and numbers of the right kind are taken.
    auto hostile = pf::UserActivity::restore(pf::Dictionary { { "activityType", "com.example.app.playback.list" },
        { "userInfo",
            pf::Dictionary {
                { GVPlayerManifestTitleKey, pf::Array { 1, 2 } }, { "itemTitle", 7 }, { "currentTime", "soon" } } } });
    ASSERT_TRUE(hostile);
    // Values of the wrong kind do not stop the restoration. They read as absent: a null title for
    // the array, a null item title for 7, and 0 for "soon".
    auto fromHostile = GVPlayerManifest::restoreActivity(hostile);
    ASSERT_TRUE(fromHostile);
    EXPECT_TRUE(fromHostile->title().isNull());
    EXPECT_TRUE(UserActivity_GVAVPlayer::itemTitle(*hostile).isNull());
    EXPECT_EQ(UserActivity_GVAVPlayer::currentTime(*hostile), 0);
}

TEST_F(GVPlayerManifestTest, TheAbstractClassRaises)
{
    // The base class raises for the two methods a subclass has to supply, while activity() answers
    // null instead.
    GVPlayerManifest manifest;
    EXPECT_THROW(manifest.count(), pf::Exception);
    EXPECT_THROW(manifest.objectAtIndex(0), pf::Exception);
    EXPECT_FALSE(manifest.activity());
    EXPECT_EQ(manifest.queue()->label(), "GVPlayerManifest.worker_queue");
}

} // namespace
