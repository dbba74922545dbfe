#pragma once

#include "platform/graphics/AffineTransform.h"

#include <optional>

namespace pf {

// A 4 × 4 transform of row vectors (x, y, z, w), as layers use it; m34 carries the perspective. Composition follows
// the affine transform: concatenating(b) is "this first, then b".
struct Transform3D {
    double m11 { 1 }, m12 { 0 }, m13 { 0 }, m14 { 0 };
    double m21 { 0 }, m22 { 1 }, m23 { 0 }, m24 { 0 };
    double m31 { 0 }, m32 { 0 }, m33 { 1 }, m34 { 0 };
    double m41 { 0 }, m42 { 0 }, m43 { 0 }, m44 { 1 };

    static Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double x, double y, double z);
    static Transform3D makeScale(double sx, double sy, double sz);
    // Rotation about the axis (x, y, z), which need not be normalised; a zero axis gives the identity.
    static Transform3D makeRotation(double radians, double x, double y, double z);
    static Transform3D makeAffine(const AffineTransform&);

    bool isIdentity() const
    {
        return m11 == 1 && m22 == 1 && m33 == 1 && m44 == 1 && m12 == 0 && m13 == 0 && m14 == 0 && m21 == 0
            && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m34 == 0 && m41 == 0 && m42 == 0 && m43 == 0;
    }
    // True when the transform maps the z = 0 plane by an affine map (no perspective, no z mixing into x and y).
    bool isAffine() const;
    AffineTransform affine() const; // meaningful when isAffine()

    Transform3D concatenating(const Transform3D&) const;
    Transform3D translated(double x, double y, double z) const;
    Transform3D scaled(double sx, double sy, double sz) const;
    Transform3D rotated(double radians, double x, double y, double z) const;
    // Nothing changes for a singular transform.
    Transform3D inverted() const;
    double determinant() const;

    // Projects the point (x, y, 0) and divides by w.
    Point apply(Point) const;

    // The parts a transform is made of, for interpolation: applied as perspective, translation, rotation (a unit
    // quaternion x, y, z, w), skew (xy, xz, yz) and scale.
    struct Decomposed {
        double scale[3] { 1, 1, 1 };
        double skew[3] { 0, 0, 0 };
        double quaternion[4] { 0, 0, 0, 1 };
        double translation[3] { 0, 0, 0 };
        double perspective[4] { 0, 0, 0, 1 };
    };
    // Nothing for a transform that cannot be decomposed (m44 of 0, or a singular linear part). Recomposing gives
    // the transform divided by its m44, the same projective map.
    std::optional<Decomposed> decompose() const;
    static Transform3D recompose(const Decomposed&);

    friend bool operator==(const Transform3D&, const Transform3D&) = default;
};

} // namespace pf
