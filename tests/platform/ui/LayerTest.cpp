/*
 * Exercises layer trees through their geometry, sublayer order, local time and drawn pixels. The
 * drawing tests build a small tree, render it at scale 1 so that a pixel is a point, and then read
 * single pixels as 0xAARRGGBB, where 0 means that nothing was drawn there. A change to a layer
 * shows only in the next render, so a test that alters a property renders again before it looks.
 * The geometry and timing tests read the layers directly, and the blur test works on a bare array
 * of coverage bytes.
 */
#include "platform/ui/Layer.h"

#include "platform/ui/Compositor.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ShapeLayer.h"

#include <gtest/gtest.h>
#include <numbers>

namespace {

using pf::Color;
using pf::Layer;
using pf::Rect;

// A plain block with nothing but a frame and a background, for the tests to stack, clip and mask.
std::shared_ptr<Layer> colored(const Rect& frame, const Color& color)
{
    auto layer = Layer::create();
    layer->setFrame(frame);
    layer->setBackgroundColor(color);
    return layer;
}

uint32_t alphaOf(uint32_t pixel)
{
    return pixel >> 24;
}
uint32_t redOf(uint32_t pixel)
{
    // Opaque red, 0xFFFF0000, shifts down to 0xFFFF, and the mask then drops the alpha to leave
    // 0xFF.
    return (pixel >> 16) & 0xFF;
}
uint32_t blueOf(uint32_t pixel)
{
    return pixel & 0xFF;
}

TEST(Layer, FrameFollowsPositionAnchorAndBounds)
{
    struct Case {
        pf::Point anchor;
        Rect frame;
        pf::Point position;
    } cases[] = {
        { { 0.5, 0.5 }, Rect(10, 20, 40, 30), { 30, 35 } },
        { { 0, 0 }, Rect(10, 20, 40, 30), { 10, 20 } },
        { { 1, 1 }, Rect(-5, 0, 10, 10), { 5, 10 } },
    };
    for (const auto& c : cases) {
        auto layer = Layer::create();
        // The anchor goes in before the frame, because setting the frame works out the position
        // from the anchor in force. Anchor (0.5, 0.5) with frame (10, 20, 40, 30) gives 10 + 20 =
        // 30 and 20 + 15 = 35.
        layer->setAnchorPoint(c.anchor);
        layer->setFrame(c.frame);
        EXPECT_EQ(layer->position(), c.position);
        EXPECT_EQ(layer->frame(), c.frame);
        EXPECT_EQ(layer->bounds().size, c.frame.size);
    }
}

TEST(Layer, FrameOfARotatedLayerIsItsBoundingBox)
{
    auto layer = Layer::create();
    layer->setFrame(Rect(0, 0, 20, 10));
    // The turn is about the centre, (10, 5), which stays put. The 20 by 10 layer then covers 10 by
    // 20, so its box starts at 10 - 5 = 5 and 5 - 10 = -5.
    layer->setTransform(pf::Transform3D::makeRotation(std::numbers::pi / 2, 0, 0, 1));
    Rect frame = layer->frame();
    EXPECT_NEAR(frame.origin.x, 5, 1e-9);
    EXPECT_NEAR(frame.origin.y, -5, 1e-9);
    EXPECT_NEAR(frame.size.width, 10, 1e-9);
    EXPECT_NEAR(frame.size.height, 20, 1e-9);
}

TEST(Layer, PointsConvertThroughTheTree)
{
    auto root = colored(Rect(0, 0, 100, 100), Color::white());
    auto child = colored(Rect(10, 20, 50, 50), Color::white());
    child->setBounds(Rect(5, 5, 50, 50)); // scrolled by (5, 5)
    auto grandchild = colored(Rect(1, 2, 10, 10), Color::white());
    root->addSublayer(child);
    child->addSublayer(grandchild);
    // The grandchild's origin is (1, 2) in the child's space. Taking off the child's bounds origin
    // and adding its place in the root gives x = 1 - 5 + 10 = 6 and y = 2 - 5 + 20 = 17.
    pf::Point inRoot = grandchild->convertPointToLayer({ 0, 0 }, root.get());
    EXPECT_NEAR(inRoot.x, 10 - 5 + 1, 1e-9);
    EXPECT_NEAR(inRoot.y, 20 - 5 + 2, 1e-9);
    pf::Point back = grandchild->convertPointFromLayer(inRoot, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST(Layer, SublayerOrderMovesAndKeepsOneParent)
{
    auto a = Layer::create(), b = Layer::create(), c = Layer::create();
    auto parent = Layer::create(), other = Layer::create();
    parent->addSublayer(a);
    parent->addSublayer(b);
    // Inserting below the first sublayer puts c at index 0, so the order becomes c, a, b.
    parent->insertSublayerBelow(c, a.get());
    ASSERT_EQ(parent->sublayers().size(), 3u);
    EXPECT_EQ(parent->sublayers()[0], c);
    parent->addSublayer(c); // moves to the top, no duplicate
    EXPECT_EQ(parent->sublayers().size(), 3u);
    EXPECT_EQ(parent->sublayers()[2], c);
    // A layer has one parent at a time, so adding it elsewhere takes it out of the old list and
    // leaves b and c there.
    other->addSublayer(a);
    EXPECT_EQ(parent->sublayers().size(), 2u);
    EXPECT_EQ(a->superlayer(), other);
    // The request is refused without touching either layer: a keeps its parent and gains no
    // sublayer.
    a->addSublayer(other); // would make a cycle
    EXPECT_EQ(a->superlayer(), other);
    EXPECT_TRUE(a->sublayers().empty());
    a->removeFromSuperlayer();
    EXPECT_FALSE(a->superlayer());
    EXPECT_TRUE(other->sublayers().empty());
}

TEST(Layer, SublayersDrawByZPositionThenIndex)
{
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 10, 10));
    // Both blocks cover the same square, so the sampled pixel shows whichever was drawn last.
    auto red = colored(Rect(0, 0, 10, 10), Color::red());
    auto blue = colored(Rect(0, 0, 10, 10), Color::blue());
    root->addSublayer(red);
    root->addSublayer(blue);
    auto render = pf::renderLayerToImage(*root, Rect(0, 0, 10, 10), 1);
    EXPECT_EQ(render->pixel(5, 5), 0xFF0000FFu) << "the later sublayer is on top";
    red->setZPosition(1);
    render = pf::renderLayerToImage(*root, Rect(0, 0, 10, 10), 1);
    EXPECT_EQ(render->pixel(5, 5), 0xFFFF0000u) << "a higher zPosition wins over the index";
}

TEST(Layer, OpacityAppliesToTheGroupAsAWhole)
{
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 30, 10));
    auto group = Layer::create();
    group->setFrame(Rect(0, 0, 30, 10));
    group->setOpacity(0.5);
    // The blocks overlap from x 10 to 20, so pixel 15 lies in both and pixel 5 in one. If each
    // sublayer were faded on its own, the overlap would reach 1 - 0.5 x 0.5 = 0.75, an alpha near
    // 191. The group is drawn first and faded once, so both pixels stay at about 128.
    group->addSublayer(colored(Rect(0, 0, 20, 10), Color::red()));
    group->addSublayer(colored(Rect(10, 0, 20, 10), Color::red()));
    root->addSublayer(group);
    auto render = pf::renderLayerToImage(*root, Rect(0, 0, 30, 10), 1);
    EXPECT_EQ(render->pixel(5, 5), render->pixel(15, 5)) << "the overlap is no darker";
    // Half of 255 is 127.5, so the tolerance accepts rounding either way.
    EXPECT_NEAR(alphaOf(render->pixel(15, 5)), 128, 1);
}

TEST(Layer, HiddenAndTransparentLayersDrawNothing)
{
    for (bool hidden : { true, false }) {
        auto root = Layer::create();
        root->setFrame(Rect(0, 0, 4, 4));
        auto layer = colored(Rect(0, 0, 4, 4), Color::red());
        // Each cause gets its own tree, so one cannot hide a failure of the other.
        if (hidden)
            layer->setHidden(true);
        else
            layer->setOpacity(0);
        root->addSublayer(layer);
        auto render = pf::renderLayerToImage(*root, Rect(0, 0, 4, 4), 1);
        EXPECT_EQ(render->pixel(2, 2), 0u);
    }
}

TEST(Layer, MasksToBoundsCutsSublayersAndRoundsCorners)
{
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 40, 40));
    auto clip = colored(Rect(0, 0, 20, 20), Color::blue());
    clip->setMasksToBounds(true);
    clip->setCornerRadius(8);
    // The red block runs from 10 to 40 in both directions while its parent ends at 20, so only the
    // part from 10 to 20 may show.
    clip->addSublayer(colored(Rect(10, 10, 30, 30), Color::red()));
    root->addSublayer(clip);
    auto render = pf::renderLayerToImage(*root, Rect(0, 0, 40, 40), 1);
    EXPECT_EQ(render->pixel(30, 30), 0u) << "outside the bounds";
    // The corner's circle has its centre at (8, 8) and radius 8. The middle of pixel (0, 0) is
    // about 10.6 away and so falls outside it.
    EXPECT_EQ(render->pixel(0, 0), 0u) << "outside the rounded corner";
    EXPECT_EQ(render->pixel(10, 2), 0xFF0000FFu);
    EXPECT_EQ(render->pixel(15, 12), 0xFFFF0000u);
}

TEST(Layer, MaskLayerShowsOnlyWhereItsAlphaIs)
{
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 20, 20));
    auto layer = colored(Rect(0, 0, 20, 20), Color::red());
    // The mask is black and covers the left half. The result there is still pure red, so the mask
    // contributes its alpha and not its colour.
    auto mask = colored(Rect(0, 0, 10, 20), Color::black());
    layer->setMask(mask);
    root->addSublayer(layer);
    auto render = pf::renderLayerToImage(*root, Rect(0, 0, 20, 20), 1);
    EXPECT_EQ(render->pixel(5, 10), 0xFFFF0000u);
    EXPECT_EQ(render->pixel(15, 10), 0u);
}

TEST(Layer, ShadowFallsBesideTheLayerAtItsOffset)
{
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 60, 60));
    auto layer = colored(Rect(10, 10, 20, 20), Color::white());
    // The layer covers 10 to 30 and the offset moves its shadow to 20 to 40. Point 35 is therefore
    // in the shadow alone, 20 is in both, and 45 is past them. The shadow colour is left unset and
    // expected to be black.
    layer->setShadowOpacity(1);
    layer->setShadowRadius(0);
    layer->setShadowOffset({ 10, 10 });
    root->addSublayer(layer);
    auto render = pf::renderLayerToImage(*root, Rect(0, 0, 60, 60), 1);
    EXPECT_EQ(render->pixel(35, 35), 0xFF000000u) << "the hard shadow";
    EXPECT_EQ(render->pixel(20, 20), 0xFFFFFFFFu) << "the layer over its shadow";
    EXPECT_EQ(render->pixel(45, 45), 0u);

    layer->setShadowRadius(6);
    render = pf::renderLayerToImage(*root, Rect(0, 0, 60, 60), 1);
    // Pixel 41 lies just past the hard shadow's edge at 40, so any alpha there comes from the
    // blur, and a value below 255 shows that it fades.
    uint32_t edge = alphaOf(render->pixel(41, 35));
    EXPECT_GT(edge, 0u) << "a blurred shadow spreads past its shape";
    EXPECT_LT(edge, 255u);
}

TEST(Layer, ShadowPathGivesTheShapeWithoutAnyDrawing)
{
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 40, 40));
    auto layer = Layer::create();
    // The layer has no background and no contents, so without the path there would be no shape to
    // cast a shadow.
    layer->setFrame(Rect(0, 0, 40, 40));
    layer->setShadowPath(pf::Path::rect(Rect(0, 0, 10, 10)));
    layer->setShadowOpacity(1);
    layer->setShadowRadius(0);
    layer->setShadowOffset({ 0, 0 });
    layer->setShadowColor(Color::blue());
    root->addSublayer(layer);
    auto render = pf::renderLayerToImage(*root, Rect(0, 0, 40, 40), 1);
    EXPECT_EQ(render->pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(render->pixel(20, 20), 0u);
}

TEST(Layer, PerspectiveMakesTheNearEdgeTaller)
{
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 100, 100));
    pf::Transform3D perspective;
    // This places the viewer 200 points in front of the plane, so something at depth z is scaled
    // by 200 / (200 - z).
    perspective.m34 = -1.0 / 200;
    root->setSublayerTransform(perspective);
    auto card = colored(Rect(25, 25, 50, 50), Color::red());
    // An eighth of a turn moves the side edges about 25 x 0.707 = 17.7 points nearer and farther.
    // Their heights become roughly 50 x 200 / 182.3 = 55 and 50 x 200 / 217.7 = 46, a difference
    // well above the 6 asked for below.
    card->setTransform(pf::Transform3D::makeRotation(std::numbers::pi / 4, 0, 1, 0));
    root->addSublayer(card);
    auto render = pf::renderLayerToImage(*root, Rect(0, 0, 100, 100), 1);
    // Counts the pixels in a column that are more than half opaque, so faint edge pixels do not
    // add to the height.
    auto columnHeight = [&](int x) {
        int count = 0;
        for (int y = 0; y < 100; ++y)
            count += alphaOf(render->pixel(x, y)) > 128;
        return count;
    };
    // These start the wrong way round, so a render without the card fails the assertion after the
    // loop.
    int leftmost = 100, rightmost = -1;
    for (int x = 0; x < 100; ++x) {
        if (columnHeight(x)) {
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
        }
    }
    ASSERT_LT(leftmost, rightmost);
    EXPECT_LT(rightmost - leftmost, 45) << "turned away, the card looks narrower";
    // Samples two columns in from each side, since the outermost columns may be only partly
    // covered.
    int nearHeight = columnHeight(leftmost + 2), farHeight = columnHeight(rightmost - 2);
    EXPECT_GT(std::abs(nearHeight - farHeight), 6) << "one edge is nearer, so taller";
    EXPECT_EQ(redOf(render->pixel((leftmost + rightmost) / 2, 50)), 255u);
}

TEST(Layer, ABoxOfSingleSidedFacesShowsTheFaceTowardsTheViewer)
{
    // Two faces of a 50-point box, turning about the box's centre (25 points behind each face): the front red, the
    // back blue and drawn later, so a double-sided back would cover the front at rest.
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 100, 100));
    pf::Transform3D perspective;
    perspective.m34 = -1.0 / 400;
    root->setSublayerTransform(perspective);
    auto front = colored(Rect(25, 25, 50, 50), Color::red());
    auto back = colored(Rect(25, 25, 50, 50), Color::blue());
    for (const auto& face : { front, back }) {
        // The negative depth puts the axis of the turn 25 points behind the face, which is the
        // middle of the box.
        face->setAnchorPointZ(-25);
        face->setDoubleSided(false);
        root->addSublayer(face);
    }
    // Turns are counted in half turns, so 0.2 is 36 degrees and 0.8 is 144. The cases keep clear
    // of 0.5 and 1.5, where the faces stand edge-on and neither clearly shows.
    struct Case {
        double turn;
        uint32_t red, blue;
    } cases[] = { { 0, 255, 0 }, { 0.2, 255, 0 }, { 0.8, 0, 255 }, { 1, 0, 255 }, { 1.2, 0, 255 }, { 1.8, 255, 0 } };
    for (const auto& test : cases) {
        front->setTransform(pf::Transform3D::makeRotation(std::numbers::pi * test.turn, 0, 1, 0));
        // The back face is kept half a turn ahead of the front, so it sits on the opposite side of
        // the box and faces outwards there.
        back->setTransform(pf::Transform3D::makeRotation(std::numbers::pi * (test.turn + 1), 0, 1, 0));
        auto render = pf::renderLayerToImage(*root, Rect(0, 0, 100, 100), 1);
        uint32_t centre = render->pixel(50, 50);
        EXPECT_EQ(redOf(centre), test.red) << "at " << test.turn << " of a half turn";
        EXPECT_EQ(centre & 0xFF, test.blue) << "at " << test.turn << " of a half turn";
    }
    // The depth moves the turn's centre: a quarter turn about it brings the face's centre 25 points sideways.
    front->setTransform(pf::Transform3D::makeRotation(std::numbers::pi / 2, 0, 1, 0));
    pf::Transform3D toRoot = front->transformToSuperlayer();
    // Transforms the face's own centre, (25, 25, 0), by hand; its zero depth is why the third row
    // is left out. At rest that centre lies at x 50, and the check accepts a shift to either side.
    double centreX = 25 * toRoot.m11 + 25 * toRoot.m21 + toRoot.m41;
    EXPECT_NEAR(std::fabs(centreX - 50), 25, 1e-9);
}

TEST(Layer, ContentsFillTheBoundsByGravity)
{
    auto bitmap = pf::BitmapImage::create(2, 1, pf::BitmapImage::Format::ARGB32);
    auto root = Layer::create();
    root->setFrame(Rect(0, 0, 20, 20));
    auto layer = Layer::create();
    layer->setFrame(Rect(0, 0, 20, 20));
    {
        // Rendering a small blue block gives contents of a known colour, twice as wide as they are
        // high.
        auto filler = colored(Rect(0, 0, 2, 1), Color::blue());
        bitmap = pf::renderLayerToImage(*filler, Rect(0, 0, 2, 1), 1);
    }
    layer->setContents(bitmap);
    root->addSublayer(layer);
    auto render = pf::renderLayerToImage(*root, Rect(0, 0, 20, 20), 1);
    EXPECT_EQ(blueOf(render->pixel(10, 2)), 255u) << "resize stretches over the bounds";
    // Fitting a 2 by 1 image into 20 by 20 while keeping its shape gives 20 by 10, centred from y
    // 5 to 15. Row 2 then falls in the empty band and row 10 in the image.
    layer->setContentsGravity(pf::ContentsGravity::ResizeAspect);
    render = pf::renderLayerToImage(*root, Rect(0, 0, 20, 20), 1);
    EXPECT_EQ(render->pixel(10, 2), 0u) << "aspect fit leaves bands";
    EXPECT_EQ(blueOf(render->pixel(10, 10)), 255u);
}

TEST(Layer, GradientLayerRunsTopToBottomByDefault)
{
    auto gradient = pf::GradientLayer::create();
    gradient->setFrame(Rect(0, 0, 10, 100));
    // Only the colours are given, so the direction and the spacing of the stops come from the
    // defaults. Rows 2 and 97 lie about 2.5 percent from the ends, where the nearer colour is
    // still near 249.
    gradient->setColors({ Color::red(), Color::blue() });
    auto render = pf::renderLayerToImage(*gradient, Rect(0, 0, 10, 100), 1);
    EXPECT_GT(redOf(render->pixel(5, 2)), 240u);
    EXPECT_GT(blueOf(render->pixel(5, 97)), 240u);
}

TEST(Layer, PartialStrokeCoversOnlyItsShareOfThePath)
{
    auto shape = pf::ShapeLayer::create();
    shape->setFrame(Rect(0, 0, 100, 10));
    pf::Path line;
    line.moveTo({ 0, 5 });
    line.lineTo({ 100, 5 });
    shape->setPath(line);
    // Without a fill only the stroke can leave ink.
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(Color::red());
    shape->setLineWidth(4);
    // The path is 100 long, so the shares 0.2 and 0.6 mean x 20 to 60. The samples at 10 and 80
    // lie outside that and 40 inside. A width of 4 about y 5 covers row 5 completely.
    shape->setStrokeStart(0.2);
    shape->setStrokeEnd(0.6);
    auto render = pf::renderLayerToImage(*shape, Rect(0, 0, 100, 10), 1);
    EXPECT_EQ(render->pixel(10, 5), 0u);
    EXPECT_EQ(render->pixel(40, 5), 0xFFFF0000u);
    EXPECT_EQ(render->pixel(80, 5), 0u);
}

TEST(Layer, FreeKeysKeepWhatIsSet)
{
    auto layer = Layer::create();
    // A key that was never set reads as none; any name is accepted without being declared first.
    EXPECT_TRUE(layer->valueForKey("kKRHighlightLayerCurrentRectKey").isNone());
    layer->setValueForKey(pf::Value(int64_t(7)), "kKRHighlightLayerCurrentRectKey");
    EXPECT_EQ(layer->valueForKey("kKRHighlightLayerCurrentRectKey").int64Value(), 7);
}

TEST(Layer, PausingThroughSpeedAndOffsetStopsLocalTime)
{
    auto parent = Layer::create();
    auto child = Layer::create();
    parent->addSublayer(child);
    EXPECT_DOUBLE_EQ(child->localTime(10), 10);
    // Pause at media time 4: local time stays 4 whatever the clock says.
    double pausedAt = parent->convertTimeFromLayer(4, nullptr);
    // The pause time was read before this, because at speed 0 the parent's time no longer follows
    // the clock. The offset then holds it at 4.
    parent->setSpeed(0);
    parent->setTimeOffset(pausedAt);
    EXPECT_DOUBLE_EQ(child->localTime(9), 4);
    // Resume at media time 9: local time runs on from 4.
    parent->setSpeed(1);
    parent->setTimeOffset(0);
    // The begin time is cleared before measuring, so the conversion gives the plain clock time.
    // That yields 9 - 4 = 5, and a begin time of 5 turns clock time 9 into 4 and clock time 10
    // into 5.
    parent->setBeginTime(0);
    double sincePause = parent->convertTimeFromLayer(9, nullptr) - pausedAt;
    parent->setBeginTime(sincePause);
    EXPECT_DOUBLE_EQ(child->localTime(9), 4);
    EXPECT_DOUBLE_EQ(child->localTime(10), 5);
    // The way back must undo the same shift: local time 5 is clock time 10.
    EXPECT_DOUBLE_EQ(child->convertTimeToLayer(5, nullptr), 10);
}

TEST(Compositor, BoxBlurKeepsTotalCoverageAndSpreads)
{
    std::vector<uint8_t> plane(41 * 41, 0);
    plane[20 * 41 + 20] = 255;
    // Fills a solid 5 by 5 block in the middle, for a total of 25 x 255 = 6375. The blur may
    // change that total by a tenth at most.
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            plane[(20 + i) * 41 + 20 + j] = 255;
    long before = 0;
    for (uint8_t v : plane)
        before += v;
    pf::boxBlurAlpha(plane.data(), 41, 41, 41, 6);
    long after = 0;
    for (uint8_t v : plane)
        after += v;
    EXPECT_NEAR(double(after), double(before), before * 0.1);
    // Column 27 is five past the block's edge at 22 and was zero before, so coverage there must
    // have come from the block. The centre has to lose some in return.
    EXPECT_GT(plane[20 * 41 + 27], 0u);
    EXPECT_LT(plane[20 * 41 + 20], 255u);
}

} // namespace
