/*
 * Connects popup controllers to the escape notification and reports screen changes around their
 * presentations and dismissals. The init wrapper starts observing and the dealloc wrapper stops,
 * so the subscription follows the controller's life. An incoming notification is sent to the
 * handler selector, which performs the ordinary dismissal by name. The wrappers depend on the
 * controller dispatching these selectors through the runtime.
 */
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/View.h"

namespace {

constexpr const char* name = "GVPopupControllerAccessibility";
// These selectors must match the strings the controller registers, or the wrappers would not meet
// its calls.
constexpr const char* presentSelector = "presentPopupViewController:parent:dimmedView:animated:";
constexpr const char* dismissSelector = "dismissPopupViewControllerAnimated:";
constexpr const char* handlerSelector = "_axHandleDismissPopupNotification:";

// Every popup controller hears the popover's escape gesture and tells the screen reader when the screen changes.
class GVPopupControllerAccessibility : public GVAccessibilitySafeCategory { };

void observe(pf::Object& controller)
{
    // The weak reference keeps the subscription from prolonging the controller's life; the raw
    // pointer passed as observer is the identity used to unsubscribe.
    std::weak_ptr<pf::Object> weak = controller.weak_from_this();
    pf::NotificationCenter::defaultCenter()->addObserver(
        &controller,
        [weak](const pf::Notification&) {
            if (auto self = weak.lock())
                pf::ClassRegistry::shared().perform(*self, handlerSelector);
        },
        GVAXDismissPopupNotification, nullptr);
}

void describe(pf::ClassBuilder<GVPopupControllerAccessibility>& builder)
{
    builder
        .anyReceiverMethod("init", "@@:",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                // The underlying init runs first, and the object it returns is the one observed;
                // if it returns none, nothing is subscribed.
                pf::Value made = GVAXPerformSuper(name, "init", receiver, arguments);
                if (made.isObject())
                    observe(*made.objectValue());
                return made;
            })
        .anyReceiverMethod("dealloc", "v@:",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                // Unsubscribing by raw pointer works even during destruction, when no shared
                // reference can be made, and comes before the underlying dealloc.
                pf::NotificationCenter::defaultCenter()->removeObserver(receiver, GVAXDismissPopupNotification);
                return GVAXPerformSuper(name, "dealloc", receiver, arguments);
            })
        .anyReceiverMethod(handlerSelector, "v@:@",
            [](pf::Object* receiver, const pf::Arguments&) {
                auto& registry = pf::ClassRegistry::shared();
                auto type = registry.classOf(*receiver);
                // A receiver without the dismiss method is left alone, and no screen change is
                // posted for it.
                if (!type || !type->respondsToSelector(dismissSelector))
                    return pf::Value();
                // Dismissing by selector lets the dismiss wrapper take part. With no popup
                // showing, the controller's own body returns early, but the screen change below is
                // still posted.
                registry.perform(*receiver, dismissSelector, { pf::Value(true) });
                GVAXPostScreenChanged();
                return pf::Value();
            })
        .anyReceiverMethod(presentSelector, "v@:@@@c",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                // The mask is created during the underlying presentation, so it must be read
                // afterwards. It is then withdrawn as an accessibility element; a presentation
                // without a mask skips that step.
                GVAXPerformSuper(name, presentSelector, receiver, arguments);
                pf::Value mask = Object_GVAccessibilitySafeCategory::gvaxValueForKey(*receiver, "_mask");
                if (auto view = mask.objectAs<pf::View>())
                    view->setIsAccessibilityElement(false);
                GVAXPostScreenChanged();
                return pf::Value();
            })
        .anyReceiverMethod(dismissSelector, "v@:c", [](pf::Object* receiver, const pf::Arguments& arguments) {
            // For an animated dismissal this returns while the fade is still running, so the
            // screen change is posted once the controller is empty, without waiting for the view
            // to go.
            GVAXPerformSuper(name, dismissSelector, receiver, arguments);
            GVAXPostScreenChanged();
            return pf::Value();
        });
}

} // namespace

void registerGVPopupControllerAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVPopupControllerAccessibility>(
        registry, name, "GVPopupController", &describe);
}
