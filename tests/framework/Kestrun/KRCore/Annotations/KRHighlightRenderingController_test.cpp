/*
 * Checks how the controller keeps one layer per highlight line as highlights are added, updated,
 * replaced and removed. A highlight is stored under a data object and found again by that object's
 * identity; its lines lead to the layers, which highlightLayers returns in drawing order. The
 * tests read layer frames, contents, blend modes and superlayers after each call. The last two
 * test the map class KRNoCopyDictionary by itself.
 */
#include "PlainAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightRenderingController.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/ImageManifest.h"

#include <gtest/gtest.h>

namespace {

using namespace annotations_test;

// Has no members because only its address matters: two instances are two different keys.
struct Data : pf::Object { };

class RenderingController : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        pf::Image::clearNamedCache();
    }
    void TearDown() override { pf::ImageManifest::setPath(pf::String()); }

    // Makes a highlight with one line per rectangle. The modified time and the underline flag
    // decide its place in the layer order, and the uuid lets a test recognise its layers
    // afterwards.
    static std::shared_ptr<KRHighlight> highlight(
        std::vector<pf::Rect> lines, bool underline = false, double modified = 0, const char* uuid = "U")
    {
        auto annotation = plainAnnotation(2);
        annotation->underline = underline;
        annotation->uuid = uuid;
        annotation->modified = pf::Date(modified);
        auto made = std::make_shared<KRHighlight>();
        made->setAnnotation(annotation);
        std::vector<std::shared_ptr<KRHighlightLine>> made_lines;
        for (const auto& rect : lines) {
            auto line = std::make_shared<KRHighlightLine>();
            line->setCurrentLineRect(rect);
            // The full rectangle runs from 0 to 400 at the line's own height, so it differs from
            // the current one and a mix-up of the two shows in the frames.
            line->setFullLineRect(pf::Rect(0, rect.origin.y, 400, rect.size.height));
            line->setContentLayer(pf::Layer::create());
            made_lines.push_back(line);
        }
        made->setLines(made_lines);
        return made;
    }

    KRHighlightRenderingController controller;
};

TEST_F(RenderingController, EachLineGetsALayerPlacedAtItsInsetRect)
{
    auto shown = highlight({ { 20, 10, 100, 20 }, { 0, 34, 60, 20 } });
    auto data = std::make_shared<Data>();
    controller.addHighlight(shown, data);
    EXPECT_EQ(controller.highlightWithData(data.get()), shown);
    auto layers = controller.highlightLayers();
    ASSERT_EQ(layers.size(), 2u);
    // The insets move 20, 10 to 9, 11 and enlarge 100 by 20 to 122 by 23.
    EXPECT_EQ(layers[0]->frame(), pf::Rect(9, 11, 122, 23));
    EXPECT_TRUE(layers[0]->masksToBounds());
    EXPECT_TRUE(layers[0]->contents());
    auto content = shown->lines()[0]->contentLayer();
    EXPECT_EQ(content->superlayer(), layers[0]);
    // The content layer covers the full line, inset to x -11 and width 422, but its frame is
    // relative to the layer that holds it: -11 - 9 = -20 across and 11 - 11 = 0 down. The holder
    // then clips it to the current part.
    EXPECT_EQ(content->frame(), pf::Rect(-20, 0, 422, 23));
    // The stored rectangle is the line's own, before insets.
    EXPECT_EQ(layers[0]->valueForKey(kKRHighlightLayerCurrentRectKey), (pf::Value(pf::Array { 20, 10, 100, 20 })));
    EXPECT_EQ(controller.annotationUuidForHighlightLayer(layers[1].get()), pf::String("U"));
    // A layer the controller did not make yields a null string.
    EXPECT_TRUE(controller.annotationUuidForHighlightLayer(pf::Layer::create().get()).isNull());
}

// One row of the update table. Starting from a line at 20, 10, 100, 20, moveTo and force are the
// input; rendered and hidden are the expected outcome.
struct UpdateCase {
    const char* name;
    pf::Rect moveTo;
    bool force;
    bool rendered;
    bool hidden;
};

// Lets the test library print a failing row by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const UpdateCase& c)
{
    return out << c.name;
}

class RenderingUpdates : public RenderingController, public ::testing::WithParamInterface<UpdateCase> { };

TEST_P(RenderingUpdates, OnlyARealMoveOrAForceRendersAgain)
{
    const UpdateCase& c = GetParam();
    auto shown = highlight({ { 20, 10, 100, 20 } });
    auto data = std::make_shared<Data>();
    controller.addHighlight(shown, data);
    auto layer = controller.highlightLayers().at(0);
    auto before = layer->contents();
    // Hidden beforehand so that a visible layer afterwards proves the update showed it again, even
    // where nothing was rendered.
    layer->setHidden(true);
    shown->lines()[0]->setCurrentLineRect(c.moveTo);
    controller.updatedHighlight(shown, c.force);
    EXPECT_EQ(layer->contents() != before, c.rendered);
    EXPECT_EQ(layer->isHidden(), c.hidden);
    auto listed = controller.highlightLayers();
    ASSERT_EQ(listed.size(), 1u) << "hiding never removes a layer";
    EXPECT_EQ(listed[0], layer) << "the same layer is reused";
}

// A shift of 0.005 counts as no move and 0.02 as a real one. The same tolerance makes sizes of 0
// by 0.009 count as collapsed, and collapse wins over force: the layer is hidden and keeps its old
// contents. Decimal points are written as underscores because test names can't contain dots.
INSTANTIATE_TEST_SUITE_P(Table, RenderingUpdates,
    ::testing::Values(UpdateCase { "moved_0_005_is_shown", { 20.005, 10, 100, 20 }, false, false, false },
        UpdateCase { "moved_0_02_renders_again", { 20.02, 10, 100, 20 }, false, true, false },
        UpdateCase { "forced_renders_again", { 20, 10, 100, 20 }, true, true, false },
        UpdateCase { "collapsed_is_hidden", { 0, 0, 0, 0 }, false, false, true },
        UpdateCase { "collapsed_is_hidden_even_forced", { 0.004, 0, 0, 0.009 }, true, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderingController, AnUnstoredHighlightGetsLayersOnUpdate)
{
    auto loose = highlight({ { 0, 0, 50, 20 } });
    // Never passed to addHighlight, so there is no data object to list it under, yet its line
    // still gets a layer.
    controller.updatedHighlight(loose);
    EXPECT_EQ(controller.lineLayers().count(), 1u);
    EXPECT_TRUE(controller.highlightLayers().empty()) << "listed only when stored under data";
}

TEST_F(RenderingController, HighlightsComeBeforeUnderlinesOldestFirstAndTiesKeepTheirOrder)
{
    struct Entry {
        bool underline;
        double modified;
        const char* uuid;
    };
    // Added out of order on purpose. The three ties share time 1 and must come out in the order
    // they were added, so the sort has to be stable. The underline of time 2 still follows the
    // highlight of time 9, because the kind is compared before the time.
    const Entry entries[] = { { true, 5, "u-new" }, { false, 9, "h-late" }, { false, 1, "h-tie-1" },
        { true, 2, "u-old" }, { false, 1, "h-tie-2" }, { false, 1, "h-tie-3" } };
    std::vector<std::shared_ptr<Data>> keys;
    for (const auto& entry : entries) {
        // Each entry needs its own key, since adding under a used one replaces what was there.
        keys.push_back(std::make_shared<Data>());
        controller.addHighlight(
            highlight({ { 0, 0, 40, 10 } }, entry.underline, entry.modified, entry.uuid), keys.back());
    }
    std::vector<pf::String> order;
    for (const auto& layer : controller.highlightLayers())
        order.push_back(controller.annotationUuidForHighlightLayer(layer.get()));
    EXPECT_EQ(order, (std::vector<pf::String> { "h-tie-1", "h-tie-2", "h-tie-3", "h-late", "u-old", "u-new" }));
}

TEST_F(RenderingController, ReplacingUnderTheSameDataDropsTheOldLinesButLeavesTheirLayers)
{
    auto parent = pf::Layer::create();
    auto first = highlight({ { 0, 0, 40, 10 }, { 0, 12, 40, 10 } });
    auto data = std::make_shared<Data>();
    controller.addHighlight(first, data);
    for (const auto& layer : controller.highlightLayers())
        parent->addSublayer(layer);
    auto second = highlight({ { 0, 30, 40, 10 } });
    controller.addHighlight(second, data);
    EXPECT_EQ(controller.lineLayers().count(), 1u);
    EXPECT_EQ(controller.highlightLayers().size(), 1u);
    // Both sublayers belong to the first highlight; the layer of the second was never added to the
    // parent.
    EXPECT_EQ(parent->sublayers().size(), 2u) << "the caller removes the old layers";

    // Adding the stored highlight again under its own key must not leave two entries for its line.
    controller.addHighlight(second, data);
    EXPECT_EQ(controller.lineLayers().count(), 1u) << "the same lines, new layers";
    controller.removeHighlightForData(data.get());
    EXPECT_EQ(controller.lineLayers().count(), 0u);
    EXPECT_EQ(controller.highlightWithData(data.get()), nullptr);
    // The key is already gone, and a second removal must pass without raising.
    controller.removeHighlightForData(data.get());
}

TEST_F(RenderingController, RemovingTakesTheLayersOutOfTheirSuperlayer)
{
    auto parent = pf::Layer::create();
    auto data = std::make_shared<Data>();
    controller.addHighlight(highlight({ { 0, 0, 40, 10 } }), data);
    parent->addSublayer(controller.highlightLayers().at(0));
    // Unlike a replacement, a removal detaches the layers itself, so the parent ends up empty
    // without help from the caller.
    controller.removeHighlightForData(data.get());
    EXPECT_TRUE(parent->sublayers().empty());
}

TEST_F(RenderingController, FiltersBlendLinesWithoutMultiplyImages)
{
    // Both flags are set before the highlight is added, because the checks read the layers with no
    // update in between.
    controller.setCanUseFilters(true);
    controller.setInvertedContent(true);
    auto data = std::make_shared<Data>();
    auto shown = highlight({ { 0, 0, 40, 10 }, { 0, 12, 40, 10 } });
    // Only the second line gets a multiply image, so the two layers differ in that alone: the
    // first must get the screen filter and the second none.
    shown->lines()[1]->setMultiplyImage(pf::BitmapImage::create(4, 4, pf::BitmapImage::Format::ARGB32));
    controller.addHighlight(shown, data);
    auto layers = controller.highlightLayers();
    auto* screen = dynamic_cast<KRHighlightLineLayer*>(layers[0].get());
    auto* plain = dynamic_cast<KRHighlightLineLayer*>(layers[1].get());
    ASSERT_TRUE(screen && plain);
    EXPECT_EQ(screen->blendMode(), 2);
    EXPECT_EQ(screen->compositingFilter(), pf::String("screenBlendMode"));
    EXPECT_EQ(plain->blendMode(), 0);
    EXPECT_TRUE(plain->compositingFilter().isEmpty());
}

TEST_F(RenderingController, UnderlinesHideTheLinesContent)
{
    auto data = std::make_shared<Data>();
    auto underlined = highlight({ { 0, 0, 40, 10 } }, true);
    controller.addHighlight(underlined, data);
    // The fixture gives each line a content layer, and for an underline that layer must be hidden
    // rather than left showing.
    EXPECT_TRUE(underlined->lines()[0]->contentLayer()->isHidden());
}

TEST(KRNoCopyDictionary, ANullValueRaisesAndLeavesTheMap)
{
    KRNoCopyDictionary<pf::Object, pf::Layer> map;
    auto key = std::make_shared<Data>();
    // A value is stored first so that the failed call has something to damage: afterwards the key
    // must still have its layer and the count must still be 1.
    map.setObject(pf::Layer::create(), key);
    try {
        map.setObject(nullptr, key);
        // Reached only if the call returns normally, which would otherwise let the test pass
        // without checking the exception.
        ADD_FAILURE() << "a null value went in";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.name(), pf::String(pf::InvalidArgumentException));
        EXPECT_EQ(exception.reason(), pf::String("Attempt to insert nil value into KRNoCopyDictionary"));
    }
    EXPECT_EQ(map.count(), 1u);
    EXPECT_TRUE(map.objectForKey(key.get()));
}

TEST(KRNoCopyDictionary, KeysByIdentityInTheOrderSet)
{
    KRNoCopyDictionary<pf::Object, pf::Layer> map;
    auto a = std::make_shared<Data>(), b = std::make_shared<Data>();
    auto first = pf::Layer::create(), second = pf::Layer::create(), third = pf::Layer::create();
    map.setObject(first, a);
    map.setObject(second, b);
    // Setting an existing key replaces its value and moves the key to the end, so the order
    // becomes b, a and the first layer is gone.
    map.setObject(third, a);
    EXPECT_EQ(map.allKeys(), (std::vector<std::shared_ptr<pf::Object>> { b, a }));
    EXPECT_EQ(map.allValues(), (std::vector<std::shared_ptr<pf::Layer>> { second, third }));
    // Copies have separate entries: emptying one leaves both entries in the other.
    auto copy = map;
    copy.removeAllObjects();
    EXPECT_EQ(map.count(), 2u);
}

} // namespace
