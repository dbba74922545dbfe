/*
 * Installs accessibility methods on the View class so that a note window and the region around it
 * can be dismissed by an escape gesture. Each method looks at the receiver's identification and
 * passes other views on to the inherited behaviour. Escape and activation end in performEscape,
 * which tries the note, then the inherited escape, then an enclosing annotation popover.
 */
#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "framework/View Controllers/View+GVAccessibilityExtensions.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/View.h"

namespace {

// Serves both to register the category and to tell GVAXPerformSuper whose super to call, so both
// uses must share it.
constexpr const char* name = "GVUIViewAccessibility";
constexpr const char* noteWindow = "KRNoteWindow";
constexpr const char* dismissRegion = "KRNoteWindowDismissRegion";

// The base view: the note window and the region around it.
class GVUIViewAccessibility : public GVAccessibilitySafeCategory { };

bool isDismissRegion(const pf::Object& view)
{
    return Object_GVAccessibilitySafeCategory::gvaxIdentification(view) == pf::String(dismissRegion);
}

// Returns true once something has handled the escape. The order matters: a note or its dismiss
// region answers at once, and the popover is tried only after the inherited method declines.
bool performEscape(pf::Object* receiver)
{
    pf::String identification = Object_GVAccessibilitySafeCategory::gvaxIdentification(*receiver);
    if (identification == pf::String(noteWindow) || identification == pf::String(dismissRegion)) {
        pf::NotificationCenter::defaultCenter()->post("KRAnnotationPopoverShouldHideNotification");
        return true;
    }
    // The inherited method goes by a different selector before release 5.0.
    const char* platformEscape = isRel0500OrLater() ? "accessibilityPerformEscape" : "_accessibilityEscape";
    if (GVAXPerformSuper(name, platformEscape, receiver).boolValue())
        return true;
    auto* view = dynamic_cast<pf::View*>(receiver);
    pf::ObjectRef parent
        = view ? View_GVAccessibilityExtensions::gvaxParentAnnotationPopoverViewController(*view) : nullptr;
    auto& registry = pf::ClassRegistry::shared();
    auto parentClass = parent ? registry.classOf(*parent) : nullptr;
    // A missing parent, or one whose class has no hide method, leaves the escape unhandled.
    if (!parentClass || !parentClass->respondsToSelector("hide"))
        return false;
    registry.perform(*parent, "hide");
    // Sent after hiding, so assistive technology looks at the screen again without the popover.
    pf::accessibilityPostNotification(pf::AccessibilityNotification::LayoutChanged);
    return true;
}

void describe(pf::ClassBuilder<GVUIViewAccessibility>& builder)
{
    // In the type strings the first letter is the result: B a bool, Q an unsigned 64-bit mask, @
    // an object. The @: after it stands for the receiver and the selector.
    builder
        .anyReceiverMethod("accessibilityPerformEscape",
            "B@:", [](pf::Object* receiver, const pf::Arguments&) { return pf::Value(performEscape(receiver)); })
        .anyReceiverMethod("_accessibilityEscape", "B@:",
            [](pf::Object* receiver, const pf::Arguments&) {
                auto* view = dynamic_cast<pf::View*>(receiver);
                // A view goes through its own accessibilityPerformEscape; a receiver that is not a
                // View falls back to the shared function.
                return pf::Value(view ? view->accessibilityPerformEscape() : performEscape(receiver));
            })
        .anyReceiverMethod("accessibilityActivate", "B@:",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                // Activating the dismiss region acts as an escape; the note window itself keeps
                // its inherited activation.
                if (!isDismissRegion(*receiver))
                    return GVAXPerformSuper(name, "accessibilityActivate", receiver, arguments);
                auto* view = dynamic_cast<pf::View*>(receiver);
                return pf::Value(view ? view->accessibilityPerformEscape() : performEscape(receiver));
            })
        .anyReceiverMethod("accessibilityTraits", "Q@:",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                // Traits, label and hint change for the dismiss region alone, which presents it as
                // a described touch target.
                if (isDismissRegion(*receiver))
                    return GVAXTraitsValue(GVAccessibilityTraitTouchContainer);
                return GVAXPerformSuper(name, "accessibilityTraits", receiver, arguments);
            })
        .anyReceiverMethod("accessibilityLabel", "@@:",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                if (isDismissRegion(*receiver))
                    return GVAXTextValue(GVAXLocString("note.textarea.dismiss.region"));
                return GVAXPerformSuper(name, "accessibilityLabel", receiver, arguments);
            })
        .anyReceiverMethod("accessibilityHint", "@@:", [](pf::Object* receiver, const pf::Arguments& arguments) {
            if (isDismissRegion(*receiver))
                return GVAXTextValue(GVAXLocString("note.textarea.dismiss.region.hint"));
            return GVAXPerformSuper(name, "accessibilityHint", receiver, arguments);
        });
}

} // namespace

void registerGVUIViewAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVUIViewAccessibility>(registry, name, "View", &describe);
}
