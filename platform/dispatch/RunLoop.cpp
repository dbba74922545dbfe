/*
 * Keeps the main thread running main-queue blocks, sleeping when there are none, until a flag that
 * other threads may set ends the loop.
 */
#include "platform/dispatch/RunLoop.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Runtime.h"

#include <atomic>
#include <stdexcept>

namespace pf::dispatch {

namespace {

    std::atomic<bool> g_running { false };
    std::atomic<bool> g_stopRequested { false };

} // namespace

void RunLoop::runMain()
{
    if (!Queue::isMainThread())
        throw std::logic_error("pf::dispatch: the main run loop runs only on the main thread");
    g_stopRequested.store(false);
    g_running.store(true);
    while (!g_stopRequested.load()) {
        if (!detail::runOneMainBlock())
            detail::waitForMainWork(0.25);
    }
    g_running.store(false);
}

void RunLoop::stopMain()
{
    g_stopRequested.store(true);
    // Otherwise a sleeping loop might see the flag only after its 0.25 s wait.
    detail::wakeMain();
}

bool RunLoop::isRunning()
{
    return g_running.load();
}

} // namespace pf::dispatch
