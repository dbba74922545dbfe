#pragma once

#include "platform/foundation/String.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace pf {

// The constructors let both compilers take Point(x, y) as well as braces.
struct Point {
    constexpr Point() = default;
    constexpr Point(double x, double y)
        : x(x)
        , y(y)
    {
    }
    double x { 0 };
    double y { 0 };
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    constexpr Size() = default;
    constexpr Size(double width, double height)
        : width(width)
        , height(height)
    {
    }
    double width { 0 };
    double height { 0 };
    friend bool operator==(const Size&, const Size&) = default;
};

// Frames keep negative sizes as given; minX/maxX and the set operations read them standardised.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double width, double height)
        : origin { x, y }
        , size { width, height }
    {
    }
    Rect(Point origin, Size size)
        : origin(origin)
        , size(size)
    {
    }

    // The null rectangle: what an empty intersection answers; distinct from every real rectangle.
    static Rect null();
    bool isNull() const;
    // True for the null rectangle and for a zero width or height.
    bool isEmpty() const;

    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double midX() const { return origin.x + size.width / 2; }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double midY() const { return origin.y + size.height / 2; }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }

    Rect standardized() const;
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    // Origin rounded down, far edges rounded up.
    Rect integral() const;
    Rect unionWith(const Rect&) const;
    Rect intersection(const Rect&) const;
    bool intersects(const Rect&) const;
    bool contains(Point) const;
    bool contains(const Rect&) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

Rect insetRect(const Rect&, const EdgeInsets&);

// The platform's text forms: "{1, 2}", "{{0, 0}, {10, 20}}", "{top, left, bottom, right}".
String description(Point);
String description(Size);
String description(const Rect&);
String description(const EdgeInsets&);

// Double to integer conversions for sizes, pixel positions and channel bytes: NaN gives `nanValue`, everything
// else is clamped into [low, high] before the conversion, so no conversion is ever undefined.
int64_t clampToInteger(double value, int64_t low, int64_t high, int64_t nanValue = 0);
// round(unit × 255) clamped to 0...255 (halves away from zero).
uint8_t unitToByte(double unit);
// Pixel counts and sizes, 0...2^31-1.
inline int32_t clampToPixels(double value)
{
    return static_cast<int32_t>(clampToInteger(value, 0, INT32_MAX));
}

} // namespace pf
