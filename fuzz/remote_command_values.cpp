// Each 25 bytes of the input are one remote command: which command, the event type, the rate (float bits), the
// interval and the position (double bits, so NaN, infinities and huge values all come). Every command must answer 0,
// or 200 for a rate step at a speed limit, and the player must be left with a position that is a number within what
// a media time holds and a speed index from the table.
#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/GVRemlinkController.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void settle()
{
    pf::testing::runMainUntilIdle();
    pf::testing::runMainUntilIdle();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::shared_ptr<GVRemlinkController> controller = [] {
        pf::Clock::setVirtual();
        // The player queue on the main queue keeps every command's work on this thread.
        GVAVPlayer::setBackgroundAVPlayerQueueEnabled(false);
        pf::MediaService::shared().load(pf::Dictionary { { "assets",
            pf::Array { pf::Dictionary { { "url", "https://example.com/hour.mp3" }, { "duration", 3600 } } } } });
        auto engine = GVAVPlayer::sharedPlayer();
        engine->setCurrentItem(GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/hour.mp3")));
        settle();
        return GVRemlinkController::initWithPlayer(engine);
    }();
    auto engine = controller->player();
    auto center = engine->commandCenter();
    const std::shared_ptr<pf::RemoteCommand> commands[] = { center->pauseCommand, center->playCommand,
        center->stopCommand, center->togglePlayPauseCommand, center->nextTrackCommand, center->previousTrackCommand,
        center->seekForwardCommand, center->seekBackwardCommand, center->changePlaybackRateCommand,
        center->skipBackwardCommand, center->skipForwardCommand, center->changePlaybackPositionCommand };
    constexpr size_t record = 25;
    for (size_t offset = 0; offset + record <= size; offset += record) {
        const uint8_t* bytes = data + offset;
        const auto& command = commands[bytes[0] % 12];
        pf::RemoteCommandEvent event;
        event.type = bytes[1] % 4;
        event.shouldDeferToPlaybackQueuePosition = bytes[1] & 4;
        std::memcpy(&event.playbackRate, bytes + 1, sizeof(float));
        std::memcpy(&event.interval, bytes + 5, sizeof(double));
        std::memcpy(&event.positionTime, bytes + 13, sizeof(double));
        uint64_t speedBefore = engine->playbackSpeed();
        int64_t status = command->send(event);
        bool limit = command == center->changePlaybackRateCommand
            && ((event.playbackRate == -1.0f && GVAVPlayer::isMaxSpeed(speedBefore))
                || (event.playbackRate == -2.0f && GVAVPlayer::isMinSpeed(speedBefore)));
        if (status != (limit ? 200 : 0))
            std::abort();
        settle();
        double position = engine->currentTime();
        if (std::isnan(position) || position < 0 || position > 9223372036.854775807)
            std::abort();
        if (engine->playbackSpeed() > 4)
            std::abort();
    }
    engine->endSeek();
    engine->pause();
    settle();
    return 0;
}
