#include "framework/Views/GVGradientView.h"

pf::GradientLayer& GVGradientView::gradientLayer()
{
    // makeLayer() is the only maker of this view's layer.
    return static_cast<pf::GradientLayer&>(layer());
}
