/*
 * Tests reading, writing and animating the contents rectangle of a layer by key path. The layer
 * shows a quarter of a four-stripe image at a time, so the colour of its middle pixel tells which
 * part of the image is shown. The first test sets parts of the rectangle directly on the model;
 * the second runs a keyframe animation on a virtual clock and compares both the presented value
 * and the rendered pixel at chosen times.
 */
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>

namespace {

using pf::AnimationValue;
using pf::Clock;
using pf::Rect;

// Four 10-pixel stripes, red, green, blue and white from left to right.
std::shared_ptr<const pf::BitmapImage> stripes()
{
    auto context = pf::BitmapContext::create(40, 10, pf::BitmapContext::Layout::AlphaFirstLittleEndian);
    auto& g = context->context();
    const pf::Color colors[] = { pf::Color::red(), pf::Color::green(), pf::Color::blue(), pf::Color::white() };
    for (int i = 0; i < 4; ++i) {
        g.setFillColor(colors[i]);
        g.fillRect(Rect(i * 10, 0, 10, 10));
    }
    return context->makeImage();
}

// The parts of a rectangle come as numbers, points and sizes.
bool sameValue(const AnimationValue& a, const AnimationValue& b)
{
    // The kinds must match first: std::get on b would throw if it held another kind than a.
    if (a.index() != b.index())
        return false;
    if (auto number = std::get_if<double>(&a))
        return *number == std::get<double>(b);
    if (auto point = std::get_if<pf::Point>(&a))
        return *point == std::get<pf::Point>(b);
    if (auto size = std::get_if<pf::Size>(&a))
        return *size == std::get<pf::Size>(b);
    // Two values of some other kind count as different even if they are equal, so this suits just
    // the three kinds tested here.
    return false;
}

class ContentsRectAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock turns virtual before a test reads or schedules anything on it, and animations
        // left by earlier tests are cleared.
        Clock::setVirtual();
        pf::testing::resetAnimations();
        layer->setBounds(Rect(0, 0, 10, 10));
        layer->setPosition({ 5, 5 });
        layer->setContents(stripes());
        // A quarter of the 40-pixel image is 10 pixels, the layer's own width, so exactly one
        // stripe fills it unscaled.
        layer->setContentsRect(Rect(0, 0, 0.25, 1));
    }
    void TearDown() override
    {
        // Queued work runs before the animations are reset and the real clock comes back, so
        // nothing carries over to the next test.
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        Clock::setReal();
    }
    // The middle pixel of the presented layer as composited.
    uint32_t shownPixel() const
    {
        // Renders the presentation layer, since the model layer does not show the animated value.
        // A failed render gives 0, which matches none of the expected colours.
        auto image = pf::renderLayerToImage(*layer->presentation(), Rect(0, 0, 10, 10), 1);
        return image ? image->pixel(5, 5) : 0;
    }

    std::shared_ptr<pf::Layer> layer = pf::Layer::create();
};

TEST_F(ContentsRectAnimationTest, ThePartsOfTheContentsRectReadAndWriteByKeyPath)
{
    struct Case {
        const char* keyPath;
        AnimationValue value;
        Rect expected;
    } cases[] = {
        { "contentsRect.origin.x", 0.5, Rect(0.5, 0, 0.25, 1) },
        { "contentsRect.origin.y", 0.5, Rect(0, 0.5, 0.25, 1) },
        { "contentsRect.origin", pf::Point { 0.25, 0.125 }, Rect(0.25, 0.125, 0.25, 1) },
        { "contentsRect.size.width", 0.75, Rect(0, 0, 0.75, 1) },
        { "contentsRect.size.height", 0.5, Rect(0, 0, 0.25, 0.5) },
        { "contentsRect.size", pf::Size { 0.5, 0.5 }, Rect(0, 0, 0.5, 0.5) },
    };
    for (const Case& c : cases) {
        // Each case starts from the same rectangle, so the expected one differs just in the part
        // being written.
        layer->setContentsRect(Rect(0, 0, 0.25, 1));
        ASSERT_TRUE(layer->setAnimatableValue(c.keyPath, c.value)) << c.keyPath;
        EXPECT_EQ(layer->contentsRect(), c.expected) << c.keyPath;
        // Reading back must give the same kind as was written: a point for the origin, a size for
        // the size, a number for a single coordinate.
        EXPECT_TRUE(sameValue(layer->animatableValue(c.keyPath), c.value)) << c.keyPath;
    }
    EXPECT_FALSE(layer->setAnimatableValue("contentsRect.origin.x", pf::Point { 1, 1 })) << "a value of the wrong kind";
    // An unknown part is refused when written and reads as no value; neither raises.
    EXPECT_FALSE(layer->setAnimatableValue("contentsRect.corner", 1.0));
    EXPECT_TRUE(pf::animation_values::isNone(layer->animatableValue("contentsRect.corner")));
}

TEST_F(ContentsRectAnimationTest, AKeyframeAnimationOfTheOriginScrollsTheContentsOnTheClock)
{
    auto animation = pf::KeyframeAnimation::create("contentsRect.origin.x");
    // Over 4 seconds this holds at 0 for the first, moves to 0.75 between seconds 1 and 3, and
    // holds again for the last.
    animation->setValues({ 0.0, 0.0, 0.75, 0.75 });
    animation->setKeyTimes({ 0, 0.25, 0.75, 1 });
    animation->setDuration(4);
    animation->setBeginTime(Clock::media());
    // Together with staying on the layer after completion, this keeps 0.75 showing at second 6,
    // two seconds past the end.
    animation->setFillMode(pf::FillMode::Both);
    animation->setRemovedOnCompletion(false);
    layer->addAnimation(animation, "scroll");
    // Commits the animation before the clock is moved.
    pf::Transaction::flush();

    // At 2.5 the move is (2.5 - 1) / 2 = 0.75 done, so the origin is 0.75 * 0.75 = 0.5625. That is
    // pixel 22.5 of 40, which puts the middle of the layer near 28, in the blue stripe from 20 to
    // 30.
    struct Step {
        double at;
        double originX;
        uint32_t pixel;
    } steps[] = {
        { 0.5, 0, 0xFFFF0000 }, // holding on the red stripe
        { 2, 0.375, 0 }, // half way: between stripes, checked by value only
        { 2.5, 0.5625, 0xFF0000FF }, // the blue stripe
        { 3.5, 0.75, 0xFFFFFFFF }, // holding on the white one
        { 6, 0.75, 0xFFFFFFFF }, // after the end, filled forwards
    };
    for (const Step& step : steps) {
        // Step times are clock readings, not delays, so they must ascend, and they match the key
        // times because the animation begins at 0 on the virtual clock.
        Clock::advance(step.at - Clock::media());
        EXPECT_DOUBLE_EQ(std::get<double>(layer->presentationValue("contentsRect.origin.x")), step.originX) << step.at;
        // A pixel of 0 means there is none to compare, as at second 2, where the middle lies on
        // the edge between green and blue.
        if (step.pixel)
            EXPECT_EQ(shownPixel(), step.pixel) << step.at;
    }
    EXPECT_EQ(layer->contentsRect(), Rect(0, 0, 0.25, 1)) << "the model keeps its value";
}

} // namespace
