#pragma once

#include "framework/Views/GVGradientView.h"

#include <cstdint>

// Which end of a fade view is opaque.
enum GVFadeDirection : int32_t {
    GVFadeDirectionTopDown = 0,
    GVFadeDirectionBottomUp = 1,
    GVFadeDirectionLeftToRight = 2,
    GVFadeDirectionRightToLeft = 3,
};

// A one-colour fade from opaque to transparent, laid over content as edge shading; touches pass through it.
class GVFadeView : public GVGradientView {
public:
    explicit GVFadeView(const pf::Rect& frame = {});

    // The gradient runs from the colour to the same colour at alpha 0; the view's own background stays unset.
    // None takes the colours away, so the fade draws nothing.
    void setBackgroundColor(std::optional<pf::Color>) override;
    // Sets the gradient's start and end points; a value outside 0...3 changes nothing.
    void setDirection(int32_t direction);

    pf::String className() const override { return "GVFadeView"; }
};
