/*
 * Fills the layer's bounds with a linear gradient through cairo and lets the gradient's two end
 * points be animated by key path. The points are fractions of the bounds, scaled at each drawing,
 * so they hold when the layer changes size.
 */
#include "platform/ui/GradientLayer.h"

#include <cairo.h>

namespace pf {

void GradientLayer::drawDirectly(cairo_t* cr) const
{
    if (m_colors.empty())
        return;
    const Rect b = bounds().standardized();
    auto toBounds = [&](Point unit) {
        return Point { b.minX() + unit.x * b.size.width, b.minY() + unit.y * b.size.height };
    };
    Point start = toBounds(m_startPoint), end = toBounds(m_endPoint);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    // Locations count only when there is one per colour; otherwise the colours are spread evenly,
    // three of them at 0, 0.5 and 1. A single colour sits at 0, which avoids dividing by zero.
    bool explicitLocations = m_locations.size() == m_colors.size();
    for (size_t i = 0; i < m_colors.size(); ++i) {
        double r = 0, g = 0, bl = 0, a = 0;
        m_colors[i].getRed(r, g, bl, a);
        double location = explicitLocations ? m_locations[i]
            : m_colors.size() == 1          ? 0
                                            : double(i) / double(m_colors.size() - 1);
        cairo_pattern_add_color_stop_rgba(pattern, location, r, g, bl, a);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this gives up only ours.
    cairo_pattern_destroy(pattern);
}

} // namespace pf

namespace pf {

AnimationValue GradientLayer::animatableValue(const String& keyPath) const
{
    if (keyPath == "startPoint")
        return m_startPoint;
    if (keyPath == "endPoint")
        return m_endPoint;
    return Layer::animatableValue(keyPath);
}

bool GradientLayer::setAnimatableValue(const String& keyPath, const AnimationValue& value)
{
    if (keyPath == "startPoint" || keyPath == "endPoint") {
        auto point = std::get_if<Point>(&value);
        if (point)
            (keyPath == "startPoint" ? m_startPoint : m_endPoint) = *point;
        // False when the value is not a Point, and the stored point is then unchanged.
        return point;
    }
    return Layer::setAnimatableValue(keyPath, value);
}

} // namespace pf
