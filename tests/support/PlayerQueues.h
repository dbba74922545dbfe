#pragma once

#include "framework/AV/Engine/GVAVPlayer.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace testsupport {

// Lets the work handed between the player queue, the platform's callback queue and the main thread run out,
// without moving the clock: a marker through each serial queue, and the main queue drained until they are back.
inline void settlePlayerQueues()
{
    for (int round = 0; round < 3; ++round) {
        auto done = std::make_shared<std::atomic<int>>(0);
        for (const auto& queue : { GVAVPlayer::playerQueue(), pf::MediaService::callbackQueue() })
            queue->async([done] { ++*done; });
        while (done->load() < 2) {
            pf::testing::runMainUntilIdle();
            std::this_thread::yield();
        }
        pf::testing::runMainUntilIdle();
    }
}

// Moves the virtual clock in small steps, so that work handed between the player queue and the main thread keeps
// up with it.
inline void advancePlayerClock(double seconds)
{
    double left = seconds;
    while (left > 1e-9) {
        double step = std::min(left, 0.25);
        pf::Clock::advance(step);
        settlePlayerQueues();
        left -= step;
    }
}

} // namespace testsupport
