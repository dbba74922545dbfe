/*
 * Keeps the closed-captioning setting and a log of screen reader notices, both process-wide and
 * created on first use. Creating either one also registers a reset with the testing support, so
 * state does not leak from one test to the next. The setting is atomic and the log has a mutex, so
 * both can be used from several threads.
 */
#include "platform/ui/Accessibility.h"

#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <mutex>

namespace pf {

const char* const AccessibilityClosedCaptioningStatusDidChangeNotification
    = "AccessibilityClosedCaptioningStatusDidChangeNotification";

namespace {

    std::atomic<bool>& closedCaptioning()
    {
        static std::atomic<bool> enabled { false };
        static const bool registered = [] {
            // Writes the flag directly, so a reset posts no change notification.
            testing::registerSharedInstanceReset("accessibility", [] { enabled = false; });
            return true;
        }();
        (void)registered;
        return enabled;
    }

    struct NoticeLog {
        std::mutex lock;
        std::vector<testing::AccessibilityNotice> notices;
    };

    NoticeLog& noticeLog()
    {
        static NoticeLog log;
        static const bool registered = [] {
            testing::registerSharedInstanceReset("accessibility notices", [] { testing::resetAccessibilityNotices(); });
            return true;
        }();
        (void)registered;
        return log;
    }

} // namespace

void accessibilityPostNotification(AccessibilityNotification notification, const Value& argument)
{
    auto& log = noticeLog();
    std::lock_guard guard(log.lock);
    log.notices.push_back({ notification, argument });
}

bool isClosedCaptioningEnabled()
{
    return closedCaptioning().load();
}

namespace testing {

    std::vector<AccessibilityNotice> accessibilityNotices()
    {
        auto& log = noticeLog();
        std::lock_guard guard(log.lock);
        // Returns a copy made under the lock, so the caller can walk it while other threads post.
        return log.notices;
    }

    void resetAccessibilityNotices()
    {
        auto& log = noticeLog();
        std::lock_guard guard(log.lock);
        log.notices.clear();
    }

    void setClosedCaptioningEnabled(bool enabled)
    {
        // The exchange stores and compares in one step, so two threads setting the same new value
        // post one notification between them. Observers are told after the store and read the new
        // value.
        if (closedCaptioning().exchange(enabled) == enabled)
            return;
        NotificationCenter::defaultCenter()->post(AccessibilityClosedCaptioningStatusDidChangeNotification, nullptr);
    }

} // namespace testing

} // namespace pf
