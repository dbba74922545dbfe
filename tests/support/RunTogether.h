#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace testsupport {

// Runs body(thread) on that many threads at once: each waits until all have started, so that their first steps
// overlap as closely as threads allow. Returns when all have finished.
inline void runTogether(int threadCount, const std::function<void(int)>& body)
{
    std::atomic<int> waiting { threadCount };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            body(thread);
        });
    }
    for (auto& thread : threads)
        thread.join();
}

} // namespace testsupport
