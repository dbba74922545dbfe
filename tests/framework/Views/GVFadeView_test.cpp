/*
 * A view backed by a gradient layer fades from a colour to transparency in one of four directions.
 * The background colour supplies the gradient's two colours and the direction its start and end
 * points; neither setter touches the other's values, so they may be called in either order. The
 * tests read the layer's properties and finally compare drawn pixels.
 */
#include "framework/Views/GVFadeView.h"
#include "platform/ui/Compositor.h"

#include <gtest/gtest.h>

using pf::Color;
using pf::Point;
using pf::Rect;

namespace {

TEST(GVGradientView, IsBackedByAGradientLayer)
{
    GVGradientView view(Rect(0, 0, 10, 10));
    EXPECT_EQ(view.layer().className(), pf::String("GradientLayer"));
    EXPECT_EQ(&view.gradientLayer(), &view.layer());
    EXPECT_EQ(view.gradientLayer().startPoint(), (Point { 0.5, 0 })) << "the layer's own defaults";
    EXPECT_EQ(view.gradientLayer().endPoint(), (Point { 0.5, 1 }));
}

TEST(GVFadeView, LetsTouchesThrough)
{
    auto root = pf::View::create(Rect(0, 0, 50, 50));
    auto fade = std::make_shared<GVFadeView>(Rect(0, 0, 50, 50));
    root->addSubview(fade);
    EXPECT_FALSE(fade->isUserInteractionEnabled());
    // The fade covers the whole root and lies on top, so the root is found only because the fade
    // takes no touches.
    EXPECT_EQ(root->hitTest({ 10, 10 }), root);
}

TEST(GVFadeView, BackgroundColourBecomesTheTwoGradientColours)
{
    GVFadeView fade(Rect(0, 0, 10, 10));
    EXPECT_TRUE(fade.gradientLayer().colors().empty());
    fade.setBackgroundColor(Color::red());
    ASSERT_EQ(fade.gradientLayer().colors().size(), 2u);
    EXPECT_EQ(fade.gradientLayer().colors()[0], Color::red());
    // The second colour is the same red with alpha 0, so just the opacity changes along the fade
    // and not the hue.
    EXPECT_EQ(fade.gradientLayer().colors()[1], Color::rgb(1, 0, 0, 0));
    EXPECT_FALSE(fade.layer().backgroundColor()) << "the view's own background stays unset";
    fade.setBackgroundColor(std::nullopt);
    EXPECT_TRUE(fade.gradientLayer().colors().empty());
}

TEST(GVFadeView, DirectionsSetThePointsAndOthersChangeNothing)
{
    struct Case {
        int32_t direction;
        Point start;
        Point end;
    } cases[] = {
        { 0, { 0, 0 }, { 0, 1 } },
        { 1, { 0, 1 }, { 0, 0 } },
        { 2, { 0, 0 }, { 1, 0 } },
        { 3, { 1, 0 }, { 0, 0 } },
        { 4, { 0, 1 }, { 0, 0 } }, // unchanged from direction 1
        { -1, { 0, 1 }, { 0, 0 } },
    };
    GVFadeView fade(Rect(0, 0, 10, 10));
    for (const auto& c : cases) {
        // The row before leaves the points of direction 3, so direction 1 is set first to give the
        // unknown values 4 and -1 a known state to keep.
        if (c.direction == 4)
            fade.setDirection(1);
        fade.setDirection(c.direction);
        EXPECT_EQ(fade.gradientLayer().startPoint(), c.start) << c.direction;
        EXPECT_EQ(fade.gradientLayer().endPoint(), c.end) << c.direction;
    }
}

TEST(GVFadeView, DirectionAndColourInEitherOrderDrawTheSame)
{
    GVFadeView first(Rect(0, 0, 20, 20)), second(Rect(0, 0, 20, 20));
    first.setDirection(GVFadeDirectionLeftToRight);
    first.setBackgroundColor(Color::blue());
    second.setBackgroundColor(Color::blue());
    second.setDirection(GVFadeDirectionLeftToRight);
    auto a = pf::renderLayerToImage(first.layer(), first.frame(), 1);
    auto b = pf::renderLayerToImage(second.layer(), second.frame(), 1);
    for (int x = 0; x < 20; x += 3)
        EXPECT_EQ(a->pixel(x, 10), b->pixel(x, 10));
    // The top byte is the alpha. Pixel 1 has its centre at 1.5 of 20 points, so about 92 percent
    // of 255 remains, near 236; pixel 18 keeps about 19.
    EXPECT_GT(a->pixel(1, 10) >> 24, 230u) << "opaque at the left";
    EXPECT_LT(a->pixel(18, 10) >> 24, 25u) << "clear at the right";
}

} // namespace
