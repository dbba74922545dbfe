#pragma once

#include "framework/View Controllers/GVAccessibilitySafeCategory.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Accessibility.h"

// The screen-reader decorations of the toolkit's classes. Registering them (once per process, from the bundle's
// load hook) makes the category classes known; GVAccessibilityInitialize installs them, and a decoration whose
// target class does not exist installs nothing.
void GVAccessibilityRegisterDecorations();

void registerGVUIViewAccessibility(pf::ClassRegistry&);
void registerGVAccessibilityLabelAccessibility(pf::ClassRegistry&);
void registerGVExpandingLabelAccessibility(pf::ClassRegistry&);
void registerGVNowPlayingBackButtonAccessibility(pf::ClassRegistry&);
void registerGVViewControllerAccessibility(pf::ClassRegistry&);
void registerGVPopupControllerAccessibility(pf::ClassRegistry&);
void registerGVFlipViewTransitionAccessibility(pf::ClassRegistry&);
void registerGVPopoverViewAccessibility(pf::ClassRegistry&);
void registerGVSkipBackButtonAccessibility(pf::ClassRegistry&);
void registerGVSearchFieldAccessibility(pf::ClassRegistry&);
void registerGVRadialProgressButtonAccessibility(pf::ClassRegistry&);
void registerKRNoteEditorControllerAccessibility(pf::ClassRegistry&);
void registerKRAnnotationPopoverViewControllerAccessibility(pf::ClassRegistry&);
void registerKRMarginNotesControllerAccessibility(pf::ClassRegistry&);
void registerKRHighlightedTextLabelAccessibility(pf::ClassRegistry&);

// What a decoration's code uses: the target's behaviour before the decoration named `category`, and the two
// shapes of answer the decorated operations give.
pf::Value GVAXPerformSuper(const char* category, const pf::String& selector, pf::Object* receiver,
    const pf::Arguments& = {}, pf::MethodSide = pf::MethodSide::Instance);
inline pf::Value GVAXTextValue(const pf::String& text)
{
    return text.isNull() ? pf::Value() : pf::Value(text);
}
inline pf::Value GVAXTraitsValue(uint64_t traits)
{
    return pf::Value(static_cast<unsigned long long>(traits));
}
inline void GVAXPostScreenChanged()
{
    pf::accessibilityPostNotification(pf::AccessibilityNotification::ScreenChanged);
}
