#include "platform/dispatch/RunLoopTimer.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerSource.h"

#include <algorithm>

namespace pf::dispatch {

std::shared_ptr<RunLoopTimer> RunLoopTimer::scheduledTimer(double interval, bool repeats, Block block)
{
    auto timer = std::shared_ptr<RunLoopTimer>(new RunLoopTimer(interval, repeats, std::move(block)));
    timer->start();
    return timer;
}

RunLoopTimer::RunLoopTimer(double interval, bool repeats, Block block)
    : m_interval(std::max(interval, 0.0001))
    , m_repeats(repeats)
    , m_block(std::move(block))
{
}

RunLoopTimer::~RunLoopTimer() = default;

void RunLoopTimer::start()
{
    std::lock_guard lock(m_mutex);
    m_keepAlive = shared_from_this();
    m_nextFire = Clock::monotonic() + m_interval;
    m_source = TimerSource::create(Queue::main());
    m_source->setTimer(m_interval, m_repeats ? m_interval : 0);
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
