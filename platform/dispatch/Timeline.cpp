/*
 * Keeps pending callbacks in deadline order and fires them on real or virtual time. schedule() and
 * cancel() keep two maps in step under one mutex: one ordered by deadline and id, the other giving
 * an event's deadline from its id. In real mode a detached thread sleeps until the first deadline;
 * in virtual mode it idles and advanceTo() fires events on its caller's thread, moving the clock
 * from deadline to deadline. Switching modes shifts pending deadlines so that the remaining delays
 * survive.
 */
#include "platform/dispatch/Timeline.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace pf::dispatch::detail {

void WorkTicket::markDone()
{
    {
        // The flag changes under the mutex, so a waiter cannot test it, miss the notify and then
        // sleep out its whole timeout.
        std::lock_guard lock(m_mutex);
        m_done.store(true, std::memory_order_release);
    }
    m_condition.notify_all();
}

bool WorkTicket::waitFor(double realSeconds)
{
    std::unique_lock lock(m_mutex);
    return m_condition.wait_for(lock, std::chrono::duration<double>(realSeconds), [&] { return isDone(); });
}

Timeline& Timeline::shared()
{
    // Never destroyed: detached threads and late timers may still reach it while the process exits.
    static Timeline* timeline = new Timeline;
    return *timeline;
}

double Timeline::realMonotonic()
{
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

Timeline::EventId Timeline::schedule(double deadline, Fire fire)
{
    // NaN compares false with everything and would break the map's ordering, so it counts as
    // deadline 0.
    if (std::isnan(deadline))
        deadline = 0;
    EventId id;
    bool wakeThread;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        auto added = m_events.emplace(Key { deadline, id }, std::move(fire)).first;
        m_deadlines.emplace(id, deadline);
        ensureThread();
        // The thread only needs waking when it must fire sooner than it planned; in virtual time it never fires, and
        // a wake per re-armed timer would cost a thread switch per tick.
        wakeThread = !m_virtual.load() && added == m_events.begin();
    }
    if (wakeThread)
        m_condition.notify_all();
    return id;
}

// True means the event was still pending and will not fire. False covers an unknown id and an
// event already taken off to fire, whose callback may be running right now.
bool Timeline::cancel(EventId id)
{
    Fire removed;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_deadlines.find(id);
        if (it == m_deadlines.end())
            return false;
        auto event = m_events.find(Key { it->second, id });
        removed = std::move(event->second);
        m_events.erase(event);
        m_deadlines.erase(it);
    }
    // The closure (and whatever it keeps alive) goes outside the lock.
    return true;
}

double Timeline::nextDeadline()
{
    std::lock_guard lock(m_mutex);
    return m_events.empty() ? std::numeric_limits<double>::infinity() : m_events.begin()->first.deadline;
}

// The caller holds m_mutex. Map keys are const, so the map is rebuilt; ids stay the same, which
// keeps the order among equal deadlines.
void Timeline::rebase(double delta)
{
    std::map<Key, Fire> events;
    for (auto& [key, fire] : m_events) {
        events.emplace(Key { key.deadline + delta, key.id }, std::move(fire));
        m_deadlines[key.id] = key.deadline + delta;
    }
    m_events = std::move(events);
}

void Timeline::setVirtual(double wallStart, double realNow)
{
    {
        std::lock_guard lock(m_mutex);
        double oldNow = m_virtual.load() ? m_virtualNow.load() : realNow;
        // With the old clock at 50, an event due at 53 moves to 3 and still has three seconds to
        // go when the clock restarts at 0.
        rebase(-oldNow);
        m_wallStart.store(wallStart);
        m_virtualNow.store(0);
        // Stored last, with release, so that virtualTime() sees both values above once it sees the
        // flag.
        m_virtual.store(true, std::memory_order_release);
    }
    m_condition.notify_all();
}

void Timeline::setReal(double realNow)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_virtual.load())
            return;
        // With virtual time at 3 and real time at 100, an event due at 5 moves to 102.
        rebase(realNow - m_virtualNow.load());
        m_virtual.store(false, std::memory_order_release);
    }
    m_condition.notify_all();
}

void Timeline::advance(double seconds)
{
    if (!m_virtual.load(std::memory_order_acquire) || !(seconds > 0))
        return;
    advanceTo(m_virtualNow.load() + seconds);
}

void Timeline::advanceTo(double target)
{
    bool reportedIO = false;
    for (;;) {
        // The instant the clock stands at runs out before anything later fires.
        settleInstant(reportedIO);
        Fire fire;
        {
            std::lock_guard lock(m_mutex);
            if (!m_virtual.load())
                return;
            if (m_events.empty() || m_events.begin()->first.deadline > target) {
                // A target behind the present leaves the clock where it is.
                if (target > m_virtualNow.load())
                    m_virtualNow.store(target, std::memory_order_release);
                return;
            }
            auto first = m_events.begin();
            if (first->first.deadline > m_virtualNow.load())
                m_virtualNow.store(first->first.deadline, std::memory_order_release);
            fire = std::move(first->second);
            m_deadlines.erase(first->first.id);
            m_events.erase(first);
        }
        // What it hands on is waited for by the next round's settling, with everything that work hands on in turn.
        fire();
    }
}

void Timeline::ensureThread()
{
    if (m_threadStarted)
        return;
    m_threadStarted = true;
    std::thread([this] { threadMain(); }).detach();
}

void Timeline::threadMain()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_virtual.load() || m_events.empty()) {
            m_condition.wait(lock);
            continue;
        }
        double deadline = m_events.begin()->first.deadline;
        double now = realMonotonic();
        if (deadline > now) {
            // An infinite deadline has no valid conversion to the clock's own duration, so sleeps
            // are capped at an hour and the loop looks again.
            m_condition.wait_for(lock, std::chrono::duration<double>(std::min(deadline - now, 3600.0)));
            continue;
        }
        auto first = m_events.begin();
        Fire fire = std::move(first->second);
        m_deadlines.erase(first->first.id);
        m_events.erase(first);
        lock.unlock();
        fire();
        // Whatever the closure keeps alive is released before relocking, since its destructors may
        // call back into the timeline.
        fire = nullptr;
        lock.lock();
    }
}

} // namespace pf::dispatch::detail
