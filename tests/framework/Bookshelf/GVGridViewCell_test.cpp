#include "framework/Bookshelf/GVGridViewCell.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using pf::Rect;
using pf::Size;

std::shared_ptr<pf::Image> solidImage(Size size)
{
    if (!pf::ImageContext::begin(size, true, 1))
        return nullptr;
    pf::ImageContext::current()->setFillColor(pf::Color::rgb(0.2, 0.4, 0.8));
    pf::ImageContext::current()->fillRect(Rect(0, 0, size.width, size.height));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

class GridCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        cell = GVGridViewCell::create(Rect(0, 0, 100, 100));
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(5);
        pf::testing::runMainUntilIdle();
        cell.reset();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    std::shared_ptr<GVGridViewCell> cell;
};

struct GravityCase {
    const char* name;
    int32_t gravity;
    Size image;
    Rect expected;
};

void PrintTo(const GravityCase& c, std::ostream* os)
{
    *os << c.name;
}

// A 100 x 100 cell; a 200 x 100 image scales to 100 x 50, a 50 x 100 one to 50 x 100.
const GravityCase gravityCases[] = {
    { "wide_bottom_centred", 0, { 200, 100 }, Rect(0, 50, 100, 50) },
    { "wide_centred", 1, { 200, 100 }, Rect(0, 25, 100, 50) },
    { "wide_top_centred", 2, { 200, 100 }, Rect(0, 0, 100, 50) },
    { "tall_top_right", 3, { 50, 100 }, Rect(50, 0, 50, 100) },
    { "tall_bottom_centred", 0, { 50, 100 }, Rect(25, 0, 50, 100) },
    { "unknown_gravity_is_bottom_centred", 9, { 200, 100 }, Rect(0, 50, 100, 50) },
};

class GridCellGravity : public GridCellTest, public ::testing::WithParamInterface<GravityCase> { };

TEST_P(GridCellGravity, PlacesTheImage)
{
    const GravityCase& c = GetParam();
    cell->setImageGravity(c.gravity);
    auto image = solidImage(c.image);
    ASSERT_TRUE(image);
    cell->imageView()->setImage(image);
    EXPECT_EQ(cell->imageRectForBounds(cell->bounds()), c.expected);
    cell->layoutIfNeeded();
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->imageView()->frame(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, GridCellGravity, ::testing::ValuesIn(gravityCases),
    [](const ::testing::TestParamInfo<GravityCase>& info) { return std::string(info.param.name); });

TEST_F(GridCellTest, ABoundsWithoutHeightHasNoAspectAndKeepsItsSize)
{
    cell->imageView()->setImage(solidImage({ 200, 100 }));
    Size size = cell->scaledImageSizeForBounds(Rect(0, 0, 100, 0));
    EXPECT_EQ(size, Size(100, 0));
}

TEST_F(GridCellTest, TheOpenStateGrowsTheImageBy13AndMovesItDown4)
{
    cell->imageView()->setImage(solidImage({ 200, 100 }));
    cell->setEnlargedSelectedState(true);
    EXPECT_EQ(cell->imageView()->frame(), Rect(-13, 50 - 13 + 4, 126, 76));
    cell->setEnlargedSelectedState(false);
    EXPECT_EQ(cell->imageView()->frame(), Rect(0, 50, 100, 50));
}

TEST_F(GridCellTest, BadgesShowForAnyTextAndHideForNone)
{
    cell->setBadgeText(pf::String(""));
    ASSERT_TRUE(cell->existingBadgeLabel());
    EXPECT_FALSE(cell->existingBadgeLabel()->isHidden()) << "an empty text shows an empty badge";
    cell->setBadgeText(pf::String("3"));
    ASSERT_TRUE(cell->existingBadgeView());
    EXPECT_FALSE(cell->existingBadgeView()->isHidden());
    EXPECT_EQ(cell->existingBadgeLabel()->text(), pf::String("3"));
    cell->setBadgeText(pf::String());
    EXPECT_TRUE(cell->existingBadgeView()->isHidden());
    EXPECT_TRUE(cell->existingBadgeLabel()->isHidden());
    cell->setBadgeLabelNumber(0);
    EXPECT_TRUE(cell->existingBadgeView()->isHidden()) << "a count of 0 hides the badge";

    // Over the image's top right corner: right edge - 31 + 10, top - 16 + 4.
    cell->imageView()->setImage(solidImage({ 200, 100 }));
    cell->setBadgeText(pf::String("7"));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->existingBadgeView()->frame(), Rect(79, 38, 31, 31));
}

TEST_F(GridCellTest, EditingWhileGrabbedKeepsTheCloseBoxAsItWas)
{
    cell->setCanDelete(true);
    cell->setGrabbed(true);
    cell->setEditing(true);
    EXPECT_FALSE(cell->isEditing()) << "a grabbed cell does not enter editing";
    EXPECT_FALSE(cell->existingCloseBox());

    cell->setGrabbed(false);
    cell->setEditing(true);
    ASSERT_TRUE(cell->existingCloseBox());
    cell->setGrabbed(true);
    cell->setEditing(false);
    EXPECT_FALSE(cell->isEditing());
    pf::testing::runMainUntilIdle();
    pf::Clock::advance(0.3);
    EXPECT_EQ(cell->existingCloseBox()->alpha(), 1) << "leaving editing while grabbed keeps the close box";
}

TEST_F(GridCellTest, TheGrabbedStateScalesAndKeepsTheTranslation)
{
    cell->setTransform(pf::AffineTransform::makeTranslation(5, 7));
    cell->setGrabbed(true);
    EXPECT_EQ(cell->transform().a, 1.25);
    EXPECT_EQ(cell->transform().d, 1.25);
    EXPECT_EQ(cell->transform().tx, 5);
    EXPECT_EQ(cell->transform().ty, 7);
    cell->setGrabbed(false);
    EXPECT_EQ(cell->transform().a, 1);
}

TEST_F(GridCellTest, HighlightingWithoutTheSelectionViewMakesNoHighlightView)
{
    cell->setHighlighted(true);
    EXPECT_FALSE(cell->existingHighlightView());
    cell->setShowSelectionView(true);
    cell->setHighlighted(true);
    ASSERT_TRUE(cell->existingHighlightView());
    cell->setHighlighted(false);
    EXPECT_FALSE(cell->existingHighlightView());
}

TEST_F(GridCellTest, ReuseResetsEveryStateButTheKeptOnes)
{
    cell->setTitle(pf::String("Title"));
    cell->textLabel();
    cell->setImageGravity(2);
    cell->setJiggleWhenEditing(true);
    cell->setCanDelete(true);
    cell->setShowSelectionView(true);
    cell->imageView()->setImage(solidImage({ 10, 10 }));
    cell->setHighlighted(true);
    cell->setEditing(true);
    cell->setSelected(true);
    cell->layoutIfNeeded();
    cell->setBadgeText(pf::String("2"));
    cell->setEnlargedSelectedState(true);
    cell->setHidden(true);

    cell->prepareForReuse();
    EXPECT_FALSE(cell->showSelectionView());
    EXPECT_FALSE(cell->imageView()->image());
    EXPECT_TRUE(cell->textLabel()->text().isEmpty());
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(cell->isEditing());
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->isOpenSelected());
    EXPECT_FALSE(cell->isHidden());
    EXPECT_TRUE(cell->existingBadgeView()->isHidden());
    EXPECT_FALSE(cell->existingHighlightView());
    EXPECT_FALSE(cell->existingCloseBox());
    EXPECT_FALSE(cell->existingSelectedBadgeView());
    EXPECT_FALSE(cell->existingWhitewashView());
    EXPECT_EQ(cell->title(), pf::String("Title"));
    EXPECT_EQ(cell->imageGravity(), 2);
    EXPECT_TRUE(cell->jiggleWhenEditing());
    EXPECT_TRUE(cell->canDelete());
}

TEST_F(GridCellTest, WorkingCentresASpinnerOnTheImage)
{
    cell->imageView()->setImage(solidImage({ 200, 100 }));
    cell->setWorking(true);
    cell->layoutIfNeeded();
    auto spinner = cell->existingWorkingView();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->frame(), Rect(40, 65, 20, 20));
    cell->setWorking(false);
    EXPECT_FALSE(cell->existingWorkingView());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(spinner->superview());
}

TEST_F(GridCellTest, SelectionAddsTheWashAndTheCheckMark)
{
    cell->imageView()->setImage(solidImage({ 200, 100 }));
    cell->setSelected(true);
    cell->layoutIfNeeded();
    ASSERT_TRUE(cell->existingWhitewashView());
    EXPECT_EQ(cell->existingWhitewashView()->frame(), Rect(0, 50, 100, 50));
    ASSERT_TRUE(cell->existingSelectedBadgeView());
    EXPECT_EQ(cell->existingSelectedBadgeView()->frame(), Rect(100 - 29 - 6, 100 - 29 - 6, 29, 29));
    cell->setSelected(false);
    EXPECT_FALSE(cell->existingWhitewashView());
    EXPECT_FALSE(cell->existingSelectedBadgeView());
}

} // namespace
