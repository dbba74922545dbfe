/*
 * Makes the toolkit's classes and their screen-reader decorations known to the shared class
 * registry, and gives a decoration's code its way back to the behaviour it covers. Registering a
 * decoration through registerSafeCategory changes no target yet: its operations are copied when
 * GVAccessibilityInitialize sends the category its _initializeSafeCategory. That step looks both
 * classes up by name, so registration has to come first.
 */
#include "framework/View Controllers/GVAccessibilityDecorations.h"

#include "framework/Kestrun/KRCore/Annotations/KRHighlightedTextLabel.h"
#include "framework/Kestrun/KRCore/Annotations/KRMarginNotesController.h"
#include "framework/Kestrun/KRCore/Annotations/KRNoteEditorController.h"
#include "framework/Transitions/GVFlipViewTransition.h"
#include "framework/View Controllers/GVPopupController.h"
#include "framework/View Controllers/GVViewController.h"
#include "framework/Views/GVNowPlayingBackButton.h"
#include "framework/Views/GVPopoverView.h"
#include "framework/Views/GVRadialProgressButton.h"
#include "framework/Views/GVSkipBackButton.h"
#include "platform/ui/View.h"

#include <mutex>

void GVAccessibilityRegisterDecorations()
{
    // Later calls return without registering again, and a concurrent caller waits until the first
    // has finished. An exception out of the closure leaves the flag unset, so the next call would
    // run the list from the top.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        // The classes decorated, so that an installation finds them before any instance exists.
        pf::registerViewClasses(registry);
        registerGVViewControllerClasses();
        registerPopupControllerClass();
        registerFlipViewTransitionClass();
        GVPopoverView::registerClass();
        GVNowPlayingBackButton::registerClass();
        GVSkipBackButton::registerClass();
        GVRadialProgressButton::registerClass();
        KRNoteEditorController::registerClass();
        KRMarginNotesController::registerClass();
        KRHighlightedTextLabel::registerClass();
        // The order of these calls does not set the installation order;
        // GVAccessibilitySafeCategoryNames does. The two grid decorations are missing here because
        // GVAccessibilityInitialize registers them itself.
        registerGVUIViewAccessibility(registry);
        registerGVAccessibilityLabelAccessibility(registry);
        registerGVExpandingLabelAccessibility(registry);
        registerGVNowPlayingBackButtonAccessibility(registry);
        registerGVViewControllerAccessibility(registry);
        registerGVPopupControllerAccessibility(registry);
        registerGVFlipViewTransitionAccessibility(registry);
        registerGVPopoverViewAccessibility(registry);
        registerKRNoteEditorControllerAccessibility(registry);
        registerKRAnnotationPopoverViewControllerAccessibility(registry);
        registerKRMarginNotesControllerAccessibility(registry);
        registerKRHighlightedTextLabelAccessibility(registry);
        registerGVSkipBackButtonAccessibility(registry);
        registerGVSearchFieldAccessibility(registry);
        registerGVRadialProgressButtonAccessibility(registry);
    });
}

pf::Value GVAXPerformSuper(const char* category, const pf::String& selector, pf::Object* receiver,
    const pf::Arguments& arguments, pf::MethodSide side)
{
    // The name is the decoration's, not the target's. An unregistered name gives the same empty
    // value as a target that had no earlier implementation.
    auto type = pf::ClassRegistry::shared().classNamed(category);
    if (!type)
        return {};
    return GVAccessibilitySafeCategory::performSuper(*type, selector, receiver, arguments, side);
}
