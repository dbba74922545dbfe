#pragma once

#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>

// The layer of one highlighted line. It can composite with multiply or screen blending, on screen through its
// compositing filter and offline by rendering with the same blend mode.
class KRHighlightLineLayer : public pf::Layer {
public:
    static std::shared_ptr<KRHighlightLineLayer> layer();
    pf::String className() const override { return "KRHighlightLineLayer"; }

    // 0 normal, 1 multiply, 2 screen.
    int32_t blendMode() const { return m_blendMode; }
    void setBlendMode(int32_t mode);

    // The tree composited into the context with the layer's blend mode.
    void renderInContext(pf::GraphicsContext&) const override;

private:
    int32_t m_blendMode { 0 };
};
