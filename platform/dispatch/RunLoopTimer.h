#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace pf::dispatch {

class TimerSource;

// A timer scheduled on the main run loop: its block runs on the main thread, on pf::Clock's monotonic time. The run
// loop keeps a valid timer alive; a one-shot timer becomes invalid once it has fired, a repeating one when it is
// invalidated. Any thread may schedule, invalidate or read a timer.
class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Block = std::function<void(RunLoopTimer&)>;

    // First fire after interval seconds (at least a tenth of a millisecond), then every interval when repeating.
    static std::shared_ptr<RunLoopTimer> scheduledTimer(double interval, bool repeats, Block);
    ~RunLoopTimer();

    // Stops the timer for good and lets go of its block; no effect on an invalid timer.
    void invalidate();
    bool isValid() const;
    // The wall time (pf::Clock::now()) of the next fire; meaningless once invalid.
    double fireDate() const;
    double timeInterval() const { return m_interval; }

private:
    RunLoopTimer(double interval, bool repeats, Block);
    void start();
    void fired();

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
