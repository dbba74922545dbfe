/*
 * Keeps waiting notifications in one mutex-guarded list until blocks on the main queue post them.
 * Queueing stamps an entry with the current turn and schedules a block carrying the same number;
 * that block takes the due entries out under the lock and posts them after releasing it, so
 * observers may enqueue again. Immediate posts bypass the list.
 */
#include "platform/notifications/NotificationQueue.h"

#include "platform/dispatch/Queue.h"

#include <algorithm>

namespace pf {

NotificationQueue& NotificationQueue::defaultQueue()
{
    // Never destroyed, because scheduled blocks capture a bare this.
    static NotificationQueue* queue = new NotificationQueue(NotificationCenter::defaultCenter());
    return *queue;
}

NotificationQueue::NotificationQueue(std::shared_ptr<NotificationCenter> center)
    : m_center(std::move(center))
{
}

bool NotificationQueue::matches(const Notification& a, const Notification& b, unsigned mask)
{
    // A zero mask matches nothing; with both bits set, name and sender must both agree. User info
    // is not compared.
    if (!mask)
        return false;
    if ((mask & CoalesceOnName) && a.name() != b.name())
        return false;
    if ((mask & CoalesceOnSender) && a.object() != b.object())
        return false;
    return true;
}

void NotificationQueue::enqueue(const Notification& notification, PostingStyle style, unsigned coalesceMask)
{
    if (style == PostingStyle::Now) {
        dequeueNotificationsMatching(notification, coalesceMask);
        m_center->post(notification);
        return;
    }
    std::lock_guard lock(m_mutex);
    // Style plays no part here: an ASAP notification that matches a waiting WhenIdle one is
    // dropped, and the idle one keeps its timing.
    for (const auto& entry : m_entries) {
        if (matches(entry.notification, notification, coalesceMask))
            return;
    }
    m_entries.push_back({ notification, style, m_turn });
    scheduleLocked(style);
}

void NotificationQueue::dequeueNotificationsMatching(const Notification& notification, unsigned coalesceMask)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(
        m_entries, [&](const Entry& entry) { return matches(entry.notification, notification, coalesceMask); });
}

size_t NotificationQueue::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void NotificationQueue::scheduleLocked(PostingStyle style)
{
    uint64_t turn = m_turn;
    if (style == PostingStyle::ASAP) {
        dispatch::Queue::main()->async([this, turn] { postDue(PostingStyle::ASAP, turn); });
        return;
    }
    // When idle: two hops through the main queue, so that the blocks already waiting and those they queue at once
    // run first.
    dispatch::Queue::main()->async(
        [this, turn] { dispatch::Queue::main()->async([this, turn] { postDue(PostingStyle::WhenIdle, turn); }); });
}

void NotificationQueue::postDue(PostingStyle style, uint64_t turn)
{
    std::vector<Notification> due;
    {
        std::lock_guard lock(m_mutex);
        // Raising the turn makes entries queued by the observers below wait for their own block.
        // With A and B queued ASAP at turn 0, the first block posts both and the turn becomes 1;
        // C, queued by an observer, is stamped 1, so B's leftover block, carrying 0, passes over
        // it.
        ++m_turn;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->style == style && it->turn <= turn) {
                due.push_back(it->notification);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& notification : due)
        m_center->post(notification);
}

} // namespace pf
