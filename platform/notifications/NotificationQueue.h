#pragma once

#include "platform/notifications/Notification.h"
#include "platform/notifications/NotificationCenter.h"

#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// Holds notifications back and posts them to a centre later, on the main thread: as soon as possible (the next turn
// of the main queue) or when idle (after the main queue has run what was waiting when the notification was queued,
// and what that queued in turn, settles). Coalescing drops a queued notification when an equal one, by name, by
// sender or by both, is queued again, so that a burst of changes posts once.
class NotificationQueue {
public:
    enum class PostingStyle { WhenIdle = 1, ASAP = 2, Now = 3 };
    enum Coalescing : unsigned { NoCoalescing = 0, CoalesceOnName = 1, CoalesceOnSender = 2 };

    // The main thread's queue, posting to the default centre.
    static NotificationQueue& defaultQueue();
    explicit NotificationQueue(std::shared_ptr<NotificationCenter>);

    // Posts at once (style Now, after dropping what it coalesces with) or queues. The earlier of two coalescing
    // notifications keeps its place; the later one is dropped.
    void enqueue(const Notification&, PostingStyle, unsigned coalesceMask = CoalesceOnName | CoalesceOnSender);
    // Drops queued notifications that match by the mask.
    void dequeueNotificationsMatching(const Notification&, unsigned coalesceMask);
    size_t pendingCount() const;

private:
    struct Entry {
        Notification notification;
        PostingStyle style;
        uint64_t turn;
    };
    static bool matches(const Notification& a, const Notification& b, unsigned mask);
    void scheduleLocked(PostingStyle);
    void postDue(PostingStyle, uint64_t turn);

    std::shared_ptr<NotificationCenter> m_center;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    uint64_t m_turn { 0 };
};

} // namespace pf
