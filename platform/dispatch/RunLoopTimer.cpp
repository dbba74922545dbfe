/*
 * Ties a handler to a TimerSource on the queue picked at scheduling time. Holding a handler is
 * what makes the timer valid: a fire copies it out under the mutex, and invalidation empties it
 * and cancels the source.
 */
#include "platform/dispatch/RunLoopTimer.h"

#include "platform/dispatch/TimerSource.h"

namespace pf::dispatch {

RunLoopTimer::RunLoopTimer(std::shared_ptr<Queue> queue, double interval, bool repeats)
    : m_queue(std::move(queue))
    , m_interval(interval)
    , m_repeats(repeats)
{
}

RunLoopTimer::~RunLoopTimer()
{
    if (m_source)
        m_source->cancel();
}

std::shared_ptr<RunLoopTimer> RunLoopTimer::scheduled(
    double firstFire, double interval, bool repeats, std::function<void()> handler)
{
    auto queue = Queue::current();
    // On the main thread the main queue wins, even inside a block of another queue.
    if (!queue || Queue::isMainThread())
        queue = Queue::main();
    auto timer = std::shared_ptr<RunLoopTimer>(new RunLoopTimer(queue, interval, repeats));
    timer->m_handler = std::move(handler);
    timer->m_source = TimerSource::create(queue);
    // The source holds the timer only weakly: the owner's reference decides how long it lives.
    std::weak_ptr<RunLoopTimer> weakTimer = timer;
    timer->m_source->setEventHandler([weakTimer] {
        if (auto strongTimer = weakTimer.lock())
            strongTimer->fire();
    });
    timer->m_source->setTimer(firstFire > 0 ? firstFire : 0, repeats ? interval : 0);
    timer->m_source->resume();
    return timer;
}

void RunLoopTimer::fire()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that it runs without the mutex, which is not recursive: the handler may call
        // invalidate() itself.
        handler = m_handler;
    }
    if (!handler)
        return;
    // Done before the call, so a one-shot handler already sees isValid() answer false.
    if (!m_repeats)
        invalidate();
    handler();
}

void RunLoopTimer::invalidate()
{
    std::shared_ptr<TimerSource> source;
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        source = m_source;
        // Moved to a local so that what it captured is destroyed after the lock is released.
        handler = std::move(m_handler);
        m_handler = nullptr;
    }
    if (source)
        source->cancel();
}

bool RunLoopTimer::isValid() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_handler);
}

} // namespace pf::dispatch
