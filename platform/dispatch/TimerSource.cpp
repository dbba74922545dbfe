/*
 * Turns timeline events into handler runs on a queue, merging fires that the queue has not caught
 * up with. setTimer() arms an event; fired() counts it, arms the next one and queues runHandler(),
 * unless a run is already queued or the timer is suspended. resume() queues the run that a
 * suspension held back. One mutex guards the state but is released before a handler runs, and a
 * generation number lets fired() drop events armed by an earlier setTimer().
 */
#include "platform/dispatch/TimerSource.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Timeline.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace pf::dispatch {

std::shared_ptr<TimerSource> TimerSource::create(std::shared_ptr<Queue> queue)
{
    if (!queue)
        queue = Queue::global();
    // std::make_shared cannot reach the private constructor, and shared_from_this() needs the
    // object to be owned by a shared_ptr.
    return std::shared_ptr<TimerSource>(new TimerSource(std::move(queue)));
}

TimerSource::TimerSource(std::shared_ptr<Queue> queue)
    : m_queue(std::move(queue))
{
}

void TimerSource::setTimer(double start, double interval, double leeway)
{
    uint64_t previous;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        previous = std::exchange(m_event, 0);
        // The old event may already be off the timeline and waiting for m_mutex, where cancelling
        // comes too late; the new generation makes fired() ignore it.
        ++m_generation;
        m_deadline = Clock::monotonic() + (start > 0 ? start : 0);
        m_interval = interval > 0 && std::isfinite(interval) ? interval : 0;
        m_leeway = leeway > 0 ? leeway : 0;
        m_firesPending = 0;
        scheduleLocked();
    }
    if (previous)
        detail::Timeline::shared().cancel(previous);
}

void TimerSource::setEventHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    if (!m_cancelled)
        m_eventHandler = std::move(handler);
}

void TimerSource::setCancelHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    if (!m_cancelled)
        m_cancelHandler = std::move(handler);
}

// The caller holds m_mutex, so even an event that is due at once cannot get into fired() before
// m_event is stored. The closure's reference keeps the timer alive while it is armed.
void TimerSource::scheduleLocked()
{
    m_event = detail::Timeline::shared().schedule(
        m_deadline, [self = shared_from_this(), generation = m_generation, deadline = m_deadline] {
            return std::static_pointer_cast<detail::WorkTicket>(self->fired(generation, deadline));
        });
}

std::shared_ptr<void> TimerSource::fired(uint64_t generation, double deadline)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled || generation != m_generation)
        return nullptr;
    m_event = 0;
    ++m_firesPending;
    if (m_interval > 0) {
        double next = deadline + m_interval;
        if (!Clock::isVirtual()) {
            // Real time may have left us behind (a busy machine): skip the missed fires instead of bursting them.
            double now = Clock::monotonic();
            // The next fire stays on the original grid. With deadline 10, interval 2 and now 15,
            // next goes from 12 to 16; with now exactly 16, the small addend rounds up one step
            // more, to 18, so next lies after now.
            if (next <= now)
                next += m_interval * std::ceil((now - next) / m_interval + 1e-9);
        }
        m_deadline = next;
        scheduleLocked();
    }
    if (m_suspendCount > 0 || m_handlerQueued)
        return nullptr;
    m_handlerQueued = true;
    auto ticket = std::make_shared<detail::WorkTicket>(m_queue);
    m_queue->async([self = shared_from_this(), ticket] {
        self->runHandler();
        ticket->markDone();
    });
    return ticket;
}

void TimerSource::queueHandlerLocked()
{
    m_handlerQueued = true;
    m_queue->async([self = shared_from_this()] { self->runHandler(); });
}

void TimerSource::runHandler()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        m_handlerQueued = false;
        // A suspension that came after queueing leaves m_firesPending untouched, so resume() can
        // still deliver those fires.
        if (m_cancelled || m_suspendCount > 0)
            return;
        m_lastData = std::exchange(m_firesPending, 0);
        handler = m_eventHandler;
    }
    // Called on a copy and without the lock, so the handler may itself call setTimer(), data() or
    // cancel().
    if (handler)
        handler();
}

void TimerSource::resume()
{
    std::lock_guard lock(m_mutex);
    if (m_suspendCount == 0)
        throw std::logic_error("pf::dispatch: resume of a timer that is not suspended");
    // Suspensions nest, so only the resume() that brings the count to zero delivers, and a run
    // already queued will pick up the pending fires itself.
    if (--m_suspendCount == 0 && !m_cancelled && m_firesPending > 0 && !m_handlerQueued)
        queueHandlerLocked();
}

void TimerSource::suspend()
{
    std::lock_guard lock(m_mutex);
    ++m_suspendCount;
}

void TimerSource::cancel()
{
    std::function<void()> eventHandler;
    std::function<void()> cancelHandler;
    uint64_t event;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        event = std::exchange(m_event, 0);
        // The handlers move into locals so that their captures are destroyed after the lock is
        // released; those may reach back into this timer.
        eventHandler = std::move(m_eventHandler);
        cancelHandler = std::move(m_cancelHandler);
        m_eventHandler = nullptr;
        m_cancelHandler = nullptr;
    }
    if (event)
        detail::Timeline::shared().cancel(event);
    if (cancelHandler)
        m_queue->async(std::move(cancelHandler));
}

bool TimerSource::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

double TimerSource::interval() const
{
    std::lock_guard lock(m_mutex);
    return m_interval;
}

double TimerSource::leeway() const
{
    std::lock_guard lock(m_mutex);
    return m_leeway;
}

uint64_t TimerSource::data() const
{
    std::lock_guard lock(m_mutex);
    return m_lastData;
}

} // namespace pf::dispatch
