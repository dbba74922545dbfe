#include "platform/ui/Accessibility.h"

#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>

namespace pf {

const char* const AccessibilityClosedCaptioningStatusDidChangeNotification
    = "AccessibilityClosedCaptioningStatusDidChangeNotification";

namespace {

    std::atomic<bool>& closedCaptioning()
    {
        static std::atomic<bool> enabled { false };
        static const bool registered = [] {
            testing::registerSharedInstanceReset("accessibility", [] { enabled = false; });
            return true;
        }();
        (void)registered;
        return enabled;
    }

} // namespace

bool isClosedCaptioningEnabled()
{
    return closedCaptioning().load();
}

namespace testing {

    void setClosedCaptioningEnabled(bool enabled)
    {
        if (closedCaptioning().exchange(enabled) == enabled)
            return;
        NotificationCenter::defaultCenter()->post(AccessibilityClosedCaptioningStatusDidChangeNotification, nullptr);
    }

} // namespace testing

} // namespace pf
