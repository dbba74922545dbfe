#pragma once

#include "platform/dispatch/Runtime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pf::dispatch {
class Queue;
}

namespace pf::dispatch::detail {

// Marks the end of one piece of work that a timeline event handed to a queue, so that a virtual-time advance can let
// it finish before the clock moves on.
class WorkTicket {
public:
    explicit WorkTicket(std::shared_ptr<Queue> queue)
        : m_queue(std::move(queue))
    {
    }
    void markDone();
    bool isDone() const { return m_done.load(std::memory_order_acquire); }
    // Waits at most realSeconds of real time.
    bool waitFor(double realSeconds);
    Queue* queue() const { return m_queue.get(); }

private:
    std::shared_ptr<Queue> m_queue;
    std::atomic<bool> m_done { false };
    std::mutex m_mutex;
    std::condition_variable m_condition;
};

// Everything scheduled on pf::Clock's monotonic time. In real mode one thread fires due events; in virtual mode only
// advance() does, in deadline order (insertion order for equal deadlines).
class Timeline {
public:
    using EventId = uint64_t;
    // Runs on the timeline thread or inside advance(): it must only hand work on. It may answer a ticket for that work.
    using Fire = std::function<std::shared_ptr<WorkTicket>()>;

    static Timeline& shared();
    static double realMonotonic();

    EventId schedule(double deadline, Fire);
    bool cancel(EventId);
    // Earliest pending deadline, or infinity.
    double nextDeadline();

    bool virtualTime(double& wallStart, double& now) const
    {
        if (!m_virtual.load(std::memory_order_acquire))
            return false;
        wallStart = m_wallStart.load(std::memory_order_relaxed);
        now = m_virtualNow.load(std::memory_order_acquire);
        return true;
    }
    void setVirtual(double wallStart, double realNow);
    void setReal(double realNow);
    // Fires every event due up to the target in deadline order, and runs the instant of each to quiescence before
    // the next (see settleInstant); advanceTo(now) runs only the present instant out.
    void advance(double seconds);
    void advanceTo(double target);

private:
    Timeline() = default;
    void ensureThread();
    void threadMain();
    void rebase(double delta);

    struct Key {
        double deadline;
        EventId id;
        bool operator<(const Key& other) const
        {
            return deadline < other.deadline || (deadline == other.deadline && id < other.id);
        }
    };

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::map<Key, Fire> m_events;
    std::map<EventId, double> m_deadlines;
    EventId m_nextId { 1 };
    bool m_threadStarted { false };
    std::atomic<bool> m_virtual { false };
    std::atomic<double> m_wallStart { 0 };
    std::atomic<double> m_virtualNow { 0 };
};

} // namespace pf::dispatch::detail
