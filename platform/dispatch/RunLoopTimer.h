#pragma once

#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pf::dispatch {

class TimerSource;

// A timer on a run loop, on pf::Clock's monotonic time (so virtual time drives it in tests). The run loop keeps a
// valid timer alive: it fires until it is invalidated, whoever holds it; a one-shot timer becomes invalid once it has
// fired. Any thread may schedule, invalidate or read a timer.
class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Block = std::function<void(RunLoopTimer&)>;

    // On the main run loop: first fire after interval seconds (at least a tenth of a millisecond), then every
    // interval when repeating.
    static std::shared_ptr<RunLoopTimer> scheduledTimer(double interval, bool repeats, Block);
    // On the run loop of the code that schedules it: the main run loop when called on the main thread (or on a thread
    // no queue runs), otherwise the calling queue. First fire after firstFire seconds, then every interval.
    static std::shared_ptr<RunLoopTimer> scheduled(
        double firstFire, double interval, bool repeats, std::function<void()> handler);
    ~RunLoopTimer();

    // Stops the timer for good and lets go of its block; a fire already under way finishes. No effect on an invalid
    // timer; callable from the block itself.
    void invalidate();
    bool isValid() const;
    // The wall time (pf::Clock::now()) of the next fire; meaningless once invalid.
    double fireDate() const;
    double timeInterval() const { return m_interval; }
    const std::shared_ptr<Queue>& queue() const { return m_queue; }

private:
    RunLoopTimer(std::shared_ptr<Queue>, double interval, bool repeats, Block);
    void start(double firstFire);
    void fired();

    std::shared_ptr<Queue> m_queue;
    double m_interval;
    bool m_repeats;
    mutable std::mutex m_mutex;
    Block m_block;
    bool m_valid { true };
    double m_nextFire { 0 }; // monotonic
    std::shared_ptr<TimerSource> m_source;
    std::shared_ptr<RunLoopTimer> m_keepAlive;
};

} // namespace pf::dispatch
