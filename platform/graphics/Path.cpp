/*
 * Records shapes as a list of moves, lines, cubic curves and closes, and hands that list to cairo
 * for drawing, bounds and hit tests. The shape builders all end in moveTo, lineTo, curveTo and
 * close, which alone add elements and keep the current point and subpath start in step with them.
 * Arcs become cubics on the way in, so a transform only has to move stored points. Bounds and hit
 * tests replay the list into a throwaway cairo context.
 */
#include "platform/graphics/Path.h"

#include <cairo.h>
#include <numbers>

namespace pf {

Path Path::rect(const Rect& r)
{
    Path p;
    p.addRect(r);
    return p;
}

Path Path::ovalInRect(const Rect& r)
{
    Path p;
    Rect s = r.standardized();
    if (s.isNull())
        return p;
    // An ellipse is a circle scaled into the rect.
    Path circle;
    circle.addArc({ 0, 0 }, 1, 0, 2 * std::numbers::pi, true);
    circle.close();
    // The unit circle must be scaled about the origin before it is moved to the middle. A rect at
    // (10, 20) of 100 x 40 gives scales of 50 and 20, then a move by (60, 40).
    circle.applyTransform(AffineTransform::makeScale(s.width() / 2, s.height() / 2)
                              .concatenating(AffineTransform::makeTranslation(s.midX(), s.midY())));
    p.append(circle);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius)
{
    Path p;
    Rect s = r.standardized();
    if (s.isNull())
        return p;
    // Limited to half the shorter side so that neighbouring corners cannot overlap: a radius of 30
    // in 100 x 40 becomes 20. A negative radius becomes 0 and gives a plain rectangle.
    radius = std::fmax(0, std::fmin(radius, std::fmin(s.width(), s.height()) / 2));
    if (radius == 0) {
        p.addRect(s);
        return p;
    }
    constexpr double pi = std::numbers::pi;
    // Runs along the top, right, bottom and left edges in turn. Each line ends where the next arc
    // starts, so the joining line that addArc adds has practically no length.
    p.moveTo({ s.minX() + radius, s.minY() });
    p.lineTo({ s.maxX() - radius, s.minY() });
    p.addArc({ s.maxX() - radius, s.minY() + radius }, radius, -pi / 2, 0, true);
    p.lineTo({ s.maxX(), s.maxY() - radius });
    p.addArc({ s.maxX() - radius, s.maxY() - radius }, radius, 0, pi / 2, true);
    p.lineTo({ s.minX() + radius, s.maxY() });
    p.addArc({ s.minX() + radius, s.maxY() - radius }, radius, pi / 2, pi, true);
    p.lineTo({ s.minX(), s.minY() + radius });
    p.addArc({ s.minX() + radius, s.minY() + radius }, radius, pi, 3 * pi / 2, true);
    p.close();
    return p;
}

void Path::moveTo(Point p)
{
    m_elements.push_back({ Verb::MoveTo, { p } });
    m_current = m_subpathStart = p;
    m_hasCurrentPoint = true;
}

void Path::lineTo(Point p)
{
    // Without a current point there is nothing to draw from, so the line only starts a subpath at
    // its end point.
    if (!m_hasCurrentPoint) {
        moveTo(p);
        return;
    }
    m_elements.push_back({ Verb::LineTo, { p } });
    m_current = p;
}

void Path::curveTo(Point c1, Point c2, Point end)
{
    // With no current point the curve starts at its first control point, the same rule
    // cairo_curve_to follows.
    if (!m_hasCurrentPoint)
        moveTo(c1);
    m_elements.push_back({ Verb::CurveTo, { c1, c2, end } });
    m_current = end;
}

void Path::quadCurveTo(Point control, Point end)
{
    Point start = m_hasCurrentPoint ? m_current : control;
    // A quadratic curve is exactly a cubic whose controls lie two thirds of the way from each end
    // to the single control. From (0, 0) through (3, 3) to (6, 0) they are (2, 2) and (4, 2).
    curveTo({ start.x + 2.0 / 3 * (control.x - start.x), start.y + 2.0 / 3 * (control.y - start.y) },
        { end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y) }, end);
}

void Path::arcSegments(Point center, double radius, double start, double end)
{
    // Cubic segments of at most a quarter turn each.
    double sweep = end - start;
    // At least one segment, so the division below is defined; a full turn gives four.
    int count = static_cast<int>(clampToInteger(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2)), 1, 64, 1));
    double step = sweep / count;
    // The handle length, as a share of the radius, that makes a cubic follow the arc: about 0.5523
    // for a quarter turn. A negative step makes k negative too, which turns the handles round, so
    // the same formulas serve both directions.
    double k = 4.0 / 3 * std::tan(step / 4);
    for (int i = 0; i < count; ++i) {
        double a0 = start + step * i, a1 = a0 + step;
        Point p0 { center.x + radius * std::cos(a0), center.y + radius * std::sin(a0) };
        Point p3 { center.x + radius * std::cos(a1), center.y + radius * std::sin(a1) };
        Point c1 { p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0) };
        Point c2 { p3.x + k * radius * std::sin(a1), p3.y - k * radius * std::cos(a1) };
        curveTo(c1, c2, p3);
    }
}

double Path::arcSweep(double startAngle, double endAngle, bool clockwise)
{
    constexpr double turn = 2 * std::numbers::pi;
    double delta = endAngle - startAngle;
    if (!std::isfinite(delta))
        return 0;
    // The short way round in the asked direction; a sweep of a whole turn or more is one full circle.
    if (clockwise) {
        // An end behind the start is reached by going on round: from 0 to -pi/2 clockwise sweeps
        // 3pi/2. An exact -2pi gives a full turn, since its remainder is zero.
        if (delta >= turn)
            return turn;
        return delta < 0 ? std::fmod(delta, turn) + turn : delta;
    }
    if (delta <= -turn)
        return -turn;
    // The mirror case: from 0 to pi/2 anticlockwise sweeps -3pi/2.
    return delta > 0 ? std::fmod(delta, turn) - turn : delta;
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    Point start { center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle) };
    // An open subpath is joined to the arc by a straight line. With equal angles this point is all
    // that the call adds.
    if (m_hasCurrentPoint)
        lineTo(start);
    else
        moveTo(start);
    double delta = arcSweep(startAngle, endAngle, clockwise);
    if (delta == 0)
        return;
    arcSegments(center, radius, startAngle, startAngle + delta);
}

void Path::addRect(const Rect& r)
{
    if (r.isNull())
        return;
    // The corners use origin and size as they stand. One negative side makes the outline run the
    // other way round, which a winding fill can tell when shapes overlap.
    moveTo(r.origin);
    lineTo({ r.origin.x + r.size.width, r.origin.y });
    lineTo({ r.origin.x + r.size.width, r.origin.y + r.size.height });
    lineTo({ r.origin.x, r.origin.y + r.size.height });
    close();
}

void Path::close()
{
    if (!m_hasCurrentPoint)
        return;
    m_elements.push_back({ Verb::Close, {} });
    // Drawing may go on from the subpath's start without a new move, as it does in cairo after a
    // close.
    m_current = m_subpathStart;
}

void Path::append(const Path& other)
{
    // Going through the public methods keeps the current point and subpath start right for
    // whatever is added next.
    for (const auto& e : other.m_elements) {
        switch (e.verb) {
        case Verb::MoveTo:
            moveTo(e.points[0]);
            break;
        case Verb::LineTo:
            lineTo(e.points[0]);
            break;
        case Verb::CurveTo:
            curveTo(e.points[0], e.points[1], e.points[2]);
            break;
        case Verb::Close:
            close();
            break;
        }
    }
}

void Path::applyTransform(const AffineTransform& t)
{
    for (auto& e : m_elements) {
        // Points a verb does not use are transformed too, which does no harm because they are
        // never read.
        for (auto& p : e.points)
            p = t.apply(p);
    }
    // Without these two, a line or close added later would start from the untransformed position.
    m_current = t.apply(m_current);
    m_subpathStart = t.apply(m_subpathStart);
}

void Path::replay(cairo_t* cr) const
{
    // The context's current path is not cleared first, so the elements are added to whatever it
    // already holds.
    for (const auto& e : m_elements) {
        switch (e.verb) {
        case Verb::MoveTo:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            break;
        case Verb::LineTo:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case Verb::CurveTo:
            cairo_curve_to(
                cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case Verb::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

namespace {

    // A scratch context for geometric questions; cheap, one per call.
    struct Scratch {
        // One pixel is enough, because cairo ignores the surface's size and clip when it answers
        // path questions.
        cairo_surface_t* surface { cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1) };
        cairo_t* cr { cairo_create(surface) };
        ~Scratch()
        {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };

} // namespace

Rect Path::bounds() const
{
    if (m_elements.empty())
        return Rect::null();
    Scratch scratch;
    replay(scratch.cr);
    double x1, y1, x2, y2;
    cairo_path_extents(scratch.cr, &x1, &y1, &x2, &y2);
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) {
        // Cairo answers zeros for a path of moves alone; the platform answers the points' box.
        double minX = m_elements[0].points[0].x, maxX = minX, minY = m_elements[0].points[0].y, maxY = minY;
        for (const auto& e : m_elements) {
            if (e.verb != Verb::MoveTo)
                continue;
            minX = std::fmin(minX, e.points[0].x);
            maxX = std::fmax(maxX, e.points[0].x);
            minY = std::fmin(minY, e.points[0].y);
            maxY = std::fmax(maxY, e.points[0].y);
        }
        return Rect(minX, minY, maxX - minX, maxY - minY);
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

bool Path::contains(Point p, bool evenOdd) const
{
    if (m_elements.empty())
        return false;
    Scratch scratch;
    cairo_set_fill_rule(scratch.cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    replay(scratch.cr);
    // Open subpaths count as closed. For two nested rectangles running the same way, a point in
    // the inner one is inside by the winding rule and outside by even-odd.
    return cairo_in_fill(scratch.cr, p.x, p.y);
}

} // namespace pf
