/*
 * Exercises the generator that draws shelf images, the writer that puts them on disk and the
 * upgrade task that renders them ahead of time. A set is registered by size, orientation and an
 * optional alternate flag, and its images are drawn and written either at once or when first asked
 * for, through a shared write queue. The tests suspend that queue to look at the state between
 * drawing and writing, so it has to be resumed before anything waits on it. The class-wide default
 * configuration is shared state as well, and the tests that set it clear it again.
 */
#include "ShelfFixture.h"
#include "framework/Bookshelf/GVBookshelfImageGenerator.h"
#include "framework/Bookshelf/GVBookshelfImageGeneratorUpgradeTask.h"
#include "platform/fs/StandardFolders.h"
#include "platform/log/LogCapture.h"
#include "platform/ui/Application.h"
#include "tests/support/TemporaryContainer.h"

#include <unistd.h>

namespace {

using namespace shelf_test;

class ShelfGenerator : public ShelfTest {
protected:
    void SetUp() override
    {
        ShelfTest::SetUp();
        generator = std::make_shared<GVBookshelfImageGenerator>();
        // Output folder, shelf height and configuration are in place before any test calls
        // createWithSize. With 2 shelves a set comes to 3 files: the top image and one slice per
        // shelf.
        generator->setOutputDirectory(output());
        generator->setShelfHeight(10);
        generator->setNumberOfShelves(2);
        generator->setConfiguration(classicConfiguration());
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave the queue suspended, and the wait below
        // would then sit out its full timeout.
        GVTopShelf::writeQueue()->setSuspended(false);
        GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30);
        generator = nullptr;
        ShelfTest::TearDown();
    }

    std::shared_ptr<GVBookshelfImageGenerator> generator;
};

TEST_F(ShelfGenerator, TheFirstCreationForASlotWins)
{
    generator->setUseSynchronousWrites(true);
    generator->createWithSize({ 40, 400 }, false, true, 1);
    // The portrait slot is taken by the 40 wide set, so the 90 wide one is ignored. The next call
    // passes false for portrait and fills the landscape slot, which is still free.
    generator->createWithSize({ 90, 400 }, false, true, 1);
    generator->createWithSize({ 70, 300 }, false, false, 1);
    ASSERT_TRUE(generator->portraitTopShelfImage());
    EXPECT_EQ(generator->portraitTopShelfImage()->size().width, 40);
    EXPECT_EQ(generator->landscapeTopShelfImage()->size().width, 70);
    EXPECT_EQ(generator->portraitTopShelfImage(), generator->portraitTopShelfImage()) << "kept, not drawn again";
}

TEST_F(ShelfGenerator, AsynchronousSetsDrawOnlyWhenFirstAskedAndQueueTheirWrites)
{
    generator->createWithSize({ 40, 400 }, false, true, 1);
    EXPECT_TRUE(files().empty());
    // Suspending the queue before the first request keeps the three writes pending, so they can be
    // counted and the folder shown to be still empty.
    GVTopShelf::writeQueue()->setSuspended(true);
    ASSERT_TRUE(generator->portraitTopShelfImage());
    EXPECT_EQ(GVTopShelf::writeQueue()->operationCount(), 3u);
    EXPECT_TRUE(files().empty());
    GVTopShelf::writeQueue()->setSuspended(false);
    ASSERT_TRUE(GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30));
    EXPECT_EQ(files().size(), 3u);
}

TEST_F(ShelfGenerator, AlternateSetsFallBackToTheNormalOnes)
{
    generator->setUseSynchronousWrites(true);
    EXPECT_EQ(generator->alternateLandscapeTopShelfImage(), nullptr) << "no set at all";
    generator->createWithSize({ 60, 300 }, false, false, 1);
    // With no alternate set the getter hands out the very same image object as the normal one, not
    // a second drawing.
    EXPECT_EQ(generator->alternateLandscapeTopShelfImage(), generator->landscapeTopShelfImage());
    ASSERT_TRUE(generator->alternateLandscapeImageArray());
    EXPECT_EQ(generator->alternateLandscapeImageArray()->size(), 2u);
    // The last argument marks the set as alternate, a slot of its own, so the 60 wide landscape
    // set does not block it and the fallback ends.
    generator->createWithSize({ 50, 300 }, false, false, 1, true);
    EXPECT_EQ(generator->alternateLandscapeTopShelfImage()->size().width, 50);
    // Neither a normal nor an alternate portrait set was made, so the fallback has nothing to
    // answer with.
    EXPECT_FALSE(generator->alternatePortraitImageArray());
}

TEST_F(ShelfGenerator, AMemoryWarningWithAWriteQueuedReleasesNothing)
{
    generator->createWithSize({ 40, 400 }, false, true, 1);
    GVTopShelf::writeQueue()->setSuspended(true);
    auto held = generator->portraitTopShelfImage();
    ASSERT_TRUE(held);
    // While a write is pending the image in memory may be the sole copy, so the warning must leave
    // it alone; the same object comes back.
    pf::Application::sharedApplication()->receiveMemoryWarning();
    EXPECT_EQ(generator->portraitTopShelfImage(), held);

    GVTopShelf::writeQueue()->setSuspended(false);
    ASSERT_TRUE(GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30));
    pf::Application::sharedApplication()->receiveMemoryWarning();
    auto reread = generator->portraitTopShelfImage();
    ASSERT_TRUE(reread);
    // The old image is still held here, so the new one cannot reuse its address and the comparison
    // is reliable. The file count of 3 then shows that reading back writes nothing new.
    EXPECT_NE(reread, held) << "released, then read from the file";
    EXPECT_EQ(files().size(), 3u);
}

TEST_F(ShelfGenerator, WithoutAnyConfigurationNoSetIsMade)
{
    generator->setConfiguration(nullptr);
    generator->setUseSynchronousWrites(true);
    pf::testing::LogCapture log;
    generator->createWithSize({ 40, 400 }, false, true, 1);
    EXPECT_EQ(generator->portraitTopShelfImage(), nullptr);
    EXPECT_TRUE(log.contains("No shelf image configuration is set; the shelf images are not made"));

    GVBookshelfImageGenerator::setDefaultConfiguration(classicConfiguration());
    // The same slot is asked for again and now succeeds, so the failed attempt above did not
    // occupy it.
    generator->createWithSize({ 40, 400 }, false, true, 1);
    EXPECT_NE(generator->portraitTopShelfImage(), nullptr) << "the class-wide configuration stands in";
    // The default is class-wide and would otherwise leak into later tests that rely on having
    // none.
    GVBookshelfImageGenerator::setDefaultConfiguration(nullptr);
}

// What already lies at the output path before the writer runs.
enum class Target { Nothing, File, Folder, Link, DanglingLink };

// The written field is the answer expected from the writer, false just for the folder.
struct WriterCase {
    const char* name;
    Target target;
    bool written;
};

std::ostream& operator<<(std::ostream& out, const WriterCase& c)
{
    return out << c.name;
}

class ShelfWriter : public ShelfTest, public ::testing::WithParamInterface<WriterCase> { };

// The writer has to leave a regular, decodable file at the path itself. For a link this is told
// apart from writing through it by looking at the link's destination afterwards: the old text must
// survive, or the missing file must still be missing.
TEST_P(ShelfWriter, ReplacesWhatIsThereButNeverWritesThroughALink)
{
    const WriterCase& c = GetParam();
    std::string path = folder.file("shelf.jpg");
    std::string elsewhere = folder.file("elsewhere.txt");
    switch (c.target) {
    case Target::Nothing:
        break;
    case Target::File:
        folder.write("shelf.jpg", "old");
        break;
    case Target::Folder:
        ASSERT_TRUE(pf::FileManager::defaultManager().createDirectory(pf::String(path), false));
        break;
    case Target::Link:
        folder.write("elsewhere.txt", "kept");
        ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
        break;
    case Target::DanglingLink:
        // The destination is never created, so a writer that followed the link would make it
        // appear.
        ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
        break;
    }
    auto image = pf::Image::named("ShelfBoard.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(GVBookshelfImageGenerator::writeCgImageRef(image->bitmap(), pf::String(path), "public.jpeg"), c.written);
    auto& files = pf::FileManager::defaultManager();
    auto written = files.attributesOfItem(pf::String(path));
    ASSERT_TRUE(written);
    // The folder has to survive the refused write; there is no image file to decode, so the
    // remaining checks are skipped.
    if (c.target == Target::Folder) {
        EXPECT_TRUE(written->isDirectory());
        return;
    }
    EXPECT_EQ(written->type, pf::FileType::Regular);
    EXPECT_TRUE(GVTopShelf::copyImageAtPath(pf::String(path))) << "a decodable JPEG";
    if (c.target == Target::Link)
        EXPECT_EQ(std::string(files.contentsOfFile(pf::String(elsewhere)).view()), "kept");
    if (c.target == Target::DanglingLink)
        EXPECT_FALSE(files.fileExists(pf::String(elsewhere)));
}

INSTANTIATE_TEST_SUITE_P(Table, ShelfWriter,
    ::testing::Values(WriterCase { "nothing_there", Target::Nothing, true },
        WriterCase { "a_file_is_replaced", Target::File, true },
        WriterCase { "a_folder_answers_no", Target::Folder, false },
        WriterCase { "a_link_is_replaced_not_followed", Target::Link, true },
        WriterCase { "a_dangling_link_is_replaced_not_followed", Target::DanglingLink, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShelfWriterInput, NoImageAnswersNo)
{
    EXPECT_FALSE(GVBookshelfImageGenerator::writeCgImageRef(nullptr, "/tmp/never.jpg", "public.jpeg"));
}

class ShelfUpgradeTask : public ShelfTest {
protected:
    testsupport::TemporaryContainer container;
};

TEST_F(ShelfUpgradeTask, PrerendersPortraitAndLandscapeSetsOfTheScreen)
{
    // The screen replacement lasts as long as this named object, so it has to live through the
    // task and the checks.
    ScopedMainScreen phone(pf::Size(320, 480));
    ASSERT_TRUE(pf::FileManager::defaultManager().createDirectory(pf::StandardFolders::caches(), true));
    GVBookshelfImageGenerator::setDefaultConfiguration(classicConfiguration());
    GVBookshelfImageGeneratorUpgradeTask task;
    task.startTask();
    GVBookshelfImageGenerator::setDefaultConfiguration(nullptr);
    EXPECT_EQ(task.imageProducer(), nullptr);

    // The arguments have to describe the set the task rendered: the screen size (turned for
    // landscape), scale 1, shelf height 139 and 6 shelves. The test does not wait for the write
    // queue, so the files must be there once startTask returns.
    GVTopShelf portrait({ 320, 480 }, 1, 139, 6, false, true, false, true, pf::StandardFolders::caches(), nullptr);
    GVTopShelf landscape({ 480, 320 }, 1, 139, 6, false, false, false, true, pf::StandardFolders::caches(), nullptr);
    EXPECT_TRUE(portrait._testImagesExist(false, true, 1, false));
    EXPECT_TRUE(landscape._testImagesExist(false, false, 1, false));
    auto top = portrait.image();
    ASSERT_TRUE(top);
    // The top image includes one shelf below its fixed parts: 18 + 341 + 139 = 498.
    EXPECT_EQ(top->size(), pf::Size(320, 18 + 341 + 139));
    ASSERT_TRUE(landscape.image());
    EXPECT_EQ(landscape.image()->size().width, 480);
    ASSERT_TRUE(landscape.imageArray());
    EXPECT_EQ(landscape.imageArray()->size(), 6u);
}

TEST_F(ShelfUpgradeTask, SkipsWithALogLineWithoutAConfiguration)
{
    pf::testing::LogCapture log;
    GVBookshelfImageGeneratorUpgradeTask task;
    task.startTask();
    EXPECT_TRUE(log.contains("No shelf image configuration is set; the shelf images are not pre-rendered"));
    auto listing = pf::FileManager::defaultManager().contentsOfDirectory(pf::StandardFolders::caches());
    // This test never creates the caches folder, so a missing listing counts as empty too.
    EXPECT_TRUE(!listing || listing->empty());
}

} // namespace
