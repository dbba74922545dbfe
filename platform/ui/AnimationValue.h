#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Transform3D.h"

#include <variant>

namespace pf {

// A value an animation moves a layer property through. None stands for "not given" (a basic animation's missing
// from or to value) and for a key path the layer does not animate.
using AnimationValue = std::variant<std::monostate, double, Point, Size, Rect, Transform3D, Color, Path>;

namespace animation_values {

    bool isNone(const AnimationValue&);
    // a + (b − a) × t, kind by kind: transforms through their decomposition with the rotation along the shorter arc,
    // colours per RGB component, paths point by point when both have the same elements (else b from t = 0.5 on).
    // Values of different kinds give b from t = 0.5 on, a before.
    AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t);
    // a + b: sums, and for transforms b applied after a. Different kinds give a.
    AnimationValue add(const AnimationValue& a, const AnimationValue& b);
    // a − b, the inverse of add; transforms: a followed by b's inverse.
    AnimationValue subtract(const AnimationValue& a, const AnimationValue& b);

    // The rotation about z of an affine-like transform, in radians (−π, π], read from its decomposition.
    double rotationZ(const Transform3D&);

} // namespace animation_values

} // namespace pf
