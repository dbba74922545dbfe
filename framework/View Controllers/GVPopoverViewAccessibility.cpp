/*
 * Makes a popover modal for the screen reader and turns its escape gesture into a posted
 * notification. The popover holds no reference to whatever presented it: popup controllers observe
 * the notification and dismiss themselves.
 */
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/View.h"

namespace {

constexpr const char* name = "GVPopoverViewAccessibility";

// The free-standing popover keeps the screen reader to itself; the escape gesture dismisses every popup.
class GVPopoverViewAccessibility : public GVAccessibilitySafeCategory { };

// Reports the gesture as handled whether or not an observer was there to act on it.
pf::Value escape(pf::Object*, const pf::Arguments&)
{
    pf::NotificationCenter::defaultCenter()->post(GVAXDismissPopupNotification);
    return pf::Value(true);
}

void describe(pf::ClassBuilder<GVPopoverViewAccessibility>& builder)
{
    builder
        .anyReceiverMethod(
            "accessibilityViewIsModal", "B@:", [](pf::Object*, const pf::Arguments&) { return pf::Value(true); })
        .anyReceiverMethod("accessibilityPerformEscape", "B@:", &escape)
        .anyReceiverMethod("_accessibilityEscape", "B@:", [](pf::Object* receiver, const pf::Arguments& arguments) {
            // A view is asked through its own accessibilityPerformEscape, so its answer is the one
            // returned. A receiver that is not a view lacks that call, and the notification is
            // posted directly.
            auto* view = dynamic_cast<pf::View*>(receiver);
            return view ? pf::Value(view->accessibilityPerformEscape()) : escape(receiver, arguments);
        });
}

} // namespace

void registerGVPopoverViewAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVPopoverViewAccessibility>(
        registry, name, "GVPopoverView", &describe);
}
