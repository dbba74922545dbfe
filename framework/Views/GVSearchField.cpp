/*
 * Adjusts the platform text field's geometry, focus and placeholder drawing for use as a search
 * field. The left view and text rects start from the base class's answer and shift it, while the
 * border rect is worked out from the bounds alone. Editing uses the same rect as resting text, so
 * the text does not jump when editing begins.
 */
#include "framework/Views/GVSearchField.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/TextDrawing.h"

#include <cmath>

std::shared_ptr<GVSearchField> GVSearchField::create(const pf::Rect& frame)
{
    return std::make_shared<GVSearchField>(frame);
}

GVSearchField::GVSearchField(const pf::Rect& frame)
    : pf::TextField(frame)
{
}

bool GVSearchField::canBecomeFirstResponder()
{
    // Asking has a side effect: the first query after setXTapped(true) answers false and clears
    // the flag, and the next answers true.
    if (m_xTapped) {
        m_xTapped = false;
        return false;
    }
    return true;
}

pf::Rect GVSearchField::leftViewRectForBounds(const pf::Rect& bounds)
{
    pf::Rect rect = pf::TextField::leftViewRectForBounds(bounds);
    rect.origin.x += 10;
    return rect;
}

pf::Rect GVSearchField::textRectForBounds(const pf::Rect& bounds)
{
    pf::Rect own = pf::TextField::textRectForBounds(bounds);
    // A space is measured instead of the content, so the line's place does not depend on what is
    // typed. With bounds 30 high at y 0 and a space 18 high, y is round(15 - 9) = 6.
    double space = pf::TextDrawing::boundingRect(pf::String(" "), font(), 0).size.height;
    // std::round takes halves away from zero.
    return pf::Rect(own.origin.x + 5, std::round(bounds.midY() - space / 2), own.size.width - 8, own.size.height);
}

pf::Rect GVSearchField::editingRectForBounds(const pf::Rect& bounds)
{
    return textRectForBounds(bounds);
}

pf::Rect GVSearchField::borderRectForBounds(const pf::Rect& bounds)
{
    return pf::Rect(bounds.origin.x, bounds.origin.y + 1, bounds.size.width, 30);
}

void GVSearchField::drawPlaceholderInRect(const pf::Rect& rect)
{
    // The base class draws when no colour is set; the steps below replace its drawing entirely.
    if (!m_placeholderTextColor) {
        pf::TextField::drawPlaceholderInRect(rect);
        return;
    }
    if (placeholder().isEmpty())
        return;
    auto* context = pf::GraphicsContext::current();
    if (!context)
        return;
    pf::Attributes attributes = pf::TextAttributes::attributes(font(), *m_placeholderTextColor);
    pf::Dictionary style;
    style.set("alignment", pf::Value(static_cast<int64_t>(pf::resolvedTextAlignment(textAlignment()))));
    style.set("lineBreakMode", pf::Value(static_cast<int64_t>(pf::TextAttributes::LineBreak::TruncateTail)));
    attributes.set(pf::ParagraphStyleAttributeName, pf::Value(style));
    pf::TextDrawing::drawInRect(*context, pf::AttributedString(placeholder(), attributes), rect);
}

pf::Point GVSearchField::_offsetForMiniBarState(bool) const
{
    return { 0, -1 };
}
