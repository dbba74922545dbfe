/*
 * Checks the arithmetic of rectangles, affine and 3D transforms and paths against values worked
 * out by hand. Exact results are compared with equality, while those that pass through
 * trigonometry or inversion get a small tolerance. Much of it fixes conventions that callers
 * depend on: which of two combined transforms applies first, what the clockwise flag means, how
 * null differs from empty, and how numbers outside an integer range are converted.
 */
#include "platform/graphics/Geometry.h"

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Transform3D.h"

#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace pf;

namespace pf {
// gtest finds PrintTo through the namespace of its argument, so both overloads have to live in pf
// beside Rect and Point to be used in failure messages.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << description(r).utf8();
}
void PrintTo(const Point& p, std::ostream* os)
{
    *os << description(p).utf8();
}
} // namespace pf

TEST(Geometry, FramesKeepNegativeSizesAndTheSetOperationsStandardise)
{
    Rect r(10, 10, -4, 6);
    // The stored width stays negative while minX gives 10 - 4 = 6. The union works on the
    // standardised form, so it spans x from 0 to 10 and y from 0 to 16.
    EXPECT_EQ(r.size.width, -4);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.standardized(), Rect(6, 10, 4, 6));
    EXPECT_EQ(r.unionWith(Rect(0, 0, 1, 1)), Rect(0, 0, 10, 16));
}

// Null means no rectangle at all and counts as empty, while a default Rect is empty without being
// null. The difference matters for unions: null adds nothing, so the other operand comes back
// unchanged.
TEST(Geometry, TheNullRectangleIsDistinct)
{
    Rect none = Rect(0, 0, 10, 10).intersection(Rect(20, 20, 5, 5));
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(Rect().isNull());
    EXPECT_TRUE(Rect().isEmpty());
    EXPECT_EQ(Rect::null().unionWith(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    // Touching rectangles meet in an empty but real rectangle.
    Rect edge = Rect(0, 0, 10, 10).intersection(Rect(10, 0, 5, 5));
    EXPECT_FALSE(edge.isNull());
    EXPECT_EQ(edge, Rect(10, 0, 0, 5));
}

TEST(Geometry, IntegralRoundsTheOriginDownAndTheFarEdgesUp)
{
    // Both edges move: 12.5 becomes 12 and the far edge 37.5 becomes 38, a height of 26. Rounding
    // origin and size separately would give 25 and lose the last half row.
    EXPECT_EQ(Rect(0, 12.5, 50, 25).integral(), Rect(0, 12, 50, 26));
    EXPECT_EQ(Rect(-0.5, 0.2, 1, 1).integral(), Rect(-1, 0, 2, 2));
}

TEST(Geometry, TextForms)
{
    EXPECT_EQ(description(Size { 200, 100 }), String("{200, 100}"));
    EXPECT_EQ(description(Rect(0, 1.5, 2, 3)), String("{{0, 1.5}, {2, 3}}"));
}

TEST(Geometry, ConversionsToIntegersClamp)
{
    struct Case {
        double value;
        int64_t low, high, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The bounds have to be applied before the cast, because converting a double outside the
    // integer range is undefined in C++. 9.3e18 lies just above INT64_MAX, which itself rounds up
    // to 2^63 as a double. NaN fails every ordered comparison and still has to give 0.
    const Case cases[] = {
        { 12.9, 0, 100, 12 },
        { -3, 0, 100, 0 },
        { 1e300, 0, 100, 100 },
        { inf, 0, INT64_MAX, INT64_MAX },
        { -inf, INT64_MIN, 0, INT64_MIN },
        { nan, 0, 255, 0 },
        { 9.3e18, 0, INT64_MAX, INT64_MAX },
    };
    for (const auto& c : cases)
        EXPECT_EQ(clampToInteger(c.value, c.low, c.high), c.expected) << c.value;
    EXPECT_EQ(unitToByte(1.5), 255);
    EXPECT_EQ(unitToByte(-0.2), 0);
    // 0.5 * 255 is 127.5, which rounds up.
    EXPECT_EQ(unitToByte(0.5), 128);
    EXPECT_EQ(unitToByte(nan), 0);
}

TEST(AffineTransform, StepsApplyInTheInputSpaceFirst)
{
    // Translate, then scale in the translated space: a point moves by the scaled offset.
    AffineTransform t = AffineTransform::makeTranslation(10, 0).scaled(2, 2);
    // (1, 1) is doubled to (2, 2) and then moved by 10 to (12, 2); the opposite order would give
    // (22, 2).
    EXPECT_EQ(t.apply(Point { 1, 1 }), (Point { 12, 2 }));
    AffineTransform inverse = t.inverted();
    Point back = inverse.apply(t.apply(Point { 3, -4 }));
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, -4, 1e-12);
    // A quarter turn sends (x, y) to (-y, x), so the box runs from x = -20 to 0 and from y = 0 to
    // 10, with width and height exchanged.
    Rect box = AffineTransform::makeRotation(std::numbers::pi / 2).apply(Rect(0, 0, 10, 20));
    EXPECT_NEAR(box.minX(), -20, 1e-9);
    EXPECT_NEAR(box.width(), 20, 1e-9);
    EXPECT_NEAR(box.height(), 10, 1e-9);
    // A singular transform cannot be inverted and stays as it is.
    EXPECT_EQ(AffineTransform::makeScale(0, 1).inverted(), AffineTransform::makeScale(0, 1));
}

TEST(Transform3D, PerspectiveIsNotAffineAndInversionRoundTrips)
{
    Transform3D perspective;
    // A nonzero m34 makes the divisor depend on z, which a 2D affine transform cannot express.
    perspective.m34 = -1.0 / 500;
    EXPECT_FALSE(perspective.isAffine());
    Transform3D t = Transform3D::makeRotation(0.3, 0, 1, 0).concatenating(perspective).translated(5, 6, 7);
    Transform3D identity = t.concatenating(t.inverted());
    EXPECT_NEAR(identity.m11, 1, 1e-9);
    EXPECT_NEAR(identity.m34, 0, 1e-9);
    EXPECT_NEAR(identity.m41, 0, 1e-9);
    EXPECT_TRUE(Transform3D::makeAffine(AffineTransform::makeScale(2, 3)).isAffine());
    EXPECT_EQ(Transform3D::makeAffine(AffineTransform::makeTranslation(4, 5)).affine(),
        AffineTransform::makeTranslation(4, 5));
}

// The flag has the opposite sense to addArc of GraphicsContext in the context tests: here true
// runs from 0 up to a quarter turn and encloses (3, 3), while false takes the other three quarters
// and encloses (-3, -3).
TEST(Path, ArcsRunThroughIncreasingAnglesWhenClockwiseInYDownSpace)
{
    Path quarter;
    quarter.moveTo({ 0, 0 });
    quarter.addArc({ 0, 0 }, 10, 0, std::numbers::pi / 2, true);
    quarter.close();
    EXPECT_TRUE(quarter.contains({ 3, 3 }));
    EXPECT_FALSE(quarter.contains({ -3, -3 }));

    Path rest;
    rest.moveTo({ 0, 0 });
    rest.addArc({ 0, 0 }, 10, 0, std::numbers::pi / 2, false);
    rest.close();
    EXPECT_FALSE(rest.contains({ 3, 3 }));
    EXPECT_TRUE(rest.contains({ -3, -3 }));
}

TEST(Path, ApplyTransformChangesThePathInPlace)
{
    Path oval = Path::ovalInRect(Rect(0, 0, 10, 20));
    Rect before = oval.bounds();
    EXPECT_NEAR(before.width(), 10, 1e-6);
    EXPECT_NEAR(before.height(), 20, 1e-6);
    oval.applyTransform(AffineTransform::makeScale(2, 2));
    Rect after = oval.bounds();
    EXPECT_NEAR(after.width(), 20, 1e-6);
    EXPECT_NEAR(after.height(), 40, 1e-6);
    EXPECT_TRUE(Path().bounds().isNull());
    // Sweeps of a whole turn or more are one full circle, and huge angles stay bounded.
    Path circle;
    circle.addArc({ 0, 0 }, 1, 0, 1e300, true);
    EXPECT_LE(circle.elements().size(), 6u);
}

TEST(Transform3D, DecomposeAndRecomposeRoundTrip)
{
    Transform3D perspective;
    perspective.m34 = -1.0 / 800;
    // At a half turn the last quaternion component is cos(pi / 2) = 0, so a method that divides by
    // it would break down there.
    const Transform3D cases[] = {
        Transform3D(),
        Transform3D::makeScale(2, 3, 1),
        Transform3D::makeRotation(0.7, 0, 0, 1),
        Transform3D::makeRotation(2.5, 1, 1, 0).scaled(1.5, 0.5, 2).translated(10, -20, 5),
        Transform3D::makeScale(-1, 1, 1).rotated(0.3, 0, 0, 1),
        Transform3D::makeAffine(AffineTransform { 1, 0, 0.5, 1, 3, 4 }), // a skew
        Transform3D::makeRotation(0.4, 0, 1, 0).concatenating(perspective).translated(7, 8, 0),
        // Their own inverses: half turns and mirrors.
        Transform3D::makeRotation(M_PI, 0, 0, 1),
        Transform3D::makeRotation(M_PI, 0, 1, 0),
        Transform3D::makeScale(-1, 1, 1),
        Transform3D::makeScale(1, -1, 1).translated(5, 0, 0),
    };
    for (const auto& t : cases) {
        auto parts = t.decompose();
        ASSERT_TRUE(parts);
        Transform3D back = Transform3D::recompose(*parts);
        // Reads the sixteen elements as one array, which needs them to be consecutive doubles
        // starting at m11.
        const double* a = &t.m11;
        const double* b = &back.m11;
        // Recomposed transforms come back normalised to m44 = 1, the same projective map.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a[i] / t.m44, b[i], 1e-9) << "element " << i;
    }
    // A rotation about z by 0.7 is the quaternion (0, 0, sin 0.35, cos 0.35) up to sign.
    auto rotation = Transform3D::makeRotation(0.7, 0, 0, 1).decompose();
    EXPECT_NEAR(std::fabs(rotation->quaternion[2]), std::sin(0.35), 1e-12);
    EXPECT_NEAR(std::fabs(rotation->quaternion[3]), std::cos(0.35), 1e-12);
    // A zero scale flattens space, so decompose answers nothing. The sign of the determinant tells
    // a mirror, 2 * 3 * -1 = -6, from a half turn, which keeps 1.
    EXPECT_FALSE(Transform3D::makeScale(0, 1, 1).decompose());
    EXPECT_NEAR(Transform3D::makeScale(2, 3, -1).determinant(), -6, 1e-12);
    EXPECT_NEAR(Transform3D::makeRotation(M_PI, 0, 0, 1).determinant(), 1, 1e-12);
}
