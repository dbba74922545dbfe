#pragma once

#include "platform/graphics/AffineTransform.h"

#include <vector>

typedef struct _cairo cairo_t;

namespace pf {

// A recorded path of moves, lines, cubic curves and closes. Arcs and rounded rectangles are recorded as curves, so
// that applyTransform changes the path exactly, also under non-uniform scales.
class Path {
public:
    enum class Verb { MoveTo, LineTo, CurveTo, Close };
    struct Element {
        Verb verb;
        Point points[3];
    };

    Path() = default;
    static Path rect(const Rect&);
    static Path ovalInRect(const Rect&);
    static Path roundedRect(const Rect&, double cornerRadius);

    void moveTo(Point);
    void lineTo(Point);
    void curveTo(Point control1, Point control2, Point end);
    void quadCurveTo(Point control, Point end);
    // Y-down meaning: clockwise YES runs through increasing angles.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // The signed angle addArc sweeps from start to end: 0 up to a whole turn, increasing when clockwise (y down),
    // decreasing otherwise; 0 for angles that are not finite.
    static double arcSweep(double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect&);
    void close();
    void append(const Path&);

    // Changes this path in place.
    void applyTransform(const AffineTransform&);

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    bool hasCurrentPoint() const { return m_hasCurrentPoint; }
    Point currentPoint() const { return m_current; }
    // The tight bounds of the drawn shape (curves included); the null rectangle for an empty path.
    Rect bounds() const;
    bool contains(Point, bool evenOdd = false) const;

    // Replays the path into cairo's current path (in the context's user space).
    void replay(cairo_t*) const;

private:
    void arcSegments(Point center, double radius, double start, double end);

    std::vector<Element> m_elements;
    Point m_current;
    Point m_subpathStart;
    bool m_hasCurrentPoint { false };
};

} // namespace pf
