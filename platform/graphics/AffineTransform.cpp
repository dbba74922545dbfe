/*
 * Does the matrix arithmetic for points, sizes and rectangles, treating a point as a row vector.
 * The matrix product is written out only in concatenating(); translated(), scaled() and rotated()
 * build a simple matrix and put it in front of the existing one.
 */
#include "platform/graphics/AffineTransform.h"

#include <algorithm>

namespace pf {

AffineTransform AffineTransform::makeRotation(double radians)
{
    double s = std::sin(radians);
    double k = std::cos(radians);
    return { k, s, -s, k, 0, 0 };
}

AffineTransform AffineTransform::translated(double x, double y) const
{
    // The order matters: a scale by 2 translated by 3 sends x = 1 to 4 and then to 8, so the
    // stored tx is 6, not 3.
    return makeTranslation(x, y).concatenating(*this);
}

AffineTransform AffineTransform::scaled(double sx, double sy) const
{
    return makeScale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::rotated(double radians) const
{
    return makeRotation(radians).concatenating(*this);
}

AffineTransform AffineTransform::concatenating(const AffineTransform& t) const
{
    return { a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx,
        tx * t.b + ty * t.d + t.ty };
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    // Also catches a NaN or infinite determinant, which would spread through all six numbers.
    if (det == 0 || !std::isfinite(det))
        return *this;
    AffineTransform r { d / det, -b / det, -c / det, a / det, 0, 0 };
    // The old offset is undone through the inverted linear part: scale 2 with tx 6 gives 0.5 and
    // -3, which takes 8 back to 1.
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

Point AffineTransform::apply(Point p) const
{
    return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty };
}

Size AffineTransform::apply(Size s) const
{
    return { a * s.width + c * s.height, b * s.width + d * s.height };
}

Rect AffineTransform::apply(const Rect& rect) const
{
    if (rect.isNull())
        return rect;
    // All four corners are needed because a rotation can make any of them the extreme: a quarter
    // turn moves the unit square to x from -1 to 0.
    Point corners[4] = { apply(Point { rect.minX(), rect.minY() }), apply(Point { rect.maxX(), rect.minY() }),
        apply(Point { rect.minX(), rect.maxY() }), apply(Point { rect.maxX(), rect.maxY() }) };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (auto& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

String description(const AffineTransform& t)
{
    return "[" + String::number(t.a) + ", " + String::number(t.b) + ", " + String::number(t.c) + ", "
        + String::number(t.d) + ", " + String::number(t.tx) + ", " + String::number(t.ty) + "]";
}

} // namespace pf
