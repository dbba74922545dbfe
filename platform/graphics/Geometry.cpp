/*
 * Works on rectangles whose sizes may be negative, and on a null rectangle with infinite origin.
 * Edge comparisons go through minX and its companions, so they see the standardised form, while
 * the null case is tested first because infinite coordinates would spread through the arithmetic.
 * Text forms and clamped double-to-integer conversions follow.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>

namespace pf {

Rect Rect::null()
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return Rect(infinity, infinity, 0, 0);
}

bool Rect::isNull() const
{
    // One infinite coordinate is enough, so a rectangle moved to infinity also reads as null.
    return std::isinf(origin.x) || std::isinf(origin.y);
}

bool Rect::isEmpty() const
{
    return isNull() || size.width == 0 || size.height == 0;
}

Rect Rect::standardized() const
{
    if (isNull())
        return *this;
    return Rect(minX(), minY(), width(), height());
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // An inset beyond half the size answers null: a width of 10 with dx 6 gives -2. Exactly half
    // leaves an empty, non-null rectangle.
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::integral() const
{
    if (isNull())
        return *this;
    Rect r = standardized();
    double x = std::floor(r.minX());
    double y = std::floor(r.minY());
    return Rect(x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y);
}

Rect Rect::unionWith(const Rect& other) const
{
    // Null is neutral here, but an empty rectangle with a real origin still stretches the union.
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    double x = std::min(minX(), other.minX());
    double y = std::min(minY(), other.minY());
    return Rect(x, y, std::max(maxX(), other.maxX()) - x, std::max(maxY(), other.maxY()) - y);
}

Rect Rect::intersection(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    double x = std::max(minX(), other.minX());
    double y = std::max(minY(), other.minY());
    double right = std::min(maxX(), other.maxX());
    double bottom = std::min(maxY(), other.maxY());
    // Touching edges give a zero-width or zero-height result, not null; intersects() still answers
    // false for it.
    if (right < x || bottom < y)
        return null();
    return Rect(x, y, right - x, bottom - y);
}

bool Rect::intersects(const Rect& other) const
{
    return !intersection(other).isEmpty();
}

bool Rect::contains(Point p) const
{
    // The far edges are excluded, so adjoining rectangles never share a point.
    return !isNull() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const
{
    return !isNull() && !other.isNull() && other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY()
        && other.maxY() <= maxY();
}

Rect insetRect(const Rect& rect, const EdgeInsets& insets)
{
    // Works on the raw sizes: oversized insets leave a negative size instead of null.
    return Rect(rect.origin.x + insets.left, rect.origin.y + insets.top, rect.size.width - insets.left - insets.right,
        rect.size.height - insets.top - insets.bottom);
}

String description(Point p)
{
    return "{" + String::number(p.x) + ", " + String::number(p.y) + "}";
}

String description(Size s)
{
    return "{" + String::number(s.width) + ", " + String::number(s.height) + "}";
}

String description(const Rect& r)
{
    return "{" + description(r.origin) + ", " + description(r.size) + "}";
}

String description(const EdgeInsets& i)
{
    return "{" + String::number(i.top) + ", " + String::number(i.left) + ", " + String::number(i.bottom) + ", "
        + String::number(i.right) + "}";
}

int64_t clampToInteger(double value, int64_t low, int64_t high, int64_t nanValue)
{
    if (std::isnan(value))
        return nanValue;
    // Compared before the cast, since converting an out-of-range double is undefined.
    if (value <= static_cast<double>(low))
        return low;
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<int64_t>(value);
}

uint8_t unitToByte(double unit)
{
    // 0.5 gives 127.5 and so 128; NaN gives 0.
    return static_cast<uint8_t>(clampToInteger(std::round(unit * 255), 0, 255));
}

} // namespace pf
