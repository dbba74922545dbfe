#pragma once

#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pf::dispatch {

class TimerSource;

// A timer that fires on the run loop of the code that scheduled it: the main run loop when scheduled on the main
// thread (or on a thread no queue runs), otherwise the queue the scheduling code runs on. Times are pf::Clock
// monotonic seconds, so virtual time drives it in tests. The handler is kept until invalidate(); a one-shot timer
// invalidates itself after its fire.
class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    // Fires first after firstFire seconds, then every interval seconds when repeats is set.
    static std::shared_ptr<RunLoopTimer> scheduled(
        double firstFire, double interval, bool repeats, std::function<void()> handler);
    ~RunLoopTimer();

    // Stops further fires and lets go of the handler; a fire already under way finishes. Callable from any thread,
    // the handler included.
    void invalidate();
    bool isValid() const;
    double interval() const { return m_interval; }
    const std::shared_ptr<Queue>& queue() const { return m_queue; }

private:
    RunLoopTimer(std::shared_ptr<Queue>, double interval, bool repeats);
    void fire();

    std::shared_ptr<Queue> m_queue;
    double m_interval;
    bool m_repeats;
    mutable std::mutex m_mutex;
    std::function<void()> m_handler;
    std::shared_ptr<TimerSource> m_source;
};

} // namespace pf::dispatch
