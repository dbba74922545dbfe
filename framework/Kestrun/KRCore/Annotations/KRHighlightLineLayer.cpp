/*
 * Keeps on-screen and offline blending in step: the mode that picks the compositing filter is
 * stored and used again when the layer is drawn into a context.
 */
#include "framework/Kestrun/KRCore/Annotations/KRHighlightLineLayer.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Compositor.h"

#include <cmath>

std::shared_ptr<KRHighlightLineLayer> KRHighlightLineLayer::layer()
{
    auto made = std::make_shared<KRHighlightLineLayer>();
    made->setBlendMode(0);
    return made;
}

void KRHighlightLineLayer::setBlendMode(int32_t mode)
{
    if (mode == m_blendMode)
        return;
    setCompositingFilter(mode == 1 ? "multiplyBlendMode" : mode == 2 ? "screenBlendMode" : "");
    m_blendMode = mode;
}

void KRHighlightLineLayer::renderInContext(pf::GraphicsContext& context) const
{
    // The tree is rendered apart first, then laid down in one piece with the blend mode, as the compositor does.
    pf::AffineTransform ctm = context.ctm();
    // The length of the transformed x unit, so a turned context works too: a = 0 and b = 2 give 2.
    double scale = std::hypot(ctm.a, ctm.b);
    pf::Rect area = frame();
    auto rendered = pf::renderLayerToImage(*this, area, scale > 0 ? scale : 1);
    if (!rendered)
        return;
    context.saveGState();
    // The cast needs pf::BlendMode to number normal, multiply and screen as 0, 1 and 2.
    context.setBlendMode(static_cast<pf::BlendMode>(m_blendMode));
    context.drawImageFlipped(area, *rendered);
    context.restoreGState();
}
