#pragma once

#include "framework/AV/Engine/GVAVPlayer.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Testing.h"

#include <atomic>
#include <memory>
#include <thread>

// Lets the work handed between the engine's player queue, the media service's callback queue and the main thread
// run out: three rounds, each waiting for both queues to reach a marker while the main queue keeps draining.
inline void settlePlayer()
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
