/*
 * Shifts the context's origin by the offset around the base drawing and adds the offset twice to
 * the fitted size, so an offset of 2 by 1 turns 50 x 20 into 54 x 22.
 */
#include "framework/Views/GVLabel.h"

#include "platform/graphics/GraphicsContext.h"

std::shared_ptr<GVLabel> GVLabel::create(const pf::Rect& frame)
{
    return std::make_shared<GVLabel>(frame);
}

void GVLabel::drawTextInRect(const pf::Rect& rect)
{
    auto* context = pf::GraphicsContext::current();
    if (!context) {
        pf::Label::drawTextInRect(rect);
        return;
    }
    context->saveGState();
    context->translate(m_offset.width, m_offset.height);
    pf::Label::drawTextInRect(rect);
    context->restoreGState();
}

pf::Size GVLabel::sizeThatFits(pf::Size size)
{
    pf::Size fitted = pf::Label::sizeThatFits(size);
    return { fitted.width + 2 * m_offset.width, fitted.height + 2 * m_offset.height };
}
