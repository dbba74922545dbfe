/*
 * Builds, multiplies, inverts and splits 4 × 4 transforms of row vectors. The named fields are
 * copied into a flat row-major array for the index loops and back at the end. In a product the
 * left factor acts on a point first, so translated(), scaled() and rotated() put their new step
 * ahead of the existing transform. decompose() and recompose() share one convention for skew,
 * perspective and quaternion signs, so a change to one needs the matching change in the other.
 */
#include "platform/graphics/Transform3D.h"

#include <array>

namespace pf {

namespace {

    using Matrix = std::array<double, 16>;

    // Row and column, counted from 0, land at row * 4 + column: the perspective column is at 3, 7
    // and 11, the translation at 12 to 14, m44 at 15. fromArray() relies on the same order.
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
    // A point multiplies the matrix from the left, so offsets belong in the fourth row, where w =
    // 1 picks them up.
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
    // Also catches a NaN axis and one whose squared length overflows; dividing by such a length
    // would spread NaN or zeros through the matrix.
    if (length == 0 || !std::isfinite(length))
        return {};
    x /= length;
    y /= length;
    z /= length;
    double s = std::sin(radians), c = std::cos(radians), k = 1 - c;
    Transform3D t;
    // The axis-angle formula for a unit axis, laid out for row vectors. A quarter turn about z
    // gives m11 = 0 and m12 = 1, so (1, 0) goes to (0, 1).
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
    // The comparisons are exact, so a rounding residue such as 1e-17 in m13 already makes this
    // false.
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 && m43 == 0
        && m44 == 1;
}

AffineTransform Transform3D::affine() const
{
    // Takes the six entries makeAffine() fills and drops the rest unchecked.
    return { m11, m12, m21, m22, m41, m42 };
}

Transform3D Transform3D::concatenating(const Transform3D& other) const
{
    // With row vectors p × (a × b) = (p × a) × b, so a, this transform, acts first. Moving by 10
    // and then scaling by 2 takes x = 1 to 22.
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
    // The new step goes on the left and so acts before this transform: a scale by 2 translated by
    // 10 takes x = 0 to 20, not to 10.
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

double Transform3D::determinant() const
{
    // Gaussian elimination with partial pivoting; each row swap flips the sign.
    Matrix m = toArray(*this);
    double determinant = 1;
    for (int column = 0; column < 4; ++column) {
        // Taking the largest entry left in the column keeps each factor f at 1 or below in size,
        // which limits rounding error.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::fabs(m[row * 4 + column]) > std::fabs(m[pivot * 4 + column]))
                pivot = row;
        }
        // The largest candidate is 0, so the whole rest of the column is 0 and the matrix is
        // singular.
        if (m[pivot * 4 + column] == 0)
            return 0;
        if (pivot != column) {
            for (int k = 0; k < 4; ++k)
                std::swap(m[column * 4 + k], m[pivot * 4 + k]);
            determinant = -determinant;
        }
        double p = m[column * 4 + column];
        determinant *= p;
        for (int row = column + 1; row < 4; ++row) {
            double f = m[row * 4 + column] / p;
            for (int k = column; k < 4; ++k)
                m[row * 4 + k] -= f * m[column * 4 + k];
        }
    }
    return determinant;
}

Transform3D Transform3D::inverted() const
{
    // Gauss-Jordan elimination with partial pivoting.
    Matrix m = toArray(*this);
    // Starts as the identity and receives each row operation done on m; once m has become the
    // identity, this holds the inverse.
    Matrix inv = toArray(Transform3D());
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::fabs(m[row * 4 + column]) > std::fabs(m[pivot * 4 + column]))
                pivot = row;
        }
        // Only an exact 0 counts as singular. The result is the untouched original, because m is
        // already partly reduced here.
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
            // Read before the inner loop, which overwrites this very entry with 0. Rows above the
            // pivot are cleared too, unlike in determinant().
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
    // The third row is absent because z is 0. With m44 = 2 on an otherwise identity matrix, (10,
    // 20) gives w = 2 and the result (5, 10).
    double x = p.x * m11 + p.y * m21 + m41;
    double y = p.x * m12 + p.y * m22 + m42;
    double w = p.x * m14 + p.y * m24 + m44;
    // A point with w = 0 projects to infinity; it comes back undivided so that the result is not
    // infinite or NaN through the division.
    if (w == 0)
        return { x, y };
    return { x / w, y / w };
}

namespace {

    using Row = std::array<double, 3>;

    double dot(const Row& a, const Row& b)
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
    double length(const Row& a)
    {
        return std::sqrt(dot(a, a));
    }
    Row timesScalar(const Row& a, double s)
    {
        return { a[0] * s, a[1] * s, a[2] * s };
    }
    Row combine(const Row& a, const Row& b, double sa, double sb)
    {
        return { a[0] * sa + b[0] * sb, a[1] * sa + b[1] * sb, a[2] * sa + b[2] * sb };
    }
    Row cross(const Row& a, const Row& b)
    {
        return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
    }

    Matrix multiply(const Matrix& a, const Matrix& b)
    {
        Matrix r {};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                for (int k = 0; k < 4; ++k)
                    r[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
        return r;
    }

} // namespace

std::optional<Transform3D::Decomposed> Transform3D::decompose() const
{
    // The classic decomposition of a row-vector matrix (translation in the fourth row, perspective in the fourth
    // column).
    Matrix m = toArray(*this);
    if (m[15] == 0 || !std::isfinite(m[15]))
        return std::nullopt;
    for (double& v : m)
        v /= toArray(*this)[15];
    // With the fourth column reset to 0, 0, 0, 1 the determinant is that of the upper 3 × 3 part.
    // The threshold below also refuses tiny scales: 1e-5 on all three axes gives 1e-15.
    Transform3D perspectiveMatrix = fromArray(m);
    perspectiveMatrix.m14 = perspectiveMatrix.m24 = perspectiveMatrix.m34 = 0;
    perspectiveMatrix.m44 = 1;
    // Singular by its determinant: a matrix that is its own inverse (a half turn, a mirror) decomposes like any other.
    if (std::fabs(perspectiveMatrix.determinant()) < 1e-12)
        return std::nullopt;

    Decomposed d;
    if (m[3] != 0 || m[7] != 0 || m[11] != 0) {
        // Solve p × perspectiveMatrix = right-hand side for the perspective row p.
        Matrix inverse = toArray(perspectiveMatrix.inverted());
        // The fourth column of m equals perspectiveMatrix times p as a column, so each p[i] is row
        // i of the inverse times this column. With m34 = -0.002 on an identity, p is (0, 0,
        // -0.002, 1).
        double rhs[4] = { m[3], m[7], m[11], m[15] };
        for (int i = 0; i < 4; ++i) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += rhs[k] * inverse[i * 4 + k];
            d.perspective[i] = sum;
        }
    }
    d.translation[0] = m[12];
    d.translation[1] = m[13];
    d.translation[2] = m[14];

    // Gram-Schmidt on the three rows: each is freed of its share along the earlier ones, then
    // scaled to length 1. Rows (2, 0, 0) and (3, 4, 0) give scale 2, a raw skew of 3, the
    // remainder (0, 4, 0) and scale 4.
    Row row[3] = { { m[0], m[1], m[2] }, { m[4], m[5], m[6] }, { m[8], m[9], m[10] } };
    d.scale[0] = length(row[0]);
    if (d.scale[0] == 0)
        return std::nullopt;
    row[0] = timesScalar(row[0], 1 / d.scale[0]);
    d.skew[0] = dot(row[0], row[1]);
    row[1] = combine(row[1], row[0], 1, -d.skew[0]);
    d.scale[1] = length(row[1]);
    if (d.scale[1] == 0)
        return std::nullopt;
    row[1] = timesScalar(row[1], 1 / d.scale[1]);
    // recompose() scales a row after skewing it, so the skew is stored relative to the row's
    // scale: 3 / 4 = 0.75 in the example above.
    d.skew[0] /= d.scale[1];
    d.skew[1] = dot(row[0], row[2]);
    row[2] = combine(row[2], row[0], 1, -d.skew[1]);
    d.skew[2] = dot(row[1], row[2]);
    row[2] = combine(row[2], row[1], 1, -d.skew[2]);
    d.scale[2] = length(row[2]);
    if (d.scale[2] == 0)
        return std::nullopt;
    row[2] = timesScalar(row[2], 1 / d.scale[2]);
    d.skew[1] /= d.scale[2];
    d.skew[2] /= d.scale[2];
    // A left-handed system: flip everything.
    if (dot(row[0], cross(row[1], row[2])) < 0) {
        // A quaternion cannot express a mirror, so the sign moves into the scales; negating rows
        // and scales together leaves the product as it was. A mirror in x becomes scale (-1, -1,
        // -1) with a half turn about x.
        for (int i = 0; i < 3; ++i) {
            d.scale[i] = -d.scale[i];
            row[i] = timesScalar(row[i], -1);
        }
    }
    // The rotation as a unit quaternion, from its largest component so that half turns keep their signs. m is the
    // column-vector form of the rotation (the transpose of the rows).
    auto r = [&row](int i, int j) { return row[j][i]; };
    double trace = r(0, 0) + r(1, 1) + r(2, 2);
    double& x = d.quaternion[0];
    double& y = d.quaternion[1];
    double& z = d.quaternion[2];
    double& w = d.quaternion[3];
    // A positive trace means a turn of less than 120 degrees, where w is well away from 0. A half
    // turn has trace -1 and w = 0, so the other branches divide by a value built from the largest
    // diagonal entry instead.
    if (trace > 0) {
        double s = 0.5 / std::sqrt(trace + 1);
        w = 0.25 / s;
        x = (r(2, 1) - r(1, 2)) * s;
        y = (r(0, 2) - r(2, 0)) * s;
        z = (r(1, 0) - r(0, 1)) * s;
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        double s = 2 * std::sqrt(1 + r(0, 0) - r(1, 1) - r(2, 2));
        w = (r(2, 1) - r(1, 2)) / s;
        x = 0.25 * s;
        y = (r(0, 1) + r(1, 0)) / s;
        z = (r(0, 2) + r(2, 0)) / s;
    } else if (r(1, 1) > r(2, 2)) {
        double s = 2 * std::sqrt(1 + r(1, 1) - r(0, 0) - r(2, 2));
        w = (r(0, 2) - r(2, 0)) / s;
        x = (r(0, 1) + r(1, 0)) / s;
        y = 0.25 * s;
        z = (r(1, 2) + r(2, 1)) / s;
    } else {
        double s = 2 * std::sqrt(1 + r(2, 2) - r(0, 0) - r(1, 1));
        w = (r(1, 0) - r(0, 1)) / s;
        x = (r(0, 2) + r(2, 0)) / s;
        y = (r(1, 2) + r(2, 1)) / s;
        z = 0.25 * s;
    }
    return d;
}

Transform3D Transform3D::recompose(const Decomposed& d)
{
    // Each later factor is multiplied on from the left, so a point meets them in reverse: scale,
    // skew, rotation, translation, perspective.
    Matrix m = toArray(Transform3D());
    m[3] = d.perspective[0];
    m[7] = d.perspective[1];
    m[11] = d.perspective[2];
    m[15] = d.perspective[3];
    // The translation runs through the perspective already in rows 0 to 2, so m[15] changes as
    // well when there is any.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            m[12 + i] += d.translation[j] * m[j * 4 + i];

    double x = d.quaternion[0], y = d.quaternion[1], z = d.quaternion[2], w = d.quaternion[3];
    Matrix rotation = toArray(Transform3D());
    // These formulas hold for a unit quaternion only, and nothing here normalises it; interpolated
    // values must be brought to length 1 beforehand.
    rotation[0] = 1 - 2 * (y * y + z * z);
    // Row vectors: the transpose of the column-vector form.
    rotation[1] = 2 * (x * y + z * w);
    rotation[2] = 2 * (x * z - y * w);
    rotation[4] = 2 * (x * y - z * w);
    rotation[5] = 1 - 2 * (x * x + z * z);
    rotation[6] = 2 * (y * z + x * w);
    rotation[8] = 2 * (x * z + y * w);
    rotation[9] = 2 * (y * z - x * w);
    rotation[10] = 1 - 2 * (x * x + y * y);
    m = multiply(rotation, m);

    auto skewBy = [&m](int row, int column, double value) {
        if (value == 0)
            return;
        Matrix skew = toArray(Transform3D());
        skew[row * 4 + column] = value;
        m = multiply(skew, m);
    };
    // Row 2 takes its share of row 1 before row 1 itself is skewed, because decompose() measured
    // skew[2] against the already straightened row 1. skewBy(1, 0) must therefore stay last.
    skewBy(2, 1, d.skew[2]);
    skewBy(2, 0, d.skew[1]);
    skewBy(1, 0, d.skew[0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m[i * 4 + j] *= d.scale[i];
    return fromArray(m);
}

} // namespace pf
