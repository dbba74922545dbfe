/*
 * Checks how the tiled shelf column wraps its tiles and how the bookshelf background view lines up
 * the top shelf with that column. A scroll offset set on the background reaches the column at the
 * next layout, which also moves the top image or top gradient, so the tests set an offset, force a
 * layout and then read frames. The shelf configuration decides the look: image tiles with an image
 * generator, or gradient tiles without one. Tests that may queue image files drain the shared
 * write queue before the fixture is torn down.
 */
#include "ShelfFixture.h"
#include "framework/Bookshelf/GVBookshelfBackgroundView.h"
#include "platform/device/Device.h"
#include "platform/fs/StandardFolders.h"
#include "tests/support/TemporaryContainer.h"

namespace {

using namespace shelf_test;

// The length of expectedY doubles as the expected tile count, and its entries are the y origins in
// tile index order.
struct WrapCase {
    const char* name;
    int tiles;
    double height;
    double offsetY;
    std::vector<double> expectedY;
};

std::ostream& operator<<(std::ostream& out, const WrapCase& c)
{
    return out << c.name;
}

class TileWrap : public ::testing::TestWithParam<WrapCase> { };

// With 6 tiles of 139 a full turn is 834. At offset 200 tile 0 would sit at -200, wholly above the
// top, so it comes back at -200 + 834 = 634, while tile 1 at -61 still shows its lower part and
// stays.
TEST_P(TileWrap, TilesMoveWithTheOffsetAndReenterAtTheBottom)
{
    const WrapCase& c = GetParam();
    auto column = std::make_shared<GVLibraryTiledBackgroundView>(pf::Rect(0, 0, 320, 480));
    column->setHeight(c.height);
    column->setTileCount(c.tiles, nullptr);
    column->setOffset({ 0, c.offsetY });
    ASSERT_EQ(column->tiles().size(), c.expectedY.size());
    for (size_t i = 0; i < c.expectedY.size(); ++i) {
        EXPECT_DOUBLE_EQ(column->tiles()[i]->frame().origin.y, c.expectedY[i]) << "tile " << i;
        EXPECT_EQ(column->tiles()[i]->frame().size.width, 320);
        EXPECT_FALSE(column->tiles()[i]->isUserInteractionEnabled());
    }
}

// A tile exactly one height above the top wraps too: with 3 tiles of 100 at offset 300, tile 2
// lands on -100 and returns to 200. A negative offset pushes the tiles down without wrapping, so
// tile 5 of the second row stays at 695 + 50 = 745, below the 480 high frame.
INSTANTIATE_TEST_SUITE_P(Table, TileWrap,
    ::testing::Values(WrapCase { "six_of_139_at_200", 6, 139, 200, { 634, -61, 78, 217, 356, 495 } },
        WrapCase { "six_of_139_at_minus_50", 6, 139, -50, { 50, 189, 328, 467, 606, 745 } },
        WrapCase { "a_full_turn_is_none", 3, 100, 300, { 0, 100, 200 } },
        WrapCase { "height_zero_stays_static", 3, 0, 200, { 0, 0, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileWrapping, TheFirstWayOfBuildingTilesKeepsThem)
{
    auto column = std::make_shared<GVLibraryTiledBackgroundView>(pf::Rect(0, 0, 100, 300));
    column->setHeight(50);
    int made = 0;
    // The frame handed to the builder is derived from the height set before, so setHeight has to
    // come first: index 1 gets y = 50.
    column->setTileCount(2, [&](int64_t index, const pf::Rect& frame) {
        ++made;
        EXPECT_EQ(frame, pf::Rect(0, 50 * static_cast<double>(index), 100, 50));
        return pf::View::create(frame);
    });
    column->setImages({ pf::Image::create(pf::BitmapImage::create(4, 4, pf::BitmapImage::Format::ARGB32)) });
    // The tiles from the builder stand, so neither the new count of 5 nor the image stored above
    // makes further tiles.
    column->setTileCount(5, nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(column->tiles().size(), 2u);
    EXPECT_EQ(column->images().size(), 1u) << "the images are stored all the same";
}

class BackgroundView : public ShelfTest {
protected:
    void SetUp() override
    {
        ShelfTest::SetUp();
        ASSERT_TRUE(pf::FileManager::defaultManager().createDirectory(pf::StandardFolders::caches(), true));
    }
    void TearDown() override
    {
        // Queued image writes must end while the container still exists; it is a member, so it is
        // destroyed after this method.
        GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30);
        ShelfTest::TearDown();
    }
    // Image tiles come only from a configuration that asks for no gradient tiles.
    static std::shared_ptr<GVBookshelfImageConfiguration> imageTiles()
    {
        auto configuration = classicConfiguration();
        configuration->setNumberOfShelves(0);
        return configuration;
    }

    testsupport::TemporaryContainer container;
};

TEST_F(BackgroundView, AnEqualOffsetDoesNoLayout)
{
    auto view
        = GVBookshelfBackgroundView::create(pf::Rect(0, 0, 120, 400), 40, { 120, 400 }, { 400, 120 }, imageTiles());
    auto& background = *view;
    background.layoutIfNeeded();
    EXPECT_FALSE(background.needsLayout());
    background.setOffset({ 0, 0 });
    EXPECT_FALSE(background.needsLayout());
    background.setOffset({ 0, 200 });
    EXPECT_TRUE(background.needsLayout());
    background.layoutIfNeeded();
    EXPECT_EQ(background.shelves()->offset(), pf::Point(0, 200));
    // These are the bounds the view already has, yet the layout is asked for again, unlike with an
    // equal offset.
    background.setBounds(pf::Rect(0, 0, 120, 400));
    EXPECT_TRUE(background.needsLayout()) << "a bounds change lays out again";
}

TEST_F(BackgroundView, ClassicLookPutsTheTopImageOneShelfBelowTheTopShiftedByTheScroll)
{
    auto view
        = GVBookshelfBackgroundView::create(pf::Rect(0, 0, 120, 400), 40, { 120, 400 }, { 400, 120 }, imageTiles());
    auto& background = *view;
    background.setOffset({ 0, 30 });
    background.layoutIfNeeded();
    auto top = background.topShelfImageView();
    ASSERT_TRUE(top->image());
    // The height is 18 + 341 plus one shelf of 40, so 399. The image's y is 40 - 399 - 30 = -389,
    // which leaves its bottom edge at 10, one shelf height below the top less the scroll of 30.
    double imageHeight = 18 + 341 + 40;
    EXPECT_EQ(top->frame(), pf::Rect(0, 40 - imageHeight - 30, 120, imageHeight));
    EXPECT_EQ(background.shelves()->tiles().size(), 6u) << "one image tile per shelf slice";
}

TEST_F(BackgroundView, WithoutAnAlternateSizeTheAlternateLookShowsTheLandscapeImages)
{
    // The orientation belongs to the shared device object, so it is put back at the end for the
    // tests that follow.
    pf::Device::current().setStatusBarOrientation(pf::InterfaceOrientation::LandscapeLeft);
    auto view
        = GVBookshelfBackgroundView::create(pf::Rect(0, 0, 400, 120), 40, { 120, 400 }, { 400, 120 }, imageTiles());
    auto& background = *view;
    background.setUseAlternateSize(true);
    background.layoutIfNeeded();
    auto landscape = background.imageGenerator()->landscapeTopShelfImage();
    EXPECT_EQ(background.topShelfImageView()->image(), landscape);
    pf::Device::current().setStatusBarOrientation(pf::InterfaceOrientation::Portrait);
}

TEST_F(BackgroundView, DefaultsOfAPhoneWithoutConfiguration)
{
    auto view = GVBookshelfBackgroundView::create(pf::Rect(0, 0, 320, 480));
    auto& background = *view;
    EXPECT_EQ(background.shelfHeight(), 139);
    ASSERT_TRUE(background.imageGenerator());
    EXPECT_EQ(background.imageGenerator()->portraitTopShelfImage(), nullptr) << "nothing to render from";
    EXPECT_TRUE(background.isOpaque());
    EXPECT_TRUE(background.shelves()->tiles().empty());
}

TEST_F(BackgroundView, ModernLookTilesGradientsAndFramesTheTopGradient)
{
    auto configuration = modernConfiguration();
    configuration->setNumberOfShelves(3);
    configuration->setShelfHeight(50);
    configuration->setTopShelfHeight(200);
    auto view = GVBookshelfBackgroundView::create(pf::Rect(0, 0, 100, 300), 50, {}, {}, configuration);
    auto& background = *view;
    EXPECT_EQ(background.imageGenerator(), nullptr);
    // The gradient tiles exist straight after creation, before any layout is forced.
    ASSERT_EQ(background.shelves()->tiles().size(), 3u);
    auto* tile = dynamic_cast<GVLibraryTileView*>(background.shelves()->tiles()[0].get());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->gradientLayer().locations(), (std::vector<double> { 0, 0.8, 1 }));
    ASSERT_TRUE(background.topGradientView());
    EXPECT_EQ(background.topGradientView()->gradientLayer().locations(), (std::vector<double> { 0, 0.2, 1 }));
    background.setOffset({ 0, 10 });
    background.layoutIfNeeded();
    // The gradient is 200 high and a shelf 50, so 150 of it lies above the first shelf. At offset
    // 10 it spans -160 to 40, and its bottom edge meets the top of tile 1 at 50 - 10 = 40.
    EXPECT_EQ(background.topGradientView()->frame(), pf::Rect(0, -10 - 150, 100, 200));
    EXPECT_EQ(background.shelves()->tiles()[1]->frame().origin.y, 40);
}

} // namespace
