#pragma once

#include "platform/av/MusicPlayerController.h"

#include <cstdint>

// The system music player's playback speed, passed through unchanged both ways.
namespace MusicPlayerController_SPI_MPMusicPlayerController {

int64_t spi_playbackSpeed(const pf::MusicPlayerController&);
void setSpi_playbackSpeed(pf::MusicPlayerController&, int64_t speed);

} // namespace MusicPlayerController_SPI_MPMusicPlayerController
