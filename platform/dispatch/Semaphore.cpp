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
        lock, state.condition, [&] { return state.value > 0; }, timeout, m_state);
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
    state.condition.notify_one();
    return state.waiters > 0;
}

} // namespace pf::dispatch
