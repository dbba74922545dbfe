/*
 * Draws paths, images and gradients on a cairo surface. Matrix, clip, path and line settings live
 * in the cairo context, while colours, alpha, blend mode, interpolation and the soft mask live in
 * m_states; saveGState and restoreGState move both stacks together. The drawing calls build a path
 * and end in paint(), which applies blend mode, alpha and mask in one place and leaves the current
 * path empty. Images and gradients take the same way, with the area to cover as the path and their
 * pattern as the source.
 */
#include "platform/graphics/GraphicsContext.h"

#include "platform/graphics/BitmapImage.h"

#include <cairo.h>
#include <numbers>

namespace pf {

namespace {

    // One stack per thread, holding plain pointers: a context must be popped before it is
    // destroyed, or current() would answer a dangling pointer.
    thread_local std::vector<GraphicsContext*> currentContexts;

    cairo_matrix_t toCairo(const AffineTransform& t)
    {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        return m;
    }

    cairo_filter_t filterFor(InterpolationQuality quality)
    {
        switch (quality) {
        case InterpolationQuality::None:
        case InterpolationQuality::Low:
            return CAIRO_FILTER_FAST;
        case InterpolationQuality::High:
            return CAIRO_FILTER_BEST;
        case InterpolationQuality::Default:
        case InterpolationQuality::Medium:
            break;
        }
        return CAIRO_FILTER_GOOD;
    }

} // namespace

GraphicsContext::GraphicsContext(cairo_surface_t* target, const AffineTransform& base)
    : m_target(cairo_surface_reference(target))
    , m_cr(cairo_create(target))
{
    // The bottom state must exist before anything calls state(). It is never popped, so state()
    // has an entry for the whole life of the context.
    m_states.emplace_back();
    setCTM(base);
}

GraphicsContext::~GraphicsContext()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_target);
}

GraphicsContext* GraphicsContext::current()
{
    return currentContexts.empty() ? nullptr : currentContexts.back();
}

void GraphicsContext::pushCurrent(GraphicsContext* context)
{
    currentContexts.push_back(context);
}

void GraphicsContext::popCurrent()
{
    if (!currentContexts.empty())
        currentContexts.pop_back();
}

void GraphicsContext::saveGState()
{
    // Cairo's save covers matrix, clip and line settings, and the copied State covers the rest.
    // Pushing only one of the two would let them drift apart at the next restore. The current path
    // belongs to neither and survives both calls.
    cairo_save(m_cr);
    m_states.push_back(state());
}

void GraphicsContext::restoreGState()
{
    // An unbalanced restore is ignored, as the platform does (with a complaint there).
    if (m_states.size() <= 1)
        return;
    cairo_restore(m_cr);
    m_states.pop_back();
}

AffineTransform GraphicsContext::ctm() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    // Cairo names its fields by row and column, so b is yx and c is xy; swapping them would
    // reverse rotations.
    return { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 };
}

void GraphicsContext::setCTM(const AffineTransform& t)
{
    cairo_matrix_t m = toCairo(t);
    // Cairo refuses singular matrices and would put the context in an error state for good.
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS)
        return;
    // The inversion test overwrote m with the inverse, so the matrix is built again.
    m = toCairo(t);
    cairo_set_matrix(m_cr, &m);
}

void GraphicsContext::translate(double x, double y)
{
    concatCTM(AffineTransform::makeTranslation(x, y));
}

void GraphicsContext::scale(double sx, double sy)
{
    concatCTM(AffineTransform::makeScale(sx, sy));
}

void GraphicsContext::rotate(double radians)
{
    concatCTM(AffineTransform::makeRotation(radians));
}

void GraphicsContext::concatCTM(const AffineTransform& t)
{
    // translate, scale and rotate all come through here, so a product that cannot be inverted,
    // such as one with a scale by zero, leaves the matrix as it was.
    setCTM(t.concatenating(ctm()));
}

void GraphicsContext::setFillColor(const Color& color)
{
    state().fill = color;
}

void GraphicsContext::setStrokeColor(const Color& color)
{
    state().stroke = color;
}

void GraphicsContext::setAlpha(double alpha)
{
    // Kept in the state and applied by paint() on top of the source's own alpha. NaN counts as
    // opaque, because fmin and fmax would otherwise pass over it and pick a bound.
    state().alpha = std::isnan(alpha) ? 1 : std::fmax(0, std::fmin(1, alpha));
}

void GraphicsContext::setBlendMode(BlendMode mode)
{
    state().blend = mode;
}

void GraphicsContext::setLineWidth(double width)
{
    // A negative or non-finite width is ignored and the previous width stays in force.
    if (std::isfinite(width) && width >= 0)
        cairo_set_line_width(m_cr, width);
}

void GraphicsContext::setLineCap(LineCap cap)
{
    cairo_set_line_cap(m_cr,
        cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND
                              : (cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT));
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    cairo_set_line_join(m_cr,
        join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                                : (join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER));
}

void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths)
{
    bool valid = !lengths.empty();
    // One negative or non-finite entry discards the whole pattern, so {4, -1} goes back to a solid
    // line, just as an empty list does.
    for (double l : lengths)
        valid = valid && std::isfinite(l) && l >= 0;
    if (!valid) {
        cairo_set_dash(m_cr, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(m_cr, lengths.data(), static_cast<int>(lengths.size()), std::isfinite(phase) ? phase : 0);
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality quality)
{
    state().interpolation = quality;
}

void GraphicsContext::setShouldAntialias(bool antialias)
{
    cairo_set_antialias(m_cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::beginPath()
{
    cairo_new_path(m_cr);
}

void GraphicsContext::moveTo(double x, double y)
{
    cairo_move_to(m_cr, x, y);
}

void GraphicsContext::addLineTo(double x, double y)
{
    cairo_line_to(m_cr, x, y);
}

void GraphicsContext::addCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    cairo_curve_to(m_cr, c1x, c1y, c2x, c2y, x, y);
}

void GraphicsContext::addQuadCurveTo(double cx, double cy, double x, double y)
{
    // Without a current point the curve starts at its control point.
    double x0 = cx, y0 = cy;
    if (cairo_has_current_point(m_cr))
        cairo_get_current_point(m_cr, &x0, &y0);
    // Raises the quadratic to a cubic by placing each control point two thirds of the way from an
    // end to the quadratic's control point. From (0, 0) by (3, 3) to (6, 0) this gives (2, 2) and
    // (4, 2), which trace the same curve.
    cairo_curve_to(
        m_cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
}

void GraphicsContext::closePath()
{
    cairo_close_path(m_cr);
}

void GraphicsContext::addRect(const Rect& r)
{
    // The null rectangle has infinite coordinates, which must not reach the path.
    if (!r.isNull())
        cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void GraphicsContext::addEllipseInRect(const Rect& r)
{
    addPath(Path::ovalInRect(r));
}

void GraphicsContext::addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise)
{
    if (!std::isfinite(startAngle) || !std::isfinite(endAngle) || !std::isfinite(radius))
        return;
    // The flag means decreasing angles, which looks clockwise only while the y axis points up; in
    // a flipped context the visible direction is reversed. Cairo also joins an existing current
    // point to the start of the arc with a line.
    if (clockwise)
        cairo_arc_negative(m_cr, x, y, std::fabs(radius), startAngle, endAngle);
    else
        cairo_arc(m_cr, x, y, std::fabs(radius), startAngle, endAngle);
}

// Rounds the corner at (x1, y1) between the current point and (x2, y2) with an arc touching both
// legs. From (0, 0) by (10, 0) to (10, 10) with radius 5, the angle is 90 degrees, the tangent
// points are (5, 0) and (10, 5), and the centre is (5, 5). The path ends at the second tangent
// point, not at (x2, y2).
void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    double x0 = x1, y0 = y1;
    if (!cairo_has_current_point(m_cr)) {
        cairo_move_to(m_cr, x1, y1);
        return;
    }
    cairo_get_current_point(m_cr, &x0, &y0);
    // Unit vectors from the corner toward both ends.
    double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // A leg without length has no direction to divide by, and without a usable radius there is no
    // arc, so the corner stays sharp.
    if (la == 0 || lb == 0 || radius <= 0 || !std::isfinite(radius)) {
        cairo_line_to(m_cr, x1, y1);
        return;
    }
    ax /= la;
    ay /= la;
    bx /= lb;
    by /= lb;
    double cosTheta = ax * bx + ay * by;
    // Rounding can push the dot product just past 1 or -1, where acos would give NaN.
    double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, cosTheta)));
    // Near 0 the tangent and sine below approach zero, and near pi the two unit vectors cancel,
    // leaving no bisector to normalise.
    if (angle < 1e-9 || std::fabs(angle - std::numbers::pi) < 1e-9) {
        // Collinear: the arc degenerates to the corner.
        cairo_line_to(m_cr, x1, y1);
        return;
    }
    double tangentDistance = radius / std::tan(angle / 2);
    double startX = x1 + ax * tangentDistance, startY = y1 + ay * tangentDistance;
    double endX = x1 + bx * tangentDistance, endY = y1 + by * tangentDistance;
    // The centre lies on the bisector of the two unit vectors, at the distance where a circle of
    // this radius touches both legs.
    double bisectX = ax + bx, bisectY = ay + by;
    double bl = std::hypot(bisectX, bisectY);
    double centerDistance = radius / std::sin(angle / 2);
    double cx = x1 + bisectX / bl * centerDistance, cy = y1 + bisectY / bl * centerDistance;
    double a0 = std::atan2(startY - cy, startX - cx);
    double a1 = std::atan2(endY - cy, endX - cx);
    cairo_line_to(m_cr, startX, startY);
    // Turn the short way round from the first tangent point to the second.
    double cross = ax * by - ay * bx;
    // The sign of the cross product tells which way the path turns. In the example above it is -1,
    // so the angle grows from -pi/2 to 0. The full turn added or taken off keeps the end angle on
    // the right side of the start when atan2 wraps.
    if (cross < 0)
        cairo_arc(m_cr, cx, cy, radius, a0, a1 < a0 ? a1 + 2 * std::numbers::pi : a1);
    else
        cairo_arc_negative(m_cr, cx, cy, radius, a0, a1 > a0 ? a1 - 2 * std::numbers::pi : a1);
}

void GraphicsContext::addPath(const Path& path)
{
    path.replay(m_cr);
}

bool GraphicsContext::isPathEmpty() const
{
    cairo_path_t* path = cairo_copy_path(m_cr);
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

// Every drawing operation ends here. `shape` adjusts how the path is read, such as its fill rule,
// and `setSource` installs the colour or pattern; both run inside a cairo save or group, so their
// settings do not leak out.
void GraphicsContext::paint(const std::function<void()>& shape, const std::function<void()>& setSource, bool stroke)
{
    willDraw();
    // This reference points into m_states, so the callbacks must not save or restore the graphics
    // state while paint() runs.
    const State& s = state();
    auto op = static_cast<cairo_operator_t>(cairoOperator(s.blend));
    // The path is taken out and appended again where it is needed, since the groups and
    // full-surface paints between would otherwise work with it in place. The copy is in user
    // space, so it must be appended under the same matrix.
    cairo_path_t* path = cairo_copy_path(m_cr);
    cairo_new_path(m_cr);

    auto seedWithDestination = [this] {
        // A group that starts as a copy of what is already drawn, so that every operator sees the true destination.
        cairo_surface_t* target = m_target;
        cairo_push_group(m_cr);
        cairo_save(m_cr);
        // The surface is copied pixel for pixel, so the user's matrix must not apply.
        cairo_identity_matrix(m_cr);
        cairo_set_source_surface(m_cr, target, 0, 0);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
    };

    // With a mask, the drawing goes into a copy of the destination first and is blended back
    // through the mask at the end. Applying the mask to the source instead would give wrong
    // results for operators that also change pixels where the source is transparent.
    if (s.mask)
        seedWithDestination();

    if (!stroke) {
        cairo_save(m_cr);
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        shape();
        // Fills by clipping to the path and painting everything, which keeps operators such as
        // clear or source from reaching beyond the shape. The clip also uses up the path.
        cairo_clip(m_cr);
        setSource();
        cairo_set_operator(m_cr, op);
        cairo_paint_with_alpha(m_cr, s.alpha);
        cairo_restore(m_cr);
    } else {
        // The stroke's coverage as a mask, then the operation through it, so that the unbounded operators stay
        // inside the stroke too.
        cairo_push_group_with_content(m_cr, CAIRO_CONTENT_ALPHA);
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        shape();
        cairo_set_source_rgba(m_cr, 0, 0, 0, 1);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
        cairo_stroke(m_cr);
        // Groups are popped in reverse order of pushing, so the coverage is taken off before the
        // next group starts.
        cairo_pattern_t* coverage = cairo_pop_group(m_cr);
        seedWithDestination();
        cairo_save(m_cr);
        setSource();
        cairo_set_operator(m_cr, op);
        // Inside this group the operation covers the whole clip; the coverage mask below cuts it
        // down to the stroke.
        cairo_paint_with_alpha(m_cr, s.alpha);
        cairo_restore(m_cr);
        cairo_pattern_t* result = cairo_pop_group(m_cr);
        cairo_save(m_cr);
        cairo_set_source(m_cr, result);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        // With the source operator a mask blends between old and new pixels: full coverage takes
        // the result, none keeps the destination, and a half-covered edge pixel gets half of each.
        cairo_mask(m_cr, coverage);
        cairo_restore(m_cr);
        cairo_pattern_destroy(result);
        cairo_pattern_destroy(coverage);
    }

    if (s.mask) {
        cairo_pattern_t* group = cairo_pop_group(m_cr);
        cairo_save(m_cr);
        // A popped group is placed for the user space it was pushed in, so it becomes the source first.
        cairo_set_source(m_cr, group);
        cairo_identity_matrix(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        // The mask has the size of the target and is in device pixels, hence the identity matrix.
        cairo_mask_surface(m_cr, s.mask.get(), 0, 0);
        cairo_restore(m_cr);
        cairo_pattern_destroy(group);
    }
    cairo_path_destroy(path);
}

void GraphicsContext::fillCurrentPath(bool evenOdd)
{
    // Copied, so that the callback does not depend on the state entry.
    const Color fill = state().fill;
    paint([this, evenOdd] { cairo_set_fill_rule(m_cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING); },
        [this, fill] { fill.setAsSource(m_cr); });
}

void GraphicsContext::fillPath()
{
    fillCurrentPath(false);
}

void GraphicsContext::eoFillPath()
{
    fillCurrentPath(true);
}

void GraphicsContext::strokePath()
{
    const Color stroke = state().stroke;
    paint([] {}, [this, stroke] { stroke.setAsSource(m_cr); }, true);
}

void GraphicsContext::clip()
{
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr);
}

void GraphicsContext::eoClip()
{
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(m_cr);
    // Back to winding, because paint() clips with whatever rule is set when its shape callback
    // does nothing.
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    cairo_new_path(m_cr);
    if (rect.isNull()) {
        // An empty clip region: nothing drawn afterwards shows until the state is restored.
        cairo_rectangle(m_cr, 0, 0, 0, 0);
    } else {
        Rect r = rect.standardized();
        cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    }
    cairo_clip(m_cr);
}

// Renders the bitmap's mask into a new alpha surface as large as the target, already in device
// space, so later matrix changes do not move it. Outside the rectangle the coverage stays zero,
// and an empty rectangle therefore hides everything. The target must be an image surface, since
// its size is read as one.
void GraphicsContext::clipToMask(const Rect& rect, const BitmapImage& bitmap)
{
    int width = cairo_image_surface_get_width(m_target);
    int height = cairo_image_surface_get_height(m_target);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (!rect.isEmpty()) {
        cairo_t* cr = cairo_create(mask);
        cairo_matrix_t m;
        cairo_get_matrix(m_cr, &m);
        cairo_set_matrix(cr, &m);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(bitmap.maskSurface());
        double w = static_cast<double>(bitmap.width()), h = static_cast<double>(bitmap.height());
        cairo_matrix_t pm;
        // Pattern matrices map user space to bitmap pixels. The negative y scale puts the first
        // row at the top edge in a y-up space: with a height of 10 and 20 rows, y = 10 reads row 0
        // and y = 0 reads row 20.
        cairo_matrix_init(&pm, w / rect.size.width, 0, 0, -h / rect.size.height, -rect.origin.x * w / rect.size.width,
            (rect.origin.y + rect.size.height) * h / rect.size.height);
        cairo_pattern_set_matrix(pattern, &pm);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, filterFor(state().interpolation));
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(cr);
        cairo_set_source(cr, pattern);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
        // Nested masks multiply: the earlier one is already in device pixels and covers the whole
        // surface, so both clip and matrix are reset before it is applied.
        if (state().mask) {
            cairo_reset_clip(cr);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, state().mask.get(), 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
    }
    cairo_surface_flush(mask);
    // A fresh surface replaces the pointer in this state only, so saved states keep the mask they
    // share.
    state().mask = std::shared_ptr<cairo_surface_t>(mask, cairo_surface_destroy);
}

Rect GraphicsContext::clipBoundingBox() const
{
    double x1, y1, x2, y2;
    // In user space, so under a rotation this is the box around the clip and can be larger than
    // it. The soft mask is not taken into account.
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

void GraphicsContext::fillRect(const Rect& rect)
{
    if (rect.isNull())
        return;
    cairo_new_path(m_cr);
    addRect(rect);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    if (rect.isNull())
        return;
    cairo_new_path(m_cr);
    addRect(rect);
    strokePath();
}

void GraphicsContext::strokeRectWithWidth(const Rect& rect, double width)
{
    saveGState();
    setLineWidth(width);
    strokeRect(rect);
    restoreGState();
}

void GraphicsContext::clearRect(const Rect& rect)
{
    if (rect.isNull())
        return;
    saveGState();
    // Changed in a saved state, so the caller's blend mode and alpha return afterwards. Clip and
    // soft mask still apply to the clearing.
    state().blend = BlendMode::Clear;
    state().alpha = 1;
    cairo_new_path(m_cr);
    addRect(rect);
    paint([] {}, [this] { cairo_set_source_rgba(m_cr, 0, 0, 0, 0); });
    restoreGState();
}

void GraphicsContext::fillEllipseInRect(const Rect& rect)
{
    cairo_new_path(m_cr);
    addEllipseInRect(rect);
    fillPath();
}

void GraphicsContext::strokeLineSegments(const std::vector<Point>& points)
{
    cairo_new_path(m_cr);
    // Points are read in pairs, and an odd last one is dropped: three points draw one segment.
    // Writing the test as i + 1 also keeps an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        cairo_move_to(m_cr, points[i].x, points[i].y);
        cairo_line_to(m_cr, points[i + 1].x, points[i + 1].y);
    }
    strokePath();
}

void GraphicsContext::setImageSource(const BitmapImage& bitmap, const Rect& rect, bool firstRowAtMaxY, bool repeat)
{
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(bitmap.drawableSurface());
    double w = static_cast<double>(bitmap.width()), h = static_cast<double>(bitmap.height());
    // Pixels per user unit; the rectangle must not be empty, which drawTiles checks beforehand. A
    // bitmap 100 pixels wide on x = 10, width 50 gives sx = 2, so x = 10 reads column 0 and x = 60
    // reads column 100.
    double sx = w / rect.size.width, sy = h / rect.size.height;
    cairo_matrix_t m;
    if (firstRowAtMaxY)
        cairo_matrix_init(&m, sx, 0, 0, -sy, -rect.origin.x * sx, (rect.origin.y + rect.size.height) * sy);
    else
        cairo_matrix_init(&m, sx, 0, 0, sy, -rect.origin.x * sx, -rect.origin.y * sy);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filterFor(state().interpolation));
    cairo_set_source(m_cr, pattern);
    // The context holds its own reference to the source, so this one can go.
    cairo_pattern_destroy(pattern);
}

void GraphicsContext::drawImage(const Rect& rect, const BitmapImage& bitmap)
{
    drawTiles(rect, rect, bitmap, false);
}

void GraphicsContext::drawImageFlipped(const Rect& rect, const BitmapImage& bitmap)
{
    drawTiles(rect, rect, bitmap, true);
}

void GraphicsContext::drawTiledImage(const Rect& rect, const BitmapImage& bitmap)
{
    // Here the rectangle only sets the size and position of one tile; the repetition fills the
    // whole clip.
    drawTiles(clipBoundingBox(), rect, bitmap, false);
}

void GraphicsContext::drawTiles(const Rect& area, const Rect& tile, const BitmapImage& bitmap, bool flipped)
{
    // Empty tiles would divide by zero in setImageSource, and infinite ones would give a matrix
    // that cannot be inverted.
    if (area.isEmpty() || tile.isEmpty() || !std::isfinite(tile.size.width) || !std::isfinite(tile.size.height))
        return;
    cairo_new_path(m_cr);
    addRect(area);
    // One tile exactly covering the area is a plain drawing: padded, so that scaled edges stay sharp.
    bool repeat = !(area == tile);
    paint([] {}, [&] { setImageSource(bitmap, tile, !flipped, repeat); });
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, uint32_t options)
{
    if (gradient.colors().empty())
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (size_t i = 0; i < gradient.colors().size(); ++i) {
        double r = 0, g = 0, b = 0, a = 0;
        gradient.colors()[i].getRed(r, g, b, a);
        // Reading locations by the colour's index relies on Gradient keeping both lists equally
        // long.
        cairo_pattern_add_color_stop_rgba(pattern, gradient.locations()[i], r, g, b, a);
    }
    // Cairo pads both ends or neither.
    bool pad = options & (GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    cairo_pattern_set_extend(pattern, pad ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_new_path(m_cr);
    // The gradient is not limited to its two points, so the path is everything the clip allows.
    // Without padding, the source is transparent beyond the ends.
    addRect(clipBoundingBox());
    paint([] {}, [&] { cairo_set_source(m_cr, pattern); });
    cairo_pattern_destroy(pattern);
}

} // namespace pf
