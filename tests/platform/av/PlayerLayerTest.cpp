/*
 * Checks where a player layer places its video and how it reports being ready for display. The
 * video's size travels from a scripted event in the scenario to the player's item, and the layer
 * fits it into its bounds by the gravity. Readiness is set directly on the layer and passed to
 * observers, also while another thread sets it. Time is virtual, so the scripted event arrives
 * only as a test moves the clock and runs the main queue.
 */
#include "platform/av/PlayerLayer.h"

#include "platform/av/MediaAsset.h"
#include "platform/av/MediaPlayer.h"
#include "platform/av/MediaPlayerItem.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace pf;

namespace {

class PlayerLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Virtual time is set before anything else, so that all later timing depends on the test's
        // own advances.
        Clock::setVirtual();
        ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
            Array { Dictionary { { "url", "https://example.com/wide.m4v" }, { "duration", 60 },
                { "tracks", Array { Dictionary { { "mediaType", "vide" } } } },
                { "events",
                    Array { Dictionary {
                        { "at", 0 }, { "status", "ready" }, { "presentationSize", Array { 1600, 900 } } } } } } } } }));
    }
    void TearDown() override
    {
        // Lets work that is still scheduled come due and run before the service is reset. The real
        // clock returns last, since advancing needs the virtual one.
        Clock::advance(10);
        pf::testing::runMainUntilIdle();
        MediaService::shared().reset();
        Clock::setReal();
    }

    // A player whose item has taken its scripted presentation size.
    std::shared_ptr<MediaPlayer> playerWithSizedItem()
    {
        auto player = MediaPlayer::create();
        player->replaceCurrentItemWithPlayerItem(
            MediaPlayerItem::create(MediaAsset::create(URL::fromString("https://example.com/wide.m4v"))));
        // The event is scripted for time 0, but it takes both a step of the clock and a run of the
        // main queue for the item to have its size.
        Clock::advance(0.1);
        pf::testing::runMainUntilIdle();
        return player;
    }
};

TEST_F(PlayerLayerTest, VideoRectFollowsTheGravity)
{
    auto layer = PlayerLayer::create(playerWithSizedItem());
    // Stops here if the size has not arrived, since each rectangle below is worked out from it.
    ASSERT_EQ(layer->player()->currentItem()->presentationSize(), std::make_pair(1600.0, 900.0));
    layer->setBounds(Rect(0, 0, 400, 400));
    struct Case {
        VideoGravity gravity;
        Rect expected;
    };
    // Fitting scales by 400 / 1600 = 0.25, giving a height of 225 and (400 - 225) / 2 = 87.5 above
    // it. Filling scales by 400 / 900, giving a width of 711.11 and an x of (400 - 711.11) / 2 =
    // -155.56, so the video overhangs the bounds. Plain resizing ignores the shape and takes the
    // bounds.
    for (const Case& c : std::vector<Case> {
             { VideoGravity::ResizeAspect, Rect(0, 87.5, 400, 225) },
             { VideoGravity::ResizeAspectFill, Rect(-155.5555555, 0, 711.111111, 400) },
             { VideoGravity::Resize, Rect(0, 0, 400, 400) },
         }) {
        layer->setVideoGravity(c.gravity);
        Rect rect = layer->videoRect();
        EXPECT_NEAR(rect.origin.x, c.expected.origin.x, 1e-3) << static_cast<int>(c.gravity);
        EXPECT_NEAR(rect.origin.y, c.expected.origin.y, 1e-3) << static_cast<int>(c.gravity);
        EXPECT_NEAR(rect.size.width, c.expected.size.width, 1e-3) << static_cast<int>(c.gravity);
        EXPECT_NEAR(rect.size.height, c.expected.size.height, 1e-3) << static_cast<int>(c.gravity);
    }
}

TEST_F(PlayerLayerTest, NoItemOrNoSizeGivesAnEmptyVideoRect)
{
    auto layer = PlayerLayer::create(MediaPlayer::create());
    layer->setBounds(Rect(0, 0, 400, 300));
    EXPECT_EQ(layer->videoRect().size.width, 0);
    layer->setPlayer(nullptr);
    EXPECT_EQ(layer->videoRect().size.height, 0);
}

TEST_F(PlayerLayerTest, ReadyObserversHearChangesOnlyWithOldValuesAndNotAfterRemoval)
{
    auto layer = PlayerLayer::create();
    std::vector<std::pair<bool, bool>> heard;
    auto token = layer->addReadyObserver([&](bool ready, bool old) { heard.emplace_back(ready, old); });
    layer->setReadyForDisplay(true);
    // Sets the value it already has, which must not be reported. The list below would otherwise
    // hold a third pair.
    layer->setReadyForDisplay(true);
    layer->setReadyForDisplay(false);
    layer->removeReadyObserver(token);
    layer->removeReadyObserver(token);
    layer->setReadyForDisplay(true);
    EXPECT_EQ(heard, (std::vector<std::pair<bool, bool>> { { true, false }, { false, true } }));
    EXPECT_TRUE(layer->isReadyForDisplay());
}

TEST_F(PlayerLayerTest, ReadinessSetOnAnotherThreadReachesObserversAddedMeanwhile)
{
    auto layer = PlayerLayer::create();
    // Atomic because a callback may run on the setter thread while this thread is still adding
    // observers.
    std::atomic<int> calls { 0 };
    std::thread setter([&] {
        // The last round has i = 199, which is odd, so the layer ends up not ready.
        for (int i = 0; i < 200; ++i)
            layer->setReadyForDisplay(i % 2 == 0);
    });
    std::vector<PlayerLayer::ObserverToken> tokens;
    for (int i = 0; i < 20; ++i)
        tokens.push_back(layer->addReadyObserver([&](bool, bool) { ++calls; }));
    // Joined before the observers go, so no change is still under way when the calls are counted.
    // How many were heard depends on the interleaving and is not checked.
    setter.join();
    for (const auto& token : tokens)
        layer->removeReadyObserver(token);
    int before = calls.load();
    // Turns the final false into true, a real change that any observer left behind would have
    // counted.
    layer->setReadyForDisplay(!layer->isReadyForDisplay());
    EXPECT_EQ(calls.load(), before);
    EXPECT_TRUE(layer->isReadyForDisplay()) << "the setter ended on NO";
}

} // namespace
