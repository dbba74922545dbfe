#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/TimedWait.h"

#include <condition_variable>
#include <mutex>

namespace pf::dispatch {

struct Semaphore::State {
    std::mutex mutex;
    std::condition_variable condition;
    long value;
    long waiters { 0 };
    detail::WaitList parked;
};

Semaphore::Semaphore(long value)
    : m_state(std::make_shared<State>())
{
    m_state->value = value;
}

bool Semaphore::wait(double timeout)
{
    auto& state = *m_state;
    std::unique_lock lock(state.mutex);
    ++state.waiters;
    bool acquired = detail::timedWait(
        lock, state.condition, [&] { return state.value > 0; }, timeout, m_state, &state.parked);
    --state.waiters;
    if (acquired)
        --state.value;
    return acquired;
}

bool Semaphore::signal()
{
    auto& state = *m_state;
    // Notified under the lock: a woken waiter may destroy the semaphore as soon as it returns.
    std::lock_guard lock(state.mutex);
    ++state.value;
    // All of them: each parked waiter now counts as running, so each must look; those that lose park again.
    state.parked.releaseAll();
    state.condition.notify_all();
    return state.waiters > 0;
}

} // namespace pf::dispatch
