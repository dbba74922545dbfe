/*
 * Tests the shelf image set, which draws a top image and a number of shelf slices, writes them to
 * files and later reads those files back instead of drawing again. A set is constructed with view
 * size, scale, shelf height, count, device traits, write mode, folder and configuration; calling
 * image() then loads or renders, and the slices are read through shelves() or imageArray(). The
 * tests check file names, pixel sizes, slot order, the reuse of files and the handling of unusable
 * input. Sets made in one test share the fixture's output folder, so what an earlier set wrote
 * decides whether a later one has to render.
 */
#include "ShelfFixture.h"
#include "framework/Bookshelf/GVTopShelf.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "platform/device/Device.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/log/LogCapture.h"

#include <cmath>
#include <limits>

namespace {

using namespace shelf_test;

// Reduces a bitmap to one number that depends on pixel order as well as content: pixels 1, 2 give
// 1 * 31 + 2 = 33, while 2, 1 give 63. The unsigned sum wraps around on overflow, which is
// harmless for comparing. An empty bitmap gives 0.
uint64_t pixelSum(const pf::BitmapImage& bitmap)
{
    uint64_t sum = 0;
    for (int64_t y = 0; y < bitmap.height(); ++y)
        for (int64_t x = 0; x < bitmap.width(); ++x)
            sum = sum * 31 + bitmap.pixel(x, y);
    return sum;
}

// One row of the naming table: the traits that go in, then the expected name of the top file and
// of the shelf at index 3.
struct NameCase {
    bool isPad;
    bool isPortrait;
    bool alternate;
    double scale;
    bool modern;
    const char* top;
    const char* shelf3;
};

// Lets the test framework print a failing row by its file name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    return out << c.top;
}

class ShelfFileNames : public ::testing::TestWithParam<NameCase> { };

TEST_P(ShelfFileNames, FollowDeviceOrientationVariantScaleAndLook)
{
    const NameCase& c = GetParam();
    // The folder does not exist and there is no configuration, which is fine here because
    // composing names neither reads nor draws anything.
    GVTopShelf set({ 100, 100 }, c.scale, 20, 4, c.isPad, c.isPortrait, c.alternate, true, "/nowhere", nullptr);
    EXPECT_EQ(
        set._fileNameWithBaseName("topShelf-v0", c.isPad, c.isPortrait, c.scale, "public.jpeg", c.alternate, c.modern),
        pf::String(c.top));
    EXPECT_EQ(set._fileNameAtIndex(3, c.isPad, c.isPortrait, c.scale, "public.jpeg", c.alternate, c.modern),
        pf::String(c.shelf3));
}

// The rows pin down the less obvious rules. Scales 2 and 2.5 both give "@2x", while 1 and 3 give
// no suffix. Portrait adds nothing to the name, landscape does. In the modern look the shelf name
// has no index, so asking for shelf 3 gives the one shared name.
INSTANTIATE_TEST_SUITE_P(Table, ShelfFileNames,
    ::testing::Values(NameCase { true, false, true, 1, false, "topShelf-v0-tabrel-landscape-alt.jpg",
                          "shelf-v0-tabrel-landscape-alt-03.jpg" },
        NameCase {
            true, false, false, 1, false, "topShelf-v0-tabrel-landscape.jpg", "shelf-v0-tabrel-landscape-03.jpg" },
        NameCase { false, true, false, 2, false, "topShelf-v0-handra@2x.jpg", "shelf-v0-handra-03@2x.jpg" },
        NameCase { false, true, false, 2.5, false, "topShelf-v0-handra@2x.jpg", "shelf-v0-handra-03@2x.jpg" },
        NameCase { false, true, false, 3, false, "topShelf-v0-handra.jpg", "shelf-v0-handra-03.jpg" },
        NameCase { false, true, false, 1, true, "topShelf-v0-handra-02-m.jpg", "shelf-v0-handra-02-m-.jpg" },
        NameCase { true, false, true, 2, true, "topShelf-v0-tabrel-landscape-alt-02-m@2x.jpg",
            "shelf-v0-tabrel-landscape-alt-02-m-@2x.jpg" }));

TEST_F(ShelfTest, PhoneAtScaleTwoWritesSevenFiles)
{
    // A count of 0 lets the set choose, which gives six shelves on a phone. The true before the
    // folder requests synchronous writing, so the files can be listed as soon as image() returns.
    GVTopShelf set({ 100, 480 }, 2, 20, 0, false, true, false, true, output(), classicConfiguration());
    auto top = set.image();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(set.numberOfShelves(), 6u);
    EXPECT_EQ(files(),
        (std::vector<pf::String> { "shelf-v0-handra-00@2x.jpg", "shelf-v0-handra-01@2x.jpg",
            "shelf-v0-handra-02@2x.jpg", "shelf-v0-handra-03@2x.jpg", "shelf-v0-handra-04@2x.jpg",
            "shelf-v0-handra-05@2x.jpg", "topShelf-v0-handra@2x.jpg" }));
    // Lip, top area and the first shelf, at two pixels per point.
    EXPECT_EQ(top->bitmap()->width(), 200);
    // Comes to 379 points, or 758 pixels. The slice checked further down is a single shelf: 20
    // points, 40 pixels.
    EXPECT_EQ(top->bitmap()->height(), (18 + 341 + 20) * 2);
    EXPECT_EQ(top->scale(), 2);
    auto slices = set.imageArray();
    ASSERT_TRUE(slices);
    ASSERT_EQ(slices->size(), 6u);
    EXPECT_EQ((*slices)[0]->bitmap()->height(), 40);
}

TEST_F(ShelfTest, TabletWithoutCountRendersEight)
{
    GVTopShelf set({ 60, 600 }, 1, 10, 0, true, false, false, true, output(), classicConfiguration());
    ASSERT_TRUE(set.image());
    EXPECT_EQ(set.numberOfShelves(), 8u);
    // Eight shelves and the top image.
    EXPECT_EQ(files().size(), 9u);
}

TEST_F(ShelfTest, SlotsAreRotatedByOneAfterRenderAndAfterLoad)
{
    // Only the wood, whose checker repeats every 16 points, so that bands of 10 points all differ.
    auto woodOnly = std::make_shared<GVBookshelfImageConfiguration>();
    woodOnly->setShelfBackgroundImage(pf::Image::named("ShelfWood.png"));
    // This set renders and writes the files; the one named loaded, further down, reads them. Both
    // must end up with the same slot order.
    GVTopShelf rendered({ 50, 400 }, 1, 10, 4, false, true, false, true, output(), woodOnly);
    ASSERT_TRUE(rendered.image());
    std::vector<GVTopShelf::BitmapRef> byFile;
    for (int index = 0; index < 4; ++index)
        byFile.push_back(GVTopShelf::copyImageAtPath(
            output().appendingPathComponent(pf::format("shelf-v0-handra-%02d.jpg", index))));
    // Each file holds its own band of the canvas, so the four differ.
    std::vector<uint64_t> sums;
    for (const auto& bitmap : byFile) {
        ASSERT_TRUE(bitmap);
        sums.push_back(pixelSum(*bitmap));
    }
    // Were two bands alike, the order check below could pass with slots mixed up, so the test
    // stops here in that case.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            ASSERT_NE(sums[a], sums[b]) << a << " and " << b;

    GVTopShelf loaded({ 50, 400 }, 1, 10, 4, false, true, false, true, output(), woodOnly);
    // Called directly, so the slots are certain to come from the files and not from a fresh
    // rendering.
    loaded._loadImages(false, true, 1, false);
    // Each file lands one slot further on, and the last wraps round: file 0 goes to slot 1, file 2
    // to slot 3 and file 3 to slot 0.
    const int expectedFile[] = { 3, 0, 1, 2 };
    for (int slot = 0; slot < 4; ++slot) {
        ASSERT_TRUE(loaded.shelves()[slot]) << slot;
        // Compares decoded files with decoded files. JPEG is lossy, so the pixels of the rendered
        // set need not match, and for that set just the height is checked.
        EXPECT_EQ(pixelSum(*loaded.shelves()[slot]), sums[expectedFile[slot]]) << slot;
        EXPECT_EQ(rendered.shelves()[slot]->height(), 10) << slot;
    }
}

TEST_F(ShelfTest, AMissingFileMakesTheSetRenderAndRewriteEverything)
{
    {
        // The inner scope ends this set's life before the next one starts, so what they have in
        // common is the files on disk.
        GVTopShelf first({ 50, 400 }, 1, 10, 3, false, true, false, true, output(), classicConfiguration());
        ASSERT_TRUE(first.image());
    }
    GVTopShelf second({ 50, 400 }, 1, 10, 3, false, true, false, true, output(), classicConfiguration());
    EXPECT_TRUE(second._testImagesExist(false, true, 1, false));
    ASSERT_TRUE(
        pf::FileManager::defaultManager().removeItem(output().appendingPathComponent("shelf-v0-handra-01.jpg")));
    // One absent slice is enough for the whole set to count as missing, so a partly written folder
    // is never used as it is.
    EXPECT_FALSE(second._testImagesExist(false, true, 1, false));
    ASSERT_TRUE(second.image());
    // Three shelves and the top image, with the removed file back among them.
    EXPECT_EQ(files().size(), 4u);
    EXPECT_TRUE(second._testImagesExist(false, true, 1, false));
}

TEST_F(ShelfTest, ExistingFilesAreReadInsteadOfRendered)
{
    {
        GVTopShelf first({ 50, 400 }, 1, 10, 3, false, true, false, true, output(), classicConfiguration());
        ASSERT_TRUE(first.image());
    }
    // Without a configuration the set could not render, so the image must come from the file.
    GVTopShelf reader({ 50, 400 }, 1, 10, 3, false, true, false, true, output(), nullptr);
    auto top = reader.image();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->bitmap()->height(), 18 + 341 + 10);
    // Empties the slots in memory. The slices requested afterwards must come from disk again, as
    // this set has no configuration to draw with.
    reader.releaseImages();
    EXPECT_FALSE(reader.shelves()[0]);
    EXPECT_EQ(files().size(), 4u) << "releasing keeps the files";
    auto slices = reader.imageArray();
    ASSERT_TRUE(slices);
    EXPECT_EQ(slices->size(), 3u);
}

TEST_F(ShelfTest, ModernLookIsOneFileOfEqualSlotsAndNoTopFile)
{
    GVTopShelf set({ 80, 400 }, 2, 30, 6, false, true, false, true, output(), modernConfiguration());
    auto top = set.image();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(files(), (std::vector<pf::String> { "shelf-v0-handra-02-m-@2x.jpg" }));
    // The slots hold the same bitmap object, not equal copies, so six shelves cost the memory of
    // one.
    for (int slot = 1; slot < 6; ++slot)
        EXPECT_EQ(set.shelves()[slot], set.shelves()[0]) << slot;
    // The slot array is longer than the count, so code walking it has to stop at the number of
    // shelves or accept empty slots.
    EXPECT_FALSE(set.shelves()[6]);
    // The top canvas is the view's width in points at the set's scale.
    EXPECT_EQ(top->bitmap()->width(), 160);
    // Gives 718 pixels. Unlike the classic top image, the height does not include the first shelf.
    EXPECT_EQ(top->bitmap()->height(), (341 + 18) * 2);
    EXPECT_EQ(set.shelves()[0]->height(), 60);
    // The existence check stays false although the modern file has just been written, so it must
    // not be used to ask whether a modern set is on disk.
    EXPECT_FALSE(set._testImagesExist(false, true, 2, false));
}

TEST_F(ShelfTest, ModernGradientWithoutMiddleColourRunsTopToBottom)
{
    auto configuration = modernConfiguration();
    // With no middle colour the gradient has two stops, and halfway down should be an even mix of
    // them.
    configuration->setShelfGradientMidColor(std::nullopt);
    configuration->setShelfGradientTopColor(pf::Color::white());
    configuration->setShelfGradientBottomColor(pf::Color::black());
    GVTopShelf set({ 10, 400 }, 1, 100, 1, false, true, false, true, output(), configuration);
    ASSERT_TRUE(set.image());
    // White, black and their mixes have equal colour channels, so the lowest byte of the pixel is
    // enough to measure brightness.
    auto grey = [&](int64_t y) { return set.shelves()[0]->pixel(5, y) & 0xFF; };
    EXPECT_GT(grey(2), 240u);
    // An even run from 255 to 0 over 100 rows puts row 50 at about 126, within 6 of 128. Rows 2
    // and 97 come to about 249 and 6, inside the limits around this line.
    EXPECT_NEAR(static_cast<double>(grey(50)), 128, 6);
    EXPECT_LT(grey(97), 15u);
}

TEST_F(ShelfTest, CountsAboveTenAreClampedWithALogLine)
{
    // Has to exist before the set, because the count is clamped and logged during construction.
    pf::testing::LogCapture log;
    GVTopShelf set({ 10, 400 }, 1, 10, 25, false, true, false, true, output(), classicConfiguration());
    EXPECT_EQ(set.numberOfShelves(), 10u);
    EXPECT_TRUE(log.contains("A shelf set of 25 shelves keeps only 10"));
    ASSERT_TRUE(set.image());
    // Ten shelves and the top image. The 15 surplus shelves leave no files.
    EXPECT_EQ(files().size(), 11u);
}

TEST_F(ShelfTest, AShelfHeightThatIsNotPositiveDrawsNothingWithALogLine)
{
    // Not a number fails every ordered comparison and infinity is greater than 0, so a plain test
    // for "zero or less" would let both through.
    for (double height :
        { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        // A new capture for each height, so a line logged for an earlier value cannot satisfy the
        // check.
        pf::testing::LogCapture log;
        GVTopShelf set({ 10, 400 }, 1, height, 2, false, true, false, true, output(), classicConfiguration());
        EXPECT_EQ(set.image(), nullptr) << height;
        EXPECT_TRUE(log.contains("A shelf set cannot be drawn with a shelf height")) << height;
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(ShelfTest, RenderingWithoutConfigurationIsAnAssertionFailure)
{
    // The folder holds no files yet, so image() cannot load and has to render, which is where the
    // configuration is needed.
    GVTopShelf set({ 10, 400 }, 1, 10, 2, false, true, false, true, output(), nullptr);
    try {
        set.image();
        ADD_FAILURE() << "rendered without a configuration";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.reason(), pf::String("GVBookshelfImageConfiguration must be provided!"));
    }
}

TEST_F(ShelfTest, AnUnlistableFolderRenders)
{
    // The subfolder is never created, so listing it fails. That must count as "no images" and lead
    // to rendering, not to an error.
    GVTopShelf set({ 10, 400 }, 1, 10, 2, false, true, false, true, output().appendingPathComponent("missing"),
        classicConfiguration());
    EXPECT_FALSE(set._testImagesExist(false, true, 1, false));
    EXPECT_NE(set.image(), nullptr) << "rendered, though the files cannot be written";
}

TEST_F(ShelfTest, AsynchronousWritesGoThroughTheWriteQueue)
{
    // The false before the folder selects asynchronous writing, so image() may return before the
    // files are there.
    GVTopShelf set({ 50, 400 }, 1, 10, 2, false, true, false, false, output(), classicConfiguration());
    ASSERT_TRUE(set.image());
    // Listing the files before the queue has finished would be a race. The wait has a limit, so a
    // stuck write fails the test instead of hanging it.
    ASSERT_TRUE(GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30));
    // One operation at a time keeps writes in the order in which they were queued.
    EXPECT_EQ(GVTopShelf::writeQueue()->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(files().size(), 3u);
    set.releaseImages();
    EXPECT_TRUE(set.imageArray());
}

TEST_F(ShelfTest, RemovingImagesDeletesTheSetsFiles)
{
    GVTopShelf set({ 50, 400 }, 1, 10, 2, false, true, false, true, output(), classicConfiguration());
    ASSERT_TRUE(set.image());
    // A file the set did not write, in the same folder. Removal has to go by the set's own names
    // and not empty the folder.
    folder.write("other.jpg", "x");
    set._removeImages(false, true, 1, false);
    EXPECT_EQ(files(), (std::vector<pf::String> { "other.jpg" }));
}

} // namespace
