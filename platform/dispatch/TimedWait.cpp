#include "platform/dispatch/TimedWait.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Runtime.h"
#include "platform/dispatch/Timeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace pf::dispatch::detail {

namespace {

    // Longer than any test should wait for work that is really running; past it a virtual wait gives up.
    constexpr double virtualWaitPatience = 30.0;
    // How long the main thread must see nothing else progress before it moves the virtual clock itself.
    constexpr double idleGrace = 0.03;
    // Beyond this a finite time-out is as good as none (and would overflow the clock's time points).
    constexpr double practicallyForever = 1e8;

} // namespace

bool timedWait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
    const std::function<bool()>& ready, double timeout, std::shared_ptr<void> keepAlive, WaitList* waiters)
{
    if (ready())
        return true;
    if (std::isnan(timeout) || timeout <= 0)
        return false;
    BlockedScope blocked(false);
    // Counted as blocked only while parked with the condition false; whoever makes it true counts us running again.
    auto park = [&] {
        if (blocked.block() && waiters)
            waiters->add(&blocked, blocked.releaser());
    };
    // Every return is made with the lock held, which guards the list.
    struct Leave {
        WaitList* waiters;
        const void* waiter;
        ~Leave()
        {
            if (waiters)
                waiters->remove(waiter);
        }
    } leave { waiters, &blocked };
    if (timeout > practicallyForever) {
        while (!ready()) {
            park();
            condition.wait(lock);
        }
        return true;
    }
    if (!Clock::isVirtual()) {
        auto until = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
        while (!ready()) {
            park();
            if (condition.wait_until(lock, until) == std::cv_status::timeout)
                return ready();
        }
        return true;
    }

    auto expired = std::make_shared<bool>(false);
    double deadline = Clock::monotonic() + timeout;
    std::mutex* mutex = lock.mutex();
    auto& timeline = Timeline::shared();
    // The waiter stops counting as blocked the moment its time-out fires, so that whoever advances the clock sees
    // it as work in progress and lets it run before moving time on again.
    auto release = blocked.releaser();
    auto event = timeline.schedule(
        deadline, [mutex, &condition, expired, keepAlive, release]() -> std::shared_ptr<WorkTicket> {
            {
                std::lock_guard guard(*mutex);
                *expired = true;
            }
            release();
            condition.notify_all();
            return nullptr;
        });

    double start = Timeline::realMonotonic();
    double idleSince = -1;
    while (!ready() && !*expired) {
        park();
        condition.wait_for(lock, std::chrono::milliseconds(5));
        if (ready() || *expired)
            break;
        double now = Timeline::realMonotonic();
        if (!Clock::isVirtual()) {
            // Back in real time: the remainder counts in real seconds.
            condition.wait_for(
                lock, std::chrono::duration<double>(std::max(0.0, deadline - Clock::monotonic())), ready);
            break;
        }
        if (Queue::isMainThread()) {
            if (!backgroundIdle()) {
                idleSince = -1;
            } else if (idleSince < 0) {
                idleSince = now;
            } else if (now - idleSince >= idleGrace) {
                // Step to the next thing due, not straight to the deadline, so that what it starts can still answer.
                double step = std::min(timeline.nextDeadline(), deadline);
                lock.unlock();
                timeline.advanceTo(step);
                lock.lock();
                idleSince = -1;
                continue;
            }
        }
        if (now - start > virtualWaitPatience) {
            std::fprintf(stderr, "pf::dispatch: a %.3f s wait on the virtual clock gave up after %.0f s of real time\n",
                timeout, virtualWaitPatience);
            break;
        }
    }
    bool result = ready();
    lock.unlock();
    timeline.cancel(event);
    lock.lock();
    return result;
}

} // namespace pf::dispatch::detail
