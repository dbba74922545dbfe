/*
 * Tracks outstanding work with a count in state that all copies of a group share. Entering raises
 * it and leaving lowers it; the leave that reaches zero wakes waiters and submits the stored
 * notifications to their queues.
 */
#include "platform/dispatch/Group.h"

#include "platform/dispatch/TimedWait.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace pf::dispatch {

struct Group::State {
    std::mutex mutex;
    std::condition_variable condition;
    long count { 0 };
    std::vector<std::pair<std::shared_ptr<Queue>, std::function<void()>>> notifications;
    detail::WaitList parked;
};

Group::Group()
    : m_state(std::make_shared<State>())
{
}

void Group::enter()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->count;
}

void Group::leave()
{
    std::vector<std::pair<std::shared_ptr<Queue>, std::function<void()>>> due;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->count == 0)
            throw std::logic_error("pf::dispatch: group left more often than entered");
        if (--m_state->count > 0)
            return;
        // Taken out under the lock, so each notification is submitted once, and submitted after it
        // is released, so a queue never runs into a held group lock. Going from 2 to 1 returns
        // above; 1 to 0 gets here.
        due.swap(m_state->notifications);
        m_state->parked.releaseAll();
        m_state->condition.notify_all();
    }
    for (auto& [queue, block] : due)
        queue->async(std::move(block));
}

void Group::async(const std::shared_ptr<Queue>& queue, std::function<void()> block)
{
    // Counted before submission, so a wait that follows cannot find the group empty while the
    // block is still queued.
    enter();
    (queue ? queue : Queue::global())->async([group = *this, block = std::move(block)]() mutable {
        // Leaves on every exit from the block, an exception included.
        struct Leave {
            Group& group;
            ~Leave() { group.leave(); }
        } leave { group };
        if (block)
            block();
    });
}

void Group::notify(const std::shared_ptr<Queue>& queue, std::function<void()> block)
{
    {
        std::lock_guard lock(m_state->mutex);
        // Checked and stored under one lock, so the last leave cannot slip in between and strand
        // the notification.
        if (m_state->count > 0) {
            m_state->notifications.emplace_back(queue ? queue : Queue::global(), std::move(block));
            return;
        }
    }
    (queue ? queue : Queue::global())->async(std::move(block));
}

bool Group::wait(double timeout)
{
    std::unique_lock lock(m_state->mutex);
    return detail::timedWait(
        lock, m_state->condition, [&] { return m_state->count == 0; }, timeout, m_state, &m_state->parked);
}

} // namespace pf::dispatch
