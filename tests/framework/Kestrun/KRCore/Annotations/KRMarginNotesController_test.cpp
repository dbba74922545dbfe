/*
 * Checks the controller that keeps one layer for each margin note and decides where the markers
 * stand. Adding or removing a note can move the other markers in its margin, and the tests read
 * the outcome from the layers' positions, which are marker centres. Hit tests, pressed looks and
 * removal work on the same set of notes, so a note has to be added before it can be looked up.
 */
#include "PlainAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRMarginNotesController.h"
#include "platform/graphics/ImageManifest.h"

#include <gtest/gtest.h>

namespace {

using namespace annotations_test;

// The bundled margin-note placeholders are 20 x 22 points.
class MarginNotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        // Named images loaded by an earlier test could otherwise be reused in place of those from
        // this manifest.
        pf::Image::clearNamedCache();
        controller.setOwnerSize({ 768, 1024 });
    }
    void TearDown() override { pf::ImageManifest::setPath(pf::String()); }

    static std::shared_ptr<KRMarginNote> note(int32_t side, double yStart, const char* uuid, bool themed = true)
    {
        auto annotation = plainAnnotation(1);
        annotation->uuid = uuid;
        auto made = std::make_shared<KRMarginNote>();
        made->setSide(side);
        made->setYStart(yStart);
        made->setAnnotation(annotation);
        if (themed)
            made->setTheme(KRAnnotationTheme::greenTheme(false));
        return made;
    }
    // The note must be in the controller at the time, since its layer is looked up and used at
    // once.
    pf::Point centreOf(const std::shared_ptr<KRMarginNote>& shown) const
    {
        return controller.marginNoteLayers().objectForKey(shown.get())->position();
    }

    KRMarginNotesController controller;
};

TEST_F(MarginNotes, MarkersSitTenPointsInsideTheOwnersEdges)
{
    auto left = note(0, 100, "a");
    auto right = note(1, 300, "b");
    right->setXOffset(4);
    controller.setOwnerFrame({ 5, 7, 768, 1024 });
    controller.addMarginNote(left);
    controller.addMarginNote(right);
    // The owner's left edge, the inset and half the marker's width give x = 25; the owner's top,
    // the start and half its height give y = 118. On the right x is measured back from the owner's
    // width, 768 - 20, before the owner's left edge 5 and the note's offset 4 are added: 757.
    EXPECT_EQ(centreOf(left), pf::Point(5 + 10 + 10, 7 + 100 + 11));
    EXPECT_EQ(centreOf(right), pf::Point(768 - 10 - 10 + 5 + 4, 7 + 300 + 11));
    auto layer = controller.marginNoteLayers().objectForKey(left.get());
    EXPECT_EQ(layer->bounds(), pf::Rect(0, 0, 20, 22));
    EXPECT_TRUE(layer->contents());
}

TEST_F(MarginNotes, EqualStartsStepDownInUuidOrder)
{
    auto later = note(0, 200, "bbb");
    auto earlier = note(0, 200, "aaa");
    auto other = note(1, 200, "ccc");
    controller.addMarginNote(later);
    controller.addMarginNote(earlier);
    controller.addMarginNote(other);
    EXPECT_EQ(centreOf(earlier).y, 211);
    EXPECT_EQ(centreOf(later).y, 211 + 28);
    EXPECT_EQ(centreOf(other).y, 211) << "the other margin is no obstacle";

    // Starts come before uuids in the order, so this note is placed last although its uuid sorts
    // first. It moves in steps of 28, the marker's 22 plus a gap of 6, from its own start: 216
    // meets the marker at 211, 244 the one at 239, and 272 is free.
    auto third = note(0, 205, "a");
    controller.addMarginNote(third);
    EXPECT_EQ(centreOf(earlier).y, 211);
    EXPECT_EQ(centreOf(later).y, 239);
    EXPECT_EQ(centreOf(third).y, 216 + 56) << "stepped past both";

    controller.removeMarginNote(earlier);
    EXPECT_EQ(centreOf(later).y, 211) << "moved up into the freed place";
    EXPECT_EQ(centreOf(third).y, 216 + 28);
}

TEST_F(MarginNotes, HitBoxesAre120By44AroundTheCentre)
{
    auto shown = note(0, 100, "a");
    controller.addMarginNote(shown);
    pf::Point centre = centreOf(shown);
    // 59 and 61 lie on either side of the half width of 60, 21 and 23 on either side of the half
    // height of 22.
    EXPECT_EQ(controller.marginNoteAtPoint({ centre.x + 59, centre.y }), shown);
    EXPECT_EQ(controller.marginNoteAtPoint({ centre.x - 59, centre.y + 21 }), shown);
    EXPECT_EQ(controller.marginNoteAtPoint({ centre.x + 61, centre.y }), nullptr);
    EXPECT_EQ(controller.marginNoteAtPoint({ centre.x - 61, centre.y }), nullptr);
    EXPECT_FALSE(controller.hasMarginNoteAtPoint({ centre.x, centre.y + 23 }));
}

TEST_F(MarginNotes, TheNearestOfOverlappingBoxesWins)
{
    auto top = note(0, 100, "a");
    auto below = note(0, 100, "b");
    controller.addMarginNote(top);
    controller.addMarginNote(below);
    // The centres are at 111 and 139, so the midpoint is 14 below the upper one. Points 13 and 15
    // below it fall in both boxes and differ only in which centre is nearer.
    EXPECT_EQ(controller.marginNoteAtPoint({ 20, centreOf(top).y + 13 }), top);
    EXPECT_EQ(controller.marginNoteAtPoint({ 20, centreOf(top).y + 15 }), below);
}

TEST_F(MarginNotes, ARemovedLayerStaysWhereTheOwnerPutIt)
{
    auto page = pf::Layer::create();
    auto shown = note(0, 100, "a");
    controller.addMarginNote(shown);
    // The owner inserts the layers itself, so taking one out of the page after a removal is the
    // owner's task as well.
    for (const auto& layer : controller.layers())
        page->addSublayer(layer);
    controller.removeMarginNote(shown);
    EXPECT_TRUE(controller.layers().empty());
    EXPECT_EQ(page->sublayers().size(), 1u);
}

TEST_F(MarginNotes, ANoteWithoutThemeHasAnEmptyLayer)
{
    auto bare = note(0, 100, "a", false);
    controller.addMarginNote(bare);
    auto layer = controller.marginNoteLayers().objectForKey(bare.get());
    EXPECT_FALSE(layer->contents());
    EXPECT_EQ(layer->bounds().size, pf::Size());
    EXPECT_EQ(KRMarginNotesController::p_highlightedImageForMarginNote(*bare), nullptr);
}

TEST_F(MarginNotes, PressingDarkensOnlyTheMarkersOpaquePixels)
{
    auto shown = note(0, 100, "a");
    controller.addMarginNote(shown);
    auto layer = controller.marginNoteLayers().objectForKey(shown.get());
    auto plain = layer->contents();
    controller.highlightLayerOfNote(shown);
    auto pressed = layer->contents();
    ASSERT_TRUE(pressed);
    EXPECT_NE(pressed, plain);
    EXPECT_EQ(pressed->pixel(0, 0) >> 24, plain->pixel(0, 0) >> 24) << "the corner outside the marker stays clear";
    uint32_t middle = pressed->pixel(pressed->width() / 2, pressed->height() / 2);
    uint32_t before = plain->pixel(plain->width() / 2, plain->height() / 2);
    EXPECT_LT(middle & 0xFF, before & 0xFF);
    controller.unhighlightLayerOfNote(shown);
    EXPECT_EQ(layer->contents(), plain);
}

TEST(KRMarginNote, CopiesShareAnnotationAndTheme)
{
    auto original = std::make_shared<KRMarginNote>();
    original->setSide(1);
    original->setYStart(3);
    original->setYEnd(9);
    original->setXOffset(2);
    original->setAnnotation(plainAnnotation(2));
    original->setTheme(KRAnnotationTheme::blueTheme(true));
    auto copy = original->copy();
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->side(), 1);
    EXPECT_EQ(copy->yEnd(), 9);
    EXPECT_EQ(copy->xOffset(), 2);
    EXPECT_EQ(copy->annotation(), original->annotation());
    EXPECT_EQ(copy->theme(), original->theme());
}

} // namespace
