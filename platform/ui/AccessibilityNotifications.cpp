/*
 * Records screen reader posts in one process-wide, unlocked list that tests read and clear.
 */
#include "platform/ui/AccessibilityNotifications.h"

namespace pf {

namespace {

    std::vector<testing::PostedAccessibilityNotification>& postedLog()
    {
        static std::vector<testing::PostedAccessibilityNotification> log;
        return log;
    }

} // namespace

void accessibilityPostNotification(uint32_t notification, const Value& argument)
{
    postedLog().push_back({ notification, argument });
}

namespace testing {

    const std::vector<PostedAccessibilityNotification>& accessibilityNotificationLog()
    {
        // This is the live list: later posts appear in it, and may invalidate iterators and
        // references to its elements.
        return postedLog();
    }

    void clearAccessibilityNotificationLog()
    {
        postedLog().clear();
    }

} // namespace testing

} // namespace pf
