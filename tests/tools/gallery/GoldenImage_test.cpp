/*
 * Puts matchesGolden through its outcomes with a 3 by 3 image in which the centre pixel alone can
 * be given its own colour. The steps share one golden file in a temporary folder and depend on
 * their order: a near match, a mismatch that leaves two failure images, a missing golden, then a
 * rewrite that the last comparison relies on.
 */
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"
#include "tests/support/GoldenImage.h"

#include <cairo.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::shared_ptr<pf::BitmapImage> square(uint32_t centre)
{
    auto bitmap = pf::BitmapImage::create(3, 3, pf::BitmapImage::Format::ARGB32);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(bitmap->surface()));
    // Cairo gives the stride in bytes and may pad rows; divided by 4 it steps in 32-bit pixels, so
    // stride + 1 is row 1, column 1.
    int stride = cairo_image_surface_get_stride(bitmap->surface()) / 4;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            pixels[y * stride + x] = 0xFF204060u;
    pixels[stride + 1] = centre;
    // Cairo has to be told of pixels written directly, or it may go on using what it had cached.
    cairo_surface_mark_dirty(bitmap->surface());
    return bitmap;
}

} // namespace

TEST(GoldenImage, ComparesWithinTheToleranceAndWritesTheActualAndADifferenceOnAMismatch)
{
    char folder[] = "/tmp/voxlet-golden-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string golden = std::string(folder) + "/helper_probe.png";
    auto& files = pf::FileManager::defaultManager();
    ASSERT_TRUE(files.writeFile(pf::String(golden), pf::ImageCodecs::encodePNG(*square(0xFF204060u))));

    EXPECT_TRUE(voxlet::testing::matchesGolden(*square(0xFF214161u), golden)) << "one step off is within the tolerance";
    std::string failures = std::string(VOXLET_BINARY_DIR) + "/golden-failures/helper_probe";
    // Failure images lie in the build folder and outlast a run, so leftovers could satisfy the
    // existence checks below.
    files.removeItem(pf::String(failures + ".actual.png"));
    files.removeItem(pf::String(failures + ".diff.png"));
    auto result = voxlet::testing::matchesGolden(*square(0xFFFF0000u), golden);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos) << result.message();
    EXPECT_TRUE(files.fileExists(pf::String(failures + ".actual.png")));
    auto diff = pf::ImageCodecs::decodePNG(files.contentsOfFile(pf::String(failures + ".diff.png")));
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->pixel(1, 1), 0xFFFF0000u) << "the differing pixel is red";
    EXPECT_NE(diff->pixel(0, 0), 0xFFFF0000u);

    EXPECT_FALSE(voxlet::testing::matchesGolden(*square(0xFF204060u), std::string(folder) + "/missing.png"));
    setenv("VOXLET_UPDATE_GOLDENS", "1", 1);
    EXPECT_TRUE(voxlet::testing::matchesGolden(*square(0xFFFF0000u), golden));
    // Left set, the variable would let the last comparison rewrite the golden again and prove
    // nothing.
    unsetenv("VOXLET_UPDATE_GOLDENS");
    EXPECT_TRUE(voxlet::testing::matchesGolden(*square(0xFFFF0000u), golden)) << "the golden was rewritten";
    files.removeItem(pf::String(folder));
}
