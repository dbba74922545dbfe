/*
 * Decorates the note editor's life-cycle calls through the runtime, around three helpers. setUp
 * marks the view and its superview when the editor appears, shows or is presented; tearDown resets
 * the superview's mark before the editor leaves; clearReferencesToSelf unlinks the text view
 * before the outlets or the editor go. Work that needs a finished state follows the wrapped call,
 * and work that needs the old state intact precedes it.
 */
#include "framework/Kestrun/KRCore/Annotations/KRNoteEditorController.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "framework/View Controllers/View+GVAccessibilityExtensions.h"

namespace {

constexpr const char* name = "KRNoteEditorControllerAccessibility";
namespace ax = Object_GVAccessibilitySafeCategory;

// The note editor is a window of its own for the screen reader: its view is the note window, the view around it
// the region whose activation dismisses the note, and the text view knows its editor so that the escape gesture
// can hide it.
class KRNoteEditorControllerAccessibility : public GVAccessibilitySafeCategory { };

// A missing key or a failed read does not raise here, so callers test the result for null.
std::shared_ptr<pf::View> viewFor(pf::Object& receiver, const char* key)
{
    return ax::gvaxValueForKey(receiver, key).objectAs<pf::View>();
}

// Runs from viewDidAppear:, didShow and presentFromRect:view:, so one showing may reach it more
// than once. Each run writes the same settings again, and a later run can mark a superview that
// was not there earlier.
void setUp(pf::Object* receiver)
{
    auto view = viewFor(*receiver, "view");
    if (!view)
        return;
    if (isRel0500OrLater())
        view->setAccessibilityViewIsModal(true);
    ax::gvaxSetIdentification(*view, "KRNoteWindow");
    view->setAccessibilityTraits(GVAccessibilityTraitTouchContainer);
    auto& registry = pf::ClassRegistry::shared();
    auto viewClass = registry.classOf(*view);
    // The view's class may lack this setter, so the runtime is asked before the call; a view of an
    // unregistered class skips it too.
    if (viewClass && viewClass->respondsToSelector("setViewDelegate:"))
        registry.perform(*view, "setViewDelegate:", { pf::Value(receiver->shared_from_this()) });
    if (auto region = view->superview())
        ax::gvaxSetIdentification(*region, "KRNoteWindowDismissRegion");
}

// Resets only the region. The view's own identification, traits and modal flag stay, and the next
// setUp writes over them.
void tearDown(pf::Object* receiver)
{
    auto view = viewFor(*receiver, "view");
    if (auto region = view ? view->superview() : nullptr)
        ax::gvaxSetIdentification(*region, pf::String());
}

// Passes a null parent, so it needs no shared reference to the receiver. It can run twice, from
// releaseOutlets and again from dealloc; without a text view it does nothing.
void clearReferencesToSelf(pf::Object* receiver)
{
    if (auto text = viewFor(*receiver, "textView"))
        View_GVAccessibilityExtensions::gvaxSetParentAnnotationPopoverViewController(*text, nullptr);
}

void postPopupScreenChange()
{
    pf::accessibilityPostNotification(pf::AccessibilityNotification::ScreenChanged, pf::Value(kGVAXScreenChangePopup));
}

pf::Value nothing()
{
    return pf::Value();
}

void describe(pf::ClassBuilder<KRNoteEditorControllerAccessibility>& builder)
{
    // Captures nothing, so each handler can keep its own copy after this function has returned.
    auto super = [](const char* selector, pf::Object* receiver, const pf::Arguments& arguments) {
        return GVAXPerformSuper(name, selector, receiver, arguments);
    };
    builder
        .anyReceiverMethod("_axSetup", "v@:",
            [](pf::Object* receiver, const pf::Arguments&) {
                setUp(receiver);
                return nothing();
            })
        .anyReceiverMethod("_axTeardown", "v@:",
            [](pf::Object* receiver, const pf::Arguments&) {
                tearDown(receiver);
                return nothing();
            })
        .anyReceiverMethod("_axClearReferencesToSelfInButtons", "v@:",
            [](pf::Object* receiver, const pf::Arguments&) {
                clearReferencesToSelf(receiver);
                return nothing();
            })
        .anyReceiverMethod("viewDidLoad", "v@:",
            [super](pf::Object* receiver, const pf::Arguments& arguments) {
                super("viewDidLoad", receiver, arguments);
                // The link to the editor is made only after the wrapped viewDidLoad, when the text
                // view can be expected to exist; releaseOutlets and dealloc undo it.
                if (auto text = viewFor(*receiver, "textView")) {
                    text->setAccessibilityLabel(GVAXLocString("annotation"));
                    View_GVAccessibilityExtensions::gvaxSetParentAnnotationPopoverViewController(
                        *text, receiver->shared_from_this());
                }
                return nothing();
            })
        .anyReceiverMethod("viewDidAppear:", "v@:B",
            [super](pf::Object* receiver, const pf::Arguments& arguments) {
                super("viewDidAppear:", receiver, arguments);
                setUp(receiver);
                return nothing();
            })
        .anyReceiverMethod("viewWillDisappear:", "v@:B",
            [super](pf::Object* receiver, const pf::Arguments& arguments) {
                // tearDown goes first because it finds the region through the view's superview,
                // which may be gone after the wrapped call.
                tearDown(receiver);
                return super("viewWillDisappear:", receiver, arguments);
            })
        .anyReceiverMethod("didShow", "v@:",
            [super](pf::Object* receiver, const pf::Arguments& arguments) {
                super("didShow", receiver, arguments);
                setUp(receiver);
                // Posted after setUp, so that a screen reader answering the notice finds the marks
                // already in place.
                postPopupScreenChange();
                return nothing();
            })
        .anyReceiverMethod("presentFromRect:view:", "v@:{CGRect}@",
            [super](pf::Object* receiver, const pf::Arguments& arguments) {
                super("presentFromRect:view:", receiver, arguments);
                setUp(receiver);
                postPopupScreenChange();
                return nothing();
            })
        .anyReceiverMethod("willHide", "v@:",
            [super](pf::Object* receiver, const pf::Arguments& arguments) {
                tearDown(receiver);
                return super("willHide", receiver, arguments);
            })
        .anyReceiverMethod("releaseOutlets", "v@:",
            [super](pf::Object* receiver, const pf::Arguments& arguments) {
                // Must precede the wrapped call: the helper reaches the text view through the
                // outlet that the call may drop.
                clearReferencesToSelf(receiver);
                return super("releaseOutlets", receiver, arguments);
            })
        .anyReceiverMethod("dealloc", "v@:", [super](pf::Object* receiver, const pf::Arguments& arguments) {
            // The receiver is still read by key here, which has to happen before the wrapped
            // dealloc runs.
            clearReferencesToSelf(receiver);
            return super("dealloc", receiver, arguments);
        });
}

} // namespace

void registerKRNoteEditorControllerAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<KRNoteEditorControllerAccessibility>(
        registry, name, KRNoteEditorController::className_, &describe);
}
