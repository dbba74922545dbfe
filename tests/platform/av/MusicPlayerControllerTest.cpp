/*
 * Checks that the system music player is one shared object until the shared instances are reset,
 * and that its speed log loses nothing when several threads write to it. Both tests reset first,
 * because the player and its log outlive a test.
 */
#include "platform/av/MusicPlayerController.h"
#include "platform/dispatch/Testing.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using pf::MusicPlayerController;

TEST(MusicPlayerControllerTest, OnePlayerPerProcessUntilTestsDropIt)
{
    pf::testing::resetSharedInstances();
    auto player = MusicPlayerController::systemMusicPlayer();
    EXPECT_EQ(MusicPlayerController::systemMusicPlayer(), player);
    player->setPlaybackSpeed(3);
    // The old player is still held here, so the new one cannot be given its address and the
    // inequality below is meaningful.
    pf::testing::resetSharedInstances();
    auto fresh = MusicPlayerController::systemMusicPlayer();
    EXPECT_NE(fresh, player);
    EXPECT_EQ(fresh->playbackSpeed(), 0);
    EXPECT_TRUE(fresh->playbackSpeedLog().empty());
}

TEST(MusicPlayerControllerTest, SpeedsSetFromManyThreadsAreAllRecorded)
{
    pf::testing::resetSharedInstances();
    auto player = MusicPlayerController::systemMusicPlayer();
    constexpr int threads = 4, each = 500;
    std::vector<std::thread> setters;
    for (int thread = 0; thread < threads; ++thread) {
        // Thread t sets the speeds from t * 500 to t * 500 + 499. The ranges do not overlap, so
        // the complete log holds every number from 0 to 1999 once.
        setters.emplace_back([player, thread] {
            for (int index = 0; index < each; ++index)
                player->setPlaybackSpeed(thread * each + index);
        });
    }
    for (auto& setter : setters)
        setter.join();
    auto log = player->playbackSpeedLog();
    ASSERT_EQ(log.size(), size_t { threads * each });
    // The threads interleave differently on each run, so only the sorted log can be compared.
    std::sort(log.begin(), log.end());
    for (int64_t index = 0; index < threads * each; ++index)
        ASSERT_EQ(log[index], index);
    pf::testing::resetSharedInstances();
}

} // namespace
