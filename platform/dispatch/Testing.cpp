/*
 * Drives the main queue and the virtual clock by hand from the main thread, and keeps a list of
 * named resets. Both run helpers alternate between draining main-queue blocks and short sleeps
 * that give worker threads time to hand over more. The one that waits for a predicate also moves
 * virtual time forward, but only after everything has looked idle for a while. A limit in real
 * time keeps stuck background work from holding a virtual-time or idle wait for good.
 */
#include "platform/dispatch/Testing.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Runtime.h"
#include "platform/dispatch/Timeline.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pf::testing {

namespace {

    // However long background work takes, a helper that waits for it gives up after this much real time.
    constexpr double realPatience = 30.0;

    void requireMainThread(const char* function)
    {
        if (!dispatch::Queue::isMainThread())
            throw std::logic_error(std::string("pf::testing::") + function + " runs only on the main thread");
    }

    struct ResetRegistry {
        std::mutex mutex;
        std::vector<std::pair<std::string, std::function<void()>>> resets;
    };

    ResetRegistry& resetRegistry()
    {
        // Never deleted, so it stays usable while static objects are destroyed at exit.
        static ResetRegistry* registry = new ResetRegistry;
        return *registry;
    }

} // namespace

size_t runMainUntilIdle()
{
    requireMainThread("runMainUntilIdle");
    size_t ran = 0;
    double start = dispatch::detail::Timeline::realMonotonic();
    for (;;) {
        while (dispatch::detail::runOneMainBlock())
            ++ran;
        // The order matters: a worker may queue a main block as its last act, and asking about the
        // main queue first could miss it.
        if (dispatch::detail::backgroundIdle() && !dispatch::detail::mainHasWork())
            return ran;
        if (dispatch::detail::Timeline::realMonotonic() - start > realPatience) {
            std::fprintf(
                stderr, "pf::testing::runMainUntilIdle: background work still runs after %.0f s\n", realPatience);
            return ran;
        }
        dispatch::detail::waitForMainWork(0.001);
    }
}

bool runMainUntil(const std::function<bool()>& predicate, double timeout)
{
    requireMainThread("runMainUntil");
    // Written this way round so that NaN becomes 0 too. With 0, blocks already waiting still run
    // and the predicate is still asked.
    if (!(timeout >= 0))
        timeout = 0;
    double deadline = Clock::monotonic() + timeout;
    double start = dispatch::detail::Timeline::realMonotonic();
    // Background work must look idle for a moment before the clock moves: a waiter that was just signalled still
    // counts as blocked until its thread runs.
    constexpr double idleGrace = 0.03;
    double idleSince = -1;
    for (;;) {
        while (dispatch::detail::runOneMainBlock()) {
            // Asked after each block, so blocks behind the one that satisfied it stay queued.
            if (predicate())
                return true;
        }
        if (predicate())
            return true;
        if (Clock::monotonic() >= deadline)
            return false;
        if (Clock::isVirtual()) {
            if (dispatch::detail::backgroundIdle() && !dispatch::detail::mainHasWork()) {
                double now = dispatch::detail::Timeline::realMonotonic();
                if (idleSince < 0)
                    idleSince = now;
                if (now - idleSince >= idleGrace) {
                    auto& timeline = dispatch::detail::Timeline::shared();
                    // One step at a time, so the predicate is asked between events: at time 10
                    // with a timeout of 5 and something due at 12, the clock goes to 12 first and
                    // to 15 only if nothing else comes due.
                    timeline.advanceTo(std::min(timeline.nextDeadline(), deadline));
                    idleSince = -1;
                    continue;
                }
            } else {
                // Any sign of work starts the grace period afresh.
                idleSince = -1;
            }
            if (dispatch::detail::Timeline::realMonotonic() - start > realPatience) {
                std::fprintf(
                    stderr, "pf::testing::runMainUntil: background work still runs after %.0f s\n", realPatience);
                return predicate();
            }
        }
        // Kept to 1 ms because a worker can make the predicate true without queueing a main block.
        dispatch::detail::waitForMainWork(std::min(0.001, std::max(0.0, deadline - Clock::monotonic())));
    }
}

void settleVirtualClock()
{
    double wallStart;
    double now;
    auto& timeline = dispatch::detail::Timeline::shared();
    if (timeline.virtualTime(wallStart, now))
        timeline.advanceTo(now);
}

void registerSharedInstanceReset(const std::string& name, std::function<void()> reset)
{
    auto& registry = resetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = std::find_if(
        registry.resets.begin(), registry.resets.end(), [&](auto& entry) { return entry.first == name; });
    // A replacement keeps its old place in the order: after A, B and A again, B is still reset
    // before A.
    if (it != registry.resets.end())
        it->second = std::move(reset);
    else
        registry.resets.emplace_back(name, std::move(reset));
}

void resetSharedInstances()
{
    // Copied so that the resets run without the registry's mutex and may register again
    // themselves.
    std::vector<std::function<void()>> resets;
    {
        auto& registry = resetRegistry();
        std::lock_guard lock(registry.mutex);
        for (auto& entry : registry.resets)
            resets.push_back(entry.second);
    }
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) {
        if (*it)
            (*it)();
    }
}

} // namespace pf::testing
