#include "platform/dispatch/RunLoopTimer.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerSource.h"

#include <algorithm>

namespace pf::dispatch {

std::shared_ptr<RunLoopTimer> RunLoopTimer::scheduledTimer(double interval, bool repeats, Block block)
{
    interval = std::max(interval, 0.0001);
    auto timer = std::shared_ptr<RunLoopTimer>(new RunLoopTimer(Queue::main(), interval, repeats, std::move(block)));
    timer->start(interval);
    return timer;
}

std::shared_ptr<RunLoopTimer> RunLoopTimer::scheduled(
    double firstFire, double interval, bool repeats, std::function<void()> handler)
{
    auto queue = Queue::current();
    if (!queue || Queue::isMainThread())
        queue = Queue::main();
    auto timer = std::shared_ptr<RunLoopTimer>(new RunLoopTimer(std::move(queue), std::max(interval, 0.0), repeats,
        [handler = std::move(handler)](RunLoopTimer&) { handler(); }));
    timer->start(firstFire > 0 ? firstFire : 0);
    return timer;
}

RunLoopTimer::RunLoopTimer(std::shared_ptr<Queue> queue, double interval, bool repeats, Block block)
    : m_queue(std::move(queue))
    , m_interval(interval)
    , m_repeats(repeats)
    , m_block(std::move(block))
{
}

RunLoopTimer::~RunLoopTimer() = default;

void RunLoopTimer::start(double firstFire)
{
    std::lock_guard lock(m_mutex);
    m_keepAlive = shared_from_this();
    m_nextFire = Clock::monotonic() + firstFire;
    m_source = TimerSource::create(m_queue);
    m_source->setTimer(firstFire, m_repeats ? m_interval : 0);
    // The source holds the timer weakly; the keep-alive reference above ends with invalidate().
    std::weak_ptr<RunLoopTimer> weak = shared_from_this();
    m_source->setEventHandler([weak] {
        if (auto timer = weak.lock())
            timer->fired();
    });
    m_source->resume();
}

void RunLoopTimer::fired()
{
    Block block;
    std::shared_ptr<RunLoopTimer> keepAlive;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        block = m_block;
        if (m_repeats)
            m_nextFire = Clock::monotonic() + m_interval;
        keepAlive = m_keepAlive;
    }
    if (!m_repeats)
        invalidate();
    if (block)
        block(*this);
}

void RunLoopTimer::invalidate()
{
    std::shared_ptr<TimerSource> source;
    std::shared_ptr<RunLoopTimer> keepAlive;
    Block block;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        m_valid = false;
        source = std::move(m_source);
        keepAlive = std::move(m_keepAlive);
        block = std::move(m_block);
    }
    if (source)
        source->cancel();
}

bool RunLoopTimer::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_valid;
}

double RunLoopTimer::fireDate() const
{
    std::lock_guard lock(m_mutex);
    return Clock::now() + (m_nextFire - Clock::monotonic());
}

} // namespace pf::dispatch
