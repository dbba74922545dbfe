#pragma once

#include "platform/ui/GradientLayer.h"
#include "platform/ui/View.h"

// A view backed by a gradient layer.
class GVGradientView : public pf::View {
public:
    using View::View;

    // The view's layer, as the gradient layer it is.
    pf::GradientLayer& gradientLayer();

    pf::String className() const override { return "GVGradientView"; }

protected:
    std::shared_ptr<pf::Layer> makeLayer() const override { return pf::GradientLayer::create(); }
};
