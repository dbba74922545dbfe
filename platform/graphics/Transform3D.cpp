#include "platform/graphics/Transform3D.h"

#include <array>

namespace pf {

namespace {

    using Matrix = std::array<double, 16>;

    Matrix toArray(const Transform3D& t)
    {
        return { t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24, t.m31, t.m32, t.m33, t.m34, t.m41, t.m42,
            t.m43, t.m44 };
    }

    Transform3D fromArray(const Matrix& m)
    {
        return { m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15] };
    }

} // namespace

Transform3D Transform3D::makeTranslation(double x, double y, double z)
{
    Transform3D t;
    t.m41 = x;
    t.m42 = y;
    t.m43 = z;
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::makeRotation(double radians, double x, double y, double z)
{
    double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0 || !std::isfinite(length))
        return {};
    x /= length;
    y /= length;
    z /= length;
    double s = std::sin(radians), c = std::cos(radians), k = 1 - c;
    Transform3D t;
    t.m11 = x * x * k + c;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s;
    t.m22 = y * y * k + c;
    t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s;
    t.m32 = z * y * k - x * s;
    t.m33 = z * z * k + c;
    return t;
}

Transform3D Transform3D::makeAffine(const AffineTransform& a)
{
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

bool Transform3D::isAffine() const
{
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 && m43 == 0
        && m44 == 1;
}

AffineTransform Transform3D::affine() const
{
    return { m11, m12, m21, m22, m41, m42 };
}

Transform3D Transform3D::concatenating(const Transform3D& other) const
{
    Matrix a = toArray(*this), b = toArray(other), r {};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[row * 4 + k] * b[k * 4 + column];
            r[row * 4 + column] = sum;
        }
    }
    return fromArray(r);
}

Transform3D Transform3D::translated(double x, double y, double z) const
{
    return makeTranslation(x, y, z).concatenating(*this);
}

Transform3D Transform3D::scaled(double sx, double sy, double sz) const
{
    return makeScale(sx, sy, sz).concatenating(*this);
}

Transform3D Transform3D::rotated(double radians, double x, double y, double z) const
{
    return makeRotation(radians, x, y, z).concatenating(*this);
}

Transform3D Transform3D::inverted() const
{
    // Gauss-Jordan elimination with partial pivoting.
    Matrix m = toArray(*this);
    Matrix inv = toArray(Transform3D());
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::fabs(m[row * 4 + column]) > std::fabs(m[pivot * 4 + column]))
                pivot = row;
        }
        if (m[pivot * 4 + column] == 0)
            return *this;
        for (int k = 0; k < 4; ++k) {
            std::swap(m[column * 4 + k], m[pivot * 4 + k]);
            std::swap(inv[column * 4 + k], inv[pivot * 4 + k]);
        }
        double p = m[column * 4 + column];
        for (int k = 0; k < 4; ++k) {
            m[column * 4 + k] /= p;
            inv[column * 4 + k] /= p;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == column)
                continue;
            double f = m[row * 4 + column];
            for (int k = 0; k < 4; ++k) {
                m[row * 4 + k] -= f * m[column * 4 + k];
                inv[row * 4 + k] -= f * inv[column * 4 + k];
            }
        }
    }
    return fromArray(inv);
}

Point Transform3D::apply(Point p) const
{
    double x = p.x * m11 + p.y * m21 + m41;
    double y = p.x * m12 + p.y * m22 + m42;
    double w = p.x * m14 + p.y * m24 + m44;
    if (w == 0)
        return { x, y };
    return { x / w, y / w };
}

} // namespace pf
