/*
 * Checks that the free functions for the playback speed hand 64-bit values to the shared system
 * music player and back without changing them.
 */
#include "framework/AV/NowPlaying/MusicPlayerController+SPI_MPMusicPlayerController.h"
#include "platform/dispatch/Testing.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace MusicPlayerController_SPI_MPMusicPlayerController;

TEST(MusicPlayerControllerSPI, ThePlaybackSpeedPassesThroughUnchangedBothWays)
{
    // Starts from a fresh player with speed 0 and an empty log.
    pf::testing::resetSharedInstances();
    auto player = pf::MusicPlayerController::systemMusicPlayer();
    EXPECT_EQ(spi_playbackSpeed(*player), 0);
    // 1 << 40 would become 0 if it were cut to 32 bits.
    const int64_t speeds[]
        = { 2, -1, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), int64_t { 1 } << 40, 0 };
    for (int64_t speed : speeds) {
        SCOPED_TRACE(speed);
        setSpi_playbackSpeed(*player, speed);
        EXPECT_EQ(player->playbackSpeed(), speed) << "what the music player got";
        EXPECT_EQ(spi_playbackSpeed(*player), speed);
    }
    // One logged call per set, in order.
    EXPECT_EQ(player->playbackSpeedLog(), std::vector<int64_t>(std::begin(speeds), std::end(speeds)));
    pf::testing::resetSharedInstances();
}

} // namespace
