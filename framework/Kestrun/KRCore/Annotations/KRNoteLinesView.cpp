/*
 * Strokes evenly spaced horizontal lines as a single path, from the top of the bounds down.
 */
#include "framework/Kestrun/KRCore/Annotations/KRNoteLinesView.h"

#include "platform/graphics/GraphicsContext.h"

KRNoteLinesView::KRNoteLinesView(const pf::Rect& frame)
    : pf::View(frame)
{
    setOpaque(false);
    setContentMode(pf::ViewContentMode::Redraw);
    setUserInteractionEnabled(false);
}

void KRNoteLinesView::drawRect(const pf::Rect&)
{
    auto* context = pf::GraphicsContext::current();
    pf::Rect area = bounds();
    // A line height of zero or less would never leave the loop.
    if (!context || area.height() <= 0 || m_lineHeight <= 0)
        return;
    context->setStrokeColor(m_lineColor);
    double adjustment = m_useHalfPixelAdjustment ? 0.5 : 0;
    context->beginPath();
    // The bottom edge is excluded: with a height of 58 and a line height of 29, y takes 0 and 29,
    // stroked at 0.5 and 29.5 with the adjustment.
    for (double y = 0; y < area.height(); y += m_lineHeight) {
        context->moveTo(0, y + adjustment);
        context->addLineTo(area.width(), y + adjustment);
    }
    context->strokePath();
}
