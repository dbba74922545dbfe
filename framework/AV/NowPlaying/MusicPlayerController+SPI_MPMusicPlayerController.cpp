/*
 * Forwards the playback speed to and from the system music player, with no range check or
 * conversion on the way.
 */
#include "framework/AV/NowPlaying/MusicPlayerController+SPI_MPMusicPlayerController.h"

namespace MusicPlayerController_SPI_MPMusicPlayerController {

int64_t spi_playbackSpeed(const pf::MusicPlayerController& receiver)
{
    return receiver.playbackSpeed();
}

void setSpi_playbackSpeed(pf::MusicPlayerController& receiver, int64_t speed)
{
    receiver.setPlaybackSpeed(speed);
}

} // namespace MusicPlayerController_SPI_MPMusicPlayerController
