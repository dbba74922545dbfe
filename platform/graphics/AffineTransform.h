#pragma once

#include "platform/graphics/Geometry.h"

namespace pf {

// x' = a x + c y + tx, y' = b x + d y + ty. The operations that take a transform first apply the new step in the
// transform's input space (translate, then whatever was there), as the platform does.
struct AffineTransform {
    double a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double x, double y) { return { 1, 0, 0, 1, x, y }; }
    static AffineTransform makeScale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static AffineTransform makeRotation(double radians);

    bool isIdentity() const { return *this == AffineTransform(); }
    AffineTransform translated(double x, double y) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    // First this, then `other`.
    AffineTransform concatenating(const AffineTransform& other) const;
    // A singular transform answers itself.
    AffineTransform inverted() const;

    Point apply(Point) const;
    Size apply(Size) const; // the linear part only
    // The bounding box of the mapped corners.
    Rect apply(const Rect&) const;

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

String description(const AffineTransform&);

} // namespace pf
