/*
 * Computes in-between, summed and difference values for the kinds of value that layer animations
 * carry. Each operation first checks that both operands hold the same kind, then tries the kinds
 * in turn and works component by component. Transforms, colours and paths go to helpers when
 * interpolated, because they can fail to match even when their kinds agree. In that case the
 * result jumps from the first value to the second at t = 0.5. The functions keep no state and
 * leave their inputs unchanged.
 */
#include "platform/ui/AnimationValue.h"

#include <cmath>

namespace pf::animation_values {

namespace {

    // t is not clamped, so a timing curve that overshoots carries the value past its end: from 0
    // to 10, t = 1.2 gives 12.
    double mix(double a, double b, double t)
    {
        return a + (b - a) * t;
    }

    // Matrices are taken apart first because mixing their raw entries would shear and shrink a
    // rotating layer midway. If either one cannot be decomposed, there is nothing to mix and the
    // result steps at the halfway point.
    Transform3D mixTransforms(const Transform3D& a, const Transform3D& b, double t)
    {
        auto from = a.decompose();
        auto to = b.decompose();
        if (!from || !to)
            return t < 0.5 ? a : b;
        Transform3D::Decomposed result;
        for (int i = 0; i < 3; ++i) {
            result.scale[i] = mix(from->scale[i], to->scale[i], t);
            result.skew[i] = mix(from->skew[i], to->skew[i], t);
            result.translation[i] = mix(from->translation[i], to->translation[i], t);
        }
        for (int i = 0; i < 4; ++i)
            result.perspective[i] = mix(from->perspective[i], to->perspective[i], t);
        // Spherical interpolation; q and −q are the same rotation, and the one nearer the start is the shorter arc.
        double q0[4], q1[4];
        double dot = 0;
        for (int i = 0; i < 4; ++i) {
            q0[i] = from->quaternion[i];
            q1[i] = to->quaternion[i];
            dot += q0[i] * q1[i];
        }
        if (dot < 0) {
            dot = -dot;
            for (double& component : q1)
                component = -component;
        }
        // Plain linear weights, kept when the two rotations nearly coincide. There theta is about
        // 0.001 or less, and dividing by its sine would lose precision or divide by zero.
        double w0 = 1 - t, w1 = t;
        if (dot < 0.9999995) {
            // For rotations at a right angle in quaternion space (dot = 0), t = 0.5 gives both
            // weights sin 45° / sin 90°, about 0.707, which keeps unit length.
            double theta = std::acos(std::fmin(dot, 1.0));
            double sine = std::sin(theta);
            w0 = std::sin((1 - t) * theta) / sine;
            w1 = std::sin(t * theta) / sine;
        }
        double length = 0;
        for (int i = 0; i < 4; ++i) {
            result.quaternion[i] = q0[i] * w0 + q1[i] * w1;
            length += result.quaternion[i] * result.quaternion[i];
        }
        // The linear weights leave the quaternion slightly short of unit length, so it is scaled
        // back before it is turned into a matrix. A zero length is left as it is.
        length = std::sqrt(length);
        if (length > 0) {
            for (double& component : result.quaternion)
                component /= length;
        }
        return Transform3D::recompose(result);
    }

    // Alpha is mixed separately from the colour channels, without premultiplying. A colour that
    // cannot be read as RGB makes the pair step at the halfway point.
    Color mixColors(const Color& a, const Color& b, double t)
    {
        double r0, g0, b0, a0, r1, g1, b1, a1;
        if (!a.getRed(r0, g0, b0, a0) || !b.getRed(r1, g1, b1, a1))
            return t < 0.5 ? a : b;
        return Color::rgb(mix(r0, r1, t), mix(g0, g1, t), mix(b0, b1, t), mix(a0, a1, t));
    }

    // Gives nullopt as soon as the element counts or a pair of verbs differ, dropping what was
    // built so far, so the caller never sees half a path. Two empty paths give an empty path.
    std::optional<Path> mixPaths(const Path& a, const Path& b, double t)
    {
        const auto& from = a.elements();
        const auto& to = b.elements();
        if (from.size() != to.size())
            return std::nullopt;
        Path result;
        for (size_t i = 0; i < from.size(); ++i) {
            if (from[i].verb != to[i].verb)
                return std::nullopt;
            // All three points are mixed whatever the verb; the switch passes on only those the
            // verb uses.
            Point points[3];
            for (int p = 0; p < 3; ++p)
                points[p] = { mix(from[i].points[p].x, to[i].points[p].x, t),
                    mix(from[i].points[p].y, to[i].points[p].y, t) };
            switch (from[i].verb) {
            case Path::Verb::MoveTo:
                result.moveTo(points[0]);
                break;
            case Path::Verb::LineTo:
                result.lineTo(points[0]);
                break;
            case Path::Verb::CurveTo:
                result.curveTo(points[0], points[1], points[2]);
                break;
            case Path::Verb::Close:
                result.close();
                break;
            }
        }
        return result;
    }

} // namespace

bool isNone(const AnimationValue& value)
{
    return std::holds_alternative<std::monostate>(value);
}

AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t)
{
    // The std::get calls below rely on this check, since they throw if b holds another kind.
    if (a.index() != b.index())
        return t < 0.5 ? a : b;
    if (auto x = std::get_if<double>(&a))
        return mix(*x, std::get<double>(b), t);
    if (auto p = std::get_if<Point>(&a)) {
        const auto& q = std::get<Point>(b);
        return Point { mix(p->x, q.x, t), mix(p->y, q.y, t) };
    }
    if (auto s = std::get_if<Size>(&a)) {
        const auto& r = std::get<Size>(b);
        return Size { mix(s->width, r.width, t), mix(s->height, r.height, t) };
    }
    if (auto r = std::get_if<Rect>(&a)) {
        const auto& q = std::get<Rect>(b);
        return Rect(mix(r->origin.x, q.origin.x, t), mix(r->origin.y, q.origin.y, t),
            mix(r->size.width, q.size.width, t), mix(r->size.height, q.size.height, t));
    }
    if (auto m = std::get_if<Transform3D>(&a))
        return mixTransforms(*m, std::get<Transform3D>(b), t);
    if (auto c = std::get_if<Color>(&a))
        return mixColors(*c, std::get<Color>(b), t);
    if (auto path = std::get_if<Path>(&a)) {
        if (auto mixed = mixPaths(*path, std::get<Path>(b), t))
            return *mixed;
        return t < 0.5 ? a : b;
    }
    // Reached when neither side holds a value, so both choices are none.
    return t < 0.5 ? a : b;
}

AnimationValue add(const AnimationValue& a, const AnimationValue& b)
{
    if (a.index() != b.index())
        return a;
    if (auto x = std::get_if<double>(&a))
        return *x + std::get<double>(b);
    if (auto p = std::get_if<Point>(&a)) {
        const auto& q = std::get<Point>(b);
        return Point { p->x + q.x, p->y + q.y };
    }
    if (auto s = std::get_if<Size>(&a)) {
        const auto& r = std::get<Size>(b);
        return Size { s->width + r.width, s->height + r.height };
    }
    if (auto r = std::get_if<Rect>(&a)) {
        const auto& q = std::get<Rect>(b);
        return Rect(r->origin.x + q.origin.x, r->origin.y + q.origin.y, r->size.width + q.size.width,
            r->size.height + q.size.height);
    }
    // Transforms combine by concatenation, not by summing entries; the order matters because
    // concatenation does not commute.
    if (auto m = std::get_if<Transform3D>(&a))
        return m->concatenating(std::get<Transform3D>(b));
    // Channels are summed without a clamp here. If either colour has no RGB form, control falls
    // through and a is returned.
    if (auto c = std::get_if<Color>(&a)) {
        double r0, g0, b0, a0, r1, g1, b1, a1;
        if (c->getRed(r0, g0, b0, a0) && std::get<Color>(b).getRed(r1, g1, b1, a1))
            return Color::rgb(r0 + r1, g0 + g1, b0 + b1, a0 + a1);
    }
    return a;
}

AnimationValue subtract(const AnimationValue& a, const AnimationValue& b)
{
    if (a.index() != b.index())
        return a;
    if (auto x = std::get_if<double>(&a))
        return *x - std::get<double>(b);
    if (auto p = std::get_if<Point>(&a)) {
        const auto& q = std::get<Point>(b);
        return Point { p->x - q.x, p->y - q.y };
    }
    if (auto s = std::get_if<Size>(&a)) {
        const auto& r = std::get<Size>(b);
        return Size { s->width - r.width, s->height - r.height };
    }
    if (auto r = std::get_if<Rect>(&a)) {
        const auto& q = std::get<Rect>(b);
        return Rect(r->origin.x - q.origin.x, r->origin.y - q.origin.y, r->size.width - q.size.width,
            r->size.height - q.size.height);
    }
    // With an invertible b, adding b back gives a again, as the inverse and b cancel at the
    // right-hand end.
    if (auto m = std::get_if<Transform3D>(&a))
        return m->concatenating(std::get<Transform3D>(b).inverted());
    return a;
}

double rotationZ(const Transform3D& transform)
{
    auto parts = transform.decompose();
    if (!parts)
        return 0;
    // A turn about z by angle r has z = sin(r/2) and w = cos(r/2), so doubling the arc tangent
    // restores r. The doubled value can lie outside a half turn: z = 0.707 and w = -0.707 give
    // 270°, which the loops fold to -90°. Exactly -π becomes π.
    double angle = 2 * std::atan2(parts->quaternion[2], parts->quaternion[3]);
    while (angle > M_PI)
        angle -= 2 * M_PI;
    while (angle <= -M_PI)
        angle += 2 * M_PI;
    return angle;
}

} // namespace pf::animation_values
