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

INSTANTIATE_TEST_SUITE_P(Drawings, GalleryGolden, ::testing::ValuesIn(Gallery::drawings()),
    [](const ::testing::TestParamInfo<Gallery::Drawing>& info) { return info.param.name; });

} // namespace
