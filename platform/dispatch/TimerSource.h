#pragma once

#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace pf::dispatch {

// A timer on pf::Clock's monotonic time whose handler runs on a queue. Like every source it starts suspended: set the
// timer and the handler, then resume(). While the timer is active the system keeps it; cancel() ends it and lets go of
// the handlers (which often keep the timer themselves).
class TimerSource : public std::enable_shared_from_this<TimerSource> {
public:
    static std::shared_ptr<TimerSource> create(std::shared_ptr<Queue>);

    // First fire start seconds from now, then every interval seconds (0, negative or infinite: once). leeway is how
    // late a fire may be; this clock is never late on purpose.
    void setTimer(double start, double interval, double leeway = 0);
    void setEventHandler(std::function<void()>);
    void setCancelHandler(std::function<void()>);

    void resume();
    // Fires that fall due while suspended are delivered as one on resume().
    void suspend();
    void cancel();
    bool isCancelled() const;

    double interval() const;
    double leeway() const;
    // Fires since the handler last ran (more than one when fires came faster than the queue ran the handler).
    uint64_t data() const;

private:
    explicit TimerSource(std::shared_ptr<Queue>);
    void scheduleLocked();
    // Answers the work ticket of the handler it queued, if any (an opaque detail::WorkTicket).
    std::shared_ptr<void> fired(uint64_t generation, double deadline);
    void queueHandlerLocked();
    void runHandler();

    std::shared_ptr<Queue> m_queue;
    mutable std::mutex m_mutex;
    std::function<void()> m_eventHandler;
    std::function<void()> m_cancelHandler;
    double m_deadline { 0 };
    double m_interval { 0 };
    double m_leeway { 0 };
    uint64_t m_generation { 0 };
    uint64_t m_event { 0 };
    int m_suspendCount { 1 };
    bool m_cancelled { false };
    bool m_handlerQueued { false };
    uint64_t m_firesPending { 0 };
    uint64_t m_lastData { 0 };
};

} // namespace pf::dispatch
