#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <vector>

namespace pf {

// The notifications a program posts to the screen reader, with the platform's numbers.
enum AccessibilityNotification : uint32_t {
    AccessibilityScreenChangedNotification = 1000,
    AccessibilityLayoutChangedNotification = 1001,
    AccessibilityAnnouncementNotification = 1008,
};

// Hands the notification and its argument (an announcement's text, an element to move to, or none) to the screen
// reader. Headless there is none: the post is recorded for tests. Main thread only.
void accessibilityPostNotification(uint32_t notification, const Value& argument = {});

namespace testing {

    struct PostedAccessibilityNotification {
        uint32_t notification;
        Value argument;
    };
    // Every post since the last clear, in order.
    const std::vector<PostedAccessibilityNotification>& accessibilityNotificationLog();
    void clearAccessibilityNotificationLog();

} // namespace testing

} // namespace pf
