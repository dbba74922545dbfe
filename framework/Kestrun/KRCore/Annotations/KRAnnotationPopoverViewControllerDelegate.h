#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "platform/foundation/String.h"

class KRAnnotationPopoverViewController;

// Hears each step of a popover's showing and hiding, and the note editor's edited text. The steps are optional;
// the edited text is required of any delegate of a note editor, which sends it without asking.
class KRAnnotationPopoverViewControllerDelegate {
public:
    virtual ~KRAnnotationPopoverViewControllerDelegate() = default;
    virtual void willShowAnnotationEditor(KRAnnotationPopoverViewController&) { }
    virtual void didShowAnnotationEditor(KRAnnotationPopoverViewController&) { }
    virtual void willHideAnnotationEditor(KRAnnotationPopoverViewController&) { }
    virtual void didHideAnnotationEditor(KRAnnotationPopoverViewController&) { }
    virtual void editorControllerEditedAnnotationToText(
        KRAnnotationPopoverViewController& editor, const std::shared_ptr<KRAnnotationProtocol>&, const pf::String& text)
        = 0;
};
