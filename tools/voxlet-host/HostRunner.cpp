/*
 * Runs a body on a worker thread while the calling thread serves the main queue, then reports what
 * came of it. The answer callback, the worker's catch blocks and the timer compete for one shared
 * record: whichever first sets finished under the mutex decides the outcome, and the rest change
 * nothing. The winner stops the main loop, which lets run copy the outcome and then join or detach
 * the worker.
 */
#include "tools/voxlet-host/HostRunner.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// The whole text must parse as a number: "45" gives 45, while "45s", "0", "nan" and 86400 itself
// give 30.
double HostRunner::timeout()
{
    if (const char* text = std::getenv("VOXLET_HOST_TIMEOUT")) {
        char* end = nullptr;
        double seconds = std::strtod(text, &end);
        if (end != text && *end == '\0' && seconds > 0 && seconds < 86400)
            return seconds;
    }
    return 30;
}

namespace {

struct Shared {
    std::mutex mutex;
    HostRunner::Outcome outcome;
    bool finished { false };
};

void stopMainLoop()
{
    // A block on the main queue, so that a stop asked for before the loop starts is not lost.
    pf::dispatch::Queue::main()->async([] { pf::dispatch::RunLoop::stopMain(); });
}

} // namespace

HostRunner::Outcome HostRunner::run(Body body, double timeout)
{
    // Held by shared_ptr because a late answer or the timer may still touch it after run has
    // returned.
    auto shared = std::make_shared<Shared>();
    auto finish = [shared](std::optional<pf::Dictionary> answer, std::string exception) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->finished)
                return;
            shared->finished = true;
            shared->outcome.answer = std::move(answer);
            shared->outcome.exception = std::move(exception);
        }
        stopMainLoop();
    };

    // A thread can't be joined with a time limit, so the worker signals its end through this
    // promise.
    std::promise<void> returned;
    auto bodyReturned = returned.get_future();
    std::thread worker([body = std::move(body), finish, returned = std::move(returned)]() mutable {
        try {
            body([finish](pf::Dictionary answer) { finish(std::move(answer), {}); });
        } catch (const std::exception& exception) {
            finish(std::nullopt, exception.what());
        } catch (...) {
            finish(std::nullopt, "unknown exception");
        }
        returned.set_value();
    });

    // Taken before the loop starts, so answering and returning share one budget: with 30 seconds
    // and an answer after 2, the body has 28 left to return.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    pf::dispatch::Queue::main()->after(timeout, [shared] {
        std::lock_guard lock(shared->mutex);
        if (!shared->finished) {
            shared->finished = true;
            pf::dispatch::RunLoop::stopMain();
        }
    });
    pf::dispatch::RunLoop::runMain();

    Outcome outcome;
    {
        std::lock_guard lock(shared->mutex);
        outcome = shared->outcome;
    }
    // A body that answered usually returns at once; one that did not may be blocked for good.
    if (bodyReturned.wait_until(deadline) == std::future_status::ready)
        worker.join();
    else {
        outcome.bodyStillRunning = true;
        worker.detach();
    }
    return outcome;
}
