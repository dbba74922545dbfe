/*
 * Holds one activity's state and decides when it should yield. The scheduler calls configure
 * before it hands the activity out, and beginRun just before the run. The calls that handlers make
 * settle their result under m_mutex and record it after unlocking, so the scenario's lock is not
 * taken inside the activity's.
 */
#include "platform/scheduler/BackgroundActivity.h"

#include "platform/dispatch/Clock.h"
#include "platform/scheduler/SchedulerScenario.h"

#include <string>

namespace pf {

BackgroundActivity::BackgroundActivity(const String& identifier, uint64_t generation)
    : m_identifier(identifier)
    , m_generation(generation)
{
}

BackgroundActivity::State BackgroundActivity::state() const
{
    State state;
    {
        std::lock_guard lock(m_mutex);
        state = m_state;
    }
    SchedulerScenario::shared().record("activity.state -> " + std::to_string(state));
    return state;
}

bool BackgroundActivity::setState(State state)
{
    bool accepted;
    {
        std::lock_guard lock(m_mutex);
        // Only the target state is checked, not whether it may follow the current one.
        accepted = !m_refusedStates.count(state);
        if (accepted)
            m_state = state;
    }
    SchedulerScenario::shared().record(
        "activity.setState " + std::to_string(state) + (accepted ? " -> ok" : " -> refused"));
    return accepted;
}

bool BackgroundActivity::shouldDefer() const
{
    bool defer;
    {
        std::lock_guard lock(m_mutex);
        // With a defer point of 5 and a run begun at 100, the answer is no at 104.9 and yes at
        // 105. Without a defer point, or before beginRun, it is no.
        defer = m_deferAfter && m_runStart && Clock::monotonic() - *m_runStart >= *m_deferAfter;
    }
    SchedulerScenario::shared().record(std::string("activity.shouldDefer -> ") + (defer ? "yes" : "no"));
    return defer;
}

void BackgroundActivity::configure(std::set<int64_t> refusedStates, std::optional<double> deferAfter)
{
    std::lock_guard lock(m_mutex);
    m_refusedStates = std::move(refusedStates);
    m_deferAfter = deferAfter;
}

void BackgroundActivity::beginRun()
{
    std::lock_guard lock(m_mutex);
    // Set directly, so refusing state 2 does not stop the scheduler's own change.
    m_state = Run;
    m_runStart = Clock::monotonic();
}

} // namespace pf
