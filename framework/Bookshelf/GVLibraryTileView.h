#pragma once

#include "platform/ui/GradientLayer.h"
#include "platform/ui/View.h"

// One modern shelf tile: a view backed by a gradient layer.
class GVLibraryTileView : public pf::View {
public:
    using View::View;
    pf::String className() const override { return "GVLibraryTileView"; }

    pf::GradientLayer& gradientLayer() { return static_cast<pf::GradientLayer&>(layer()); }

protected:
    std::shared_ptr<pf::Layer> makeLayer() const override { return pf::GradientLayer::create(); }
};
