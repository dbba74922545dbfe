/*
 * Keeps one process-wide player whose setter stores a speed and appends it to a log under the
 * player's own lock. The pointer to that player has a separate lock, held while it is made, handed
 * out or dropped.
 */
#include "platform/av/MusicPlayerController.h"

#include "platform/dispatch/Testing.h"

namespace pf {

namespace {

    std::mutex& sharedLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::shared_ptr<MusicPlayerController>& sharedPlayer()
    {
        static std::shared_ptr<MusicPlayerController> player;
        return player;
    }

} // namespace

std::shared_ptr<MusicPlayerController> MusicPlayerController::systemMusicPlayer()
{
    static std::once_flag registered;
    // Registered once per process, not per player: after a reset the next call makes a fresh one,
    // while holders of the old keep it alive.
    std::call_once(registered, [] {
        testing::registerSharedInstanceReset("MusicPlayerController", [] {
            std::lock_guard lock(sharedLock());
            sharedPlayer().reset();
        });
    });
    std::lock_guard lock(sharedLock());
    if (!sharedPlayer())
        sharedPlayer() = std::make_shared<MusicPlayerController>();
    return sharedPlayer();
}

int64_t MusicPlayerController::playbackSpeed() const
{
    std::lock_guard lock(m_lock);
    return m_playbackSpeed;
}

void MusicPlayerController::setPlaybackSpeed(int64_t speed)
{
    std::lock_guard lock(m_lock);
    m_playbackSpeed = speed;
    m_log.push_back(speed);
}

std::vector<int64_t> MusicPlayerController::playbackSpeedLog() const
{
    std::lock_guard lock(m_lock);
    return m_log;
}

} // namespace pf
