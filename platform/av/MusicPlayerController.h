#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// The system music player, as far as its playback speed goes: a signed 64-bit value that the stand-in keeps as it
// is given (0 until set) and records on every set. Safe from any thread.
class MusicPlayerController : public Object {
public:
    // Made on first use; tests drop it through pf::testing::resetSharedInstances.
    static std::shared_ptr<MusicPlayerController> systemMusicPlayer();

    int64_t playbackSpeed() const;
    void setPlaybackSpeed(int64_t);
    // Every value set, in order.
    std::vector<int64_t> playbackSpeedLog() const;

    String className() const override { return "MusicPlayerController"; }

private:
    mutable std::mutex m_lock;
    int64_t m_playbackSpeed { 0 };
    std::vector<int64_t> m_log;
};

} // namespace pf
