#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "tests/support/GoldenImage.h"
#include "tools/gallery/GalleryDrawings.h"

#include <gtest/gtest.h>

namespace Gallery {
void PrintTo(const Drawing& drawing, std::ostream* os)
{
    *os << drawing.name;
}
} // namespace Gallery

namespace {

class GalleryGolden : public ::testing::TestWithParam<Gallery::Drawing> {
protected:
    static void SetUpTestSuite() { Gallery::prepare(VOXLET_SOURCE_DIR "/tests/support/resources"); }
};

TEST_P(GalleryGolden, MatchesItsGoldenFile)
{
    const Gallery::Drawing& drawing = GetParam();
    auto render = drawing.render();
    ASSERT_TRUE(render) << drawing.name << " drew nothing";
    EXPECT_TRUE(voxlet::testing::matchesGolden(
        *render, voxlet::testing::goldenFolder("tools/gallery") + "/" + drawing.name + ".png"));
}

// An image list may claim any size: an entry far too large to draw is left out (its image is null) rather than
// asking for gigabytes and drawing into a context that was never opened, and the drawings that use it still render.
TEST(GalleryImageList, AnEntryTooLargeToDrawIsLeftOutAndTheDrawingsStillRender)
{
    Gallery::prepare(VOXLET_SOURCE_DIR "/tests/tools/gallery/fixtures/huge-image");
    EXPECT_EQ(pf::Image::named("TVBadge.png"), nullptr);
    bool found = false;
    for (const auto& drawing : Gallery::drawings()) {
        if (drawing.name != "nine_slice_stretch")
            continue;
        found = true;
        auto render = drawing.render();
        ASSERT_TRUE(render);
        EXPECT_EQ(render->width(), 400);
        EXPECT_EQ(pf::ImageContext::current(), nullptr) << "every context opened was ended";
    }
    EXPECT_TRUE(found);
    Gallery::prepare(VOXLET_SOURCE_DIR "/tests/support/resources");
    EXPECT_TRUE(pf::Image::named("TVBadge.png"));
}

INSTANTIATE_TEST_SUITE_P(Drawings, GalleryGolden, ::testing::ValuesIn(Gallery::drawings()),
    [](const ::testing::TestParamInfo<Gallery::Drawing>& info) { return info.param.name; });

} // namespace
