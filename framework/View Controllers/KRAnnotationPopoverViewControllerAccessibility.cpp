/*
 * Decorates the popover's viewDidLoad and didHide through the runtime; in both, the wrapped
 * implementation runs first and the added work acts on the state it leaves.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationPopoverViewController.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"

namespace {

constexpr const char* name = "KRAnnotationPopoverViewControllerAccessibility";

// The popover keeps the screen reader inside it while shown, and says when the screen changed on hiding.
class KRAnnotationPopoverViewControllerAccessibility : public GVAccessibilitySafeCategory { };

void describe(pf::ClassBuilder<KRAnnotationPopoverViewControllerAccessibility>& builder)
{
    builder
        .anyReceiverMethod("viewDidLoad", "v@:",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                GVAXPerformSuper(name, "viewDidLoad", receiver, arguments);
                // On earlier releases the view is left alone: neither the modal flag nor the
                // identification is set.
                if (!isRel0500OrLater())
                    return pf::Value();
                // Reading by key does not raise: a failed read comes back empty, and the null test
                // below then skips the setup.
                auto view = Object_GVAccessibilitySafeCategory::gvaxValueForKey(*receiver, "view").objectAs<pf::View>();
                if (view) {
                    view->setAccessibilityViewIsModal(true);
                    Object_GVAccessibilitySafeCategory::gvaxSetIdentification(*view, "KRNoteWindow");
                }
                return pf::Value();
            })
        .anyReceiverMethod("didHide", "v@:", [](pf::Object* receiver, const pf::Arguments& arguments) {
            // The notice follows the wrapped didHide, so a screen reader that looks again in
            // answer to it finds whatever hiding has already changed.
            GVAXPerformSuper(name, "didHide", receiver, arguments);
            GVAXPostScreenChanged();
            return pf::Value();
        });
}

} // namespace

void registerKRAnnotationPopoverViewControllerAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<KRAnnotationPopoverViewControllerAccessibility>(
        registry, name, KRAnnotationPopoverViewController::className_, &describe);
}
