/*
 * Draws a path with cairo, first its fill and then its stroke, and lets animations read and write
 * the values that drawing uses. A stroke cut to a part of the path is made with a dash pattern
 * measured from the flattened path. The animation accessors work on the same fields by key path
 * and leave other keys to the base layer.
 */
#include "platform/ui/ShapeLayer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace pf {

namespace {

    // Adds up the straight pieces. A close counts as a line back to the start of its subpath:
    // (0,0), (3,0), (3,4) and a close give 3 + 4 + 5 = 12. Each header's length covers the header
    // and its points, so it steps to the next element.
    double pathLength(cairo_path_t* path)
    {
        double length = 0, x = 0, y = 0, startX = 0, startY = 0;
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            const cairo_path_data_t* data = &path->data[i];
            switch (data->header.type) {
            case CAIRO_PATH_MOVE_TO:
                x = startX = data[1].point.x;
                y = startY = data[1].point.y;
                break;
            case CAIRO_PATH_LINE_TO:
                length += std::hypot(data[1].point.x - x, data[1].point.y - y);
                x = data[1].point.x;
                y = data[1].point.y;
                break;
            case CAIRO_PATH_CLOSE_PATH:
                length += std::hypot(startX - x, startY - y);
                x = startX;
                y = startY;
                break;
            case CAIRO_PATH_CURVE_TO:
                break; // flattened paths carry no curves
            }
        }
        return length;
    }

} // namespace

void ShapeLayer::drawDirectly(cairo_t* cr) const
{
    if (m_path.isEmpty())
        return;
    if (m_fillColor && m_fillColor->alpha() > 0) {
        cairo_new_path(cr);
        m_path.replay(cr);
        cairo_set_fill_rule(cr, m_evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        m_fillColor->setAsSource(cr);
        cairo_fill(cr);
    }
    double start = std::clamp(m_strokeStart, 0.0, 1.0), end = std::clamp(m_strokeEnd, 0.0, 1.0);
    // The negated comparisons also turn away values that are not numbers.
    if (!m_strokeColor || !(m_strokeColor->alpha() > 0) || !(m_lineWidth > 0) || end <= start)
        return;
    // cairo_fill uses up the current path, so the stroke replays it.
    cairo_new_path(cr);
    m_path.replay(cr);
    cairo_set_line_width(cr, m_lineWidth);
    // The casts need m_lineCap and m_lineJoin to hold cairo's own numbering.
    cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(m_lineCap));
    cairo_set_line_join(cr, static_cast<cairo_line_join_t>(m_lineJoin));
    std::vector<double> dash = m_dash;
    double offset = 0;
    if (start > 0 || end < 1) {
        // A partial stroke is a dash of the visible length starting at the start fraction.
        cairo_path_t* flat = cairo_copy_path_flat(cr);
        double length = pathLength(flat);
        cairo_path_destroy(flat);
        // With length 200, start 0.25 and end 0.75 this is 100 on and 201 off, at offset -50: the
        // first 50 fall in the end of a gap, 50 to 150 is drawn, and the gap outlasts the rest.
        // The added 1 also keeps the pattern from being all zeros, which cairo rejects, when the
        // length is 0.
        dash = { (end - start) * length, length + 1 };
        offset = -start * length;
    }
    if (!dash.empty())
        cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), offset);
    m_strokeColor->setAsSource(cr);
    cairo_stroke(cr);
}

} // namespace pf

namespace pf {

AnimationValue ShapeLayer::animatableValue(const String& keyPath) const
{
    if (keyPath == "path")
        return m_path;
    // An unset colour reads as clear, so an animation gets a colour to work from.
    if (keyPath == "fillColor")
        return m_fillColor.value_or(Color::clear());
    if (keyPath == "strokeColor")
        return m_strokeColor.value_or(Color::clear());
    if (keyPath == "lineWidth")
        return m_lineWidth;
    if (keyPath == "strokeStart")
        return m_strokeStart;
    if (keyPath == "strokeEnd")
        return m_strokeEnd;
    return Layer::animatableValue(keyPath);
}

// Returns whether the value was taken. A value of the wrong type for one of the layer's own keys
// changes nothing and gives false, without asking the base layer.
bool ShapeLayer::setAnimatableValue(const String& keyPath, const AnimationValue& value)
{
    auto number = std::get_if<double>(&value);
    auto color = std::get_if<Color>(&value);
    if (keyPath == "path") {
        auto path = std::get_if<Path>(&value);
        if (path)
            m_path = *path;
        return path;
    }
    if (keyPath == "fillColor" || keyPath == "strokeColor") {
        if (color)
            (keyPath == "fillColor" ? m_fillColor : m_strokeColor) = *color;
        return color;
    }
    if (keyPath == "lineWidth" || keyPath == "strokeStart" || keyPath == "strokeEnd") {
        if (number)
            (keyPath == "lineWidth" ? m_lineWidth : keyPath == "strokeStart" ? m_strokeStart : m_strokeEnd) = *number;
        return number;
    }
    return Layer::setAnimatableValue(keyPath, value);
}

} // namespace pf
