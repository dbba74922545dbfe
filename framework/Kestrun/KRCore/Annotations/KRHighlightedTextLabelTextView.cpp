/*
 * Forwards each draw to a weakly held delegate, locked for the length of the call, so a view whose
 * delegate is gone draws nothing.
 */
#include "framework/Kestrun/KRCore/Annotations/KRHighlightedTextLabelTextView.h"

KRHighlightedTextLabelTextView::KRHighlightedTextLabelTextView(const pf::Rect& frame)
    : pf::View(frame)
{
    setContentMode(pf::ViewContentMode::Redraw);
}

void KRHighlightedTextLabelTextView::setFrame(const pf::Rect& frame)
{
    pf::View::performWithoutAnimation([&] { pf::View::setFrame(frame); });
}

void KRHighlightedTextLabelTextView::drawRect(const pf::Rect& rect)
{
    if (auto label = delegate())
        label->drawLabelInRect(rect);
}
