/*
 * Runs the grid cell classes through layout, badges, editing, selection, jiggling and reuse, with
 * typed suites so that the grid's own cell and the collection view's cell must behave alike. Time
 * is virtual: animations move when a test advances the clock, and what they show is read from a
 * layer's presentation values, while frames and flags are read from the view directly. Decorations
 * such as the close box, the highlight or the spinner come and go with the state, and the
 * existing... accessors let a test see whether one is present. Tests for one cell class alone
 * follow after the shared ones.
 */
#include "framework/Bookshelf/GVGridCollectionViewCell.h"
#include "framework/Bookshelf/GVGridCollectionViewDetailCell.h"
#include "framework/Bookshelf/GVGridViewCell.h"
#include "framework/Bookshelf/GVGridViewCellDetail.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/graphics/Transform3D.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using pf::Rect;
using pf::Size;

// Draws at scale 1, so the size given is also the size in pixels. The image has to be taken before
// the context is ended; if the context cannot begin there is nothing to end, and the answer is
// null.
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

// Every case runs on both cell classes: the grid's own and the collection view's.
template <typename Cell> class GridCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        // The clock turns virtual and old animations are cleared before the cell is made, so that
        // nothing in it starts on real time.
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        cell = Cell::create(Rect(0, 0, 100, 100));
    }
    void TearDown() override
    {
        // Pending work is run, then 5 seconds pass so that running animations finish and their
        // completions are handled while the cell still exists. The real clock returns last.
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(5);
        pf::testing::runMainUntilIdle();
        cell.reset();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    // The first run lets queued work start its animations at the current time, the second handles
    // what the step made due. Advancing by 0 is therefore a way to start animations without moving
    // them.
    void advance(double seconds)
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(seconds);
        pf::testing::runMainUntilIdle();
    }
    // In the typed tests the fixture is a dependent base class, so this member has to be reached
    // through this->.
    std::shared_ptr<Cell> cell;
};

using CellClasses = ::testing::Types<GVGridViewCell, GVGridCollectionViewCell>;
TYPED_TEST_SUITE(GridCellTest, CellClasses);

// The scaled image fills one axis and leaves 50 free on the other; gravity decides how that is
// split. A 100 x 50 image gets y = 50 at the bottom, 25 in the centre and 0 at the top. An unknown
// value such as 9 acts like 0.
struct GravityCase {
    const char* name;
    int32_t gravity;
    Size image;
    Rect expected;
};

// A 100 x 100 cell; a 200 x 100 image scales to 100 x 50, a 50 x 100 one to 50 x 100.
const GravityCase gravityCases[] = {
    { "wide_bottom_centred", 0, { 200, 100 }, Rect(0, 50, 100, 50) },
    { "wide_centred", 1, { 200, 100 }, Rect(0, 25, 100, 50) },
    { "wide_top_centred", 2, { 200, 100 }, Rect(0, 0, 100, 50) },
    { "tall_top_right", 3, { 50, 100 }, Rect(50, 0, 50, 100) },
    { "tall_bottom_centred", 0, { 50, 100 }, Rect(25, 0, 50, 100) },
    { "unknown_gravity_is_bottom_centred", 9, { 200, 100 }, Rect(0, 50, 100, 50) },
};

TYPED_TEST(GridCellTest, GravityPlacesTheImage)
{
    // One cell goes through all the rows, so each new image has to replace the layout of the one
    // before without an explicit request.
    for (const GravityCase& c : gravityCases) {
        SCOPED_TRACE(c.name);
        this->cell->setImageGravity(c.gravity);
        auto image = solidImage(c.image);
        ASSERT_TRUE(image);
        this->cell->imageView()->setImage(image);
        EXPECT_EQ(this->cell->imageRectForBounds(this->cell->bounds()), c.expected);
        this->cell->layoutIfNeeded();
        EXPECT_EQ(this->cell->imageView()->frame(), c.expected) << "a new image lays the cell out again";
    }
}

TYPED_TEST(GridCellTest, ABoundsWithoutHeightHasNoAspectAndKeepsItsSize)
{
    // A height of 0 would make the aspect ratio a division by zero, so the size of the bounds
    // comes back unscaled.
    this->cell->imageView()->setImage(solidImage({ 200, 100 }));
    Size size = this->cell->scaledImageSizeForBounds(Rect(0, 0, 100, 0));
    EXPECT_EQ(size, Size(100, 0));
}

TYPED_TEST(GridCellTest, TheOpenStateGrowsTheImageBy13AndMovesItDown4)
{
    this->cell->imageView()->setImage(solidImage({ 200, 100 }));
    this->cell->setEnlargedSelectedState(true);
    // The image at (0, 50, 100, 50) grows by 13 on each side to 126 x 76 at y = 37, then moves
    // down 4 to y = 41. The frame holds this at once, with no clock step.
    EXPECT_EQ(this->cell->imageView()->frame(), Rect(-13, 50 - 13 + 4, 126, 76));
    this->cell->setEnlargedSelectedState(false);
    EXPECT_EQ(this->cell->imageView()->frame(), Rect(0, 50, 100, 50));
}

TYPED_TEST(GridCellTest, BadgesShowForAnyTextAndHideForNone)
{
    // An empty string and a null string differ here: the empty one is a text and shows the badge,
    // while the null one further down hides it.
    this->cell->setBadgeText(pf::String(""));
    ASSERT_TRUE(this->cell->existingBadgeLabel());
    EXPECT_FALSE(this->cell->existingBadgeLabel()->isHidden()) << "an empty text shows an empty badge";
    this->cell->setBadgeText(pf::String("3"));
    ASSERT_TRUE(this->cell->existingBadgeView());
    EXPECT_FALSE(this->cell->existingBadgeView()->isHidden());
    EXPECT_EQ(this->cell->existingBadgeLabel()->text(), pf::String("3"));
    this->cell->setBadgeText(pf::String());
    EXPECT_TRUE(this->cell->existingBadgeView()->isHidden());
    EXPECT_TRUE(this->cell->existingBadgeLabel()->isHidden());
    this->cell->setBadgeLabelNumber(0);
    EXPECT_TRUE(this->cell->existingBadgeView()->isHidden()) << "a count of 0 hides the badge";

    // Over the image's top right corner: right edge - 31 + 10, top - 16 + 4.
    this->cell->imageView()->setImage(solidImage({ 200, 100 }));
    this->cell->setBadgeText(pf::String("7"));
    // The badge is placed relative to the image, so a layout is forced after both have been set.
    // The image's right edge is 100 and its top 50, hence x = 79 and y = 38.
    this->cell->setNeedsLayout();
    this->cell->layoutIfNeeded();
    EXPECT_EQ(this->cell->existingBadgeView()->frame(), Rect(79, 38, 31, 31));
}

TYPED_TEST(GridCellTest, EditingWhileGrabbedKeepsTheCloseBoxAsItWas)
{
    // Deleting is allowed, so the missing close box below is due to the grab and not to this flag.
    this->cell->setCanDelete(true);
    this->cell->setGrabbed(true);
    this->cell->setEditing(true);
    EXPECT_FALSE(this->cell->isEditing()) << "a grabbed cell does not enter editing";
    EXPECT_FALSE(this->cell->existingCloseBox());

    this->cell->setGrabbed(false);
    this->cell->setEditing(true);
    ASSERT_TRUE(this->cell->existingCloseBox());
    this->cell->setGrabbed(true);
    this->cell->setEditing(false);
    EXPECT_FALSE(this->cell->isEditing());
    // Leaves time for a fade to run its course, so that an alpha of 1 means the box was not being
    // hidden.
    this->advance(0.3);
    EXPECT_EQ(this->cell->existingCloseBox()->alpha(), 1) << "leaving editing while grabbed keeps the close box";
}

TYPED_TEST(GridCellTest, TheGrabbedStateScalesAndKeepsTheTranslation)
{
    // A dragged cell is moved by its translation, so grabbing may change the scale terms of the
    // transform but has to leave tx and ty.
    this->cell->setTransform(pf::AffineTransform::makeTranslation(5, 7));
    this->cell->setGrabbed(true);
    EXPECT_EQ(this->cell->transform().a, 1.25);
    EXPECT_EQ(this->cell->transform().d, 1.25);
    EXPECT_EQ(this->cell->transform().tx, 5);
    EXPECT_EQ(this->cell->transform().ty, 7);
    this->cell->setGrabbed(false);
    EXPECT_EQ(this->cell->transform().a, 1);
}

TYPED_TEST(GridCellTest, HighlightingWithoutTheSelectionViewMakesNoHighlightView)
{
    this->cell->setHighlighted(true);
    EXPECT_FALSE(this->cell->existingHighlightView());
    this->cell->setShowSelectionView(true);
    // The cell is already highlighted at this point; setting the same value again must still make
    // the view now that it is allowed.
    this->cell->setHighlighted(true);
    ASSERT_TRUE(this->cell->existingHighlightView());
    this->cell->setHighlighted(false);
    EXPECT_FALSE(this->cell->existingHighlightView());
}

TYPED_TEST(GridCellTest, ReuseResetsEveryStateButTheKeptOnes)
{
    this->cell->setTitle(pf::String("Title"));
    // The result is dropped; the call makes sure the label exists before reuse, so that its
    // cleared text can be checked.
    this->cell->textLabel();
    this->cell->setImageGravity(2);
    this->cell->setJiggleWhenEditing(true);
    this->cell->setCanDelete(true);
    this->cell->setShowSelectionView(true);
    this->cell->imageView()->setImage(solidImage({ 10, 10 }));
    this->cell->setHighlighted(true);
    this->cell->setEditing(true);
    this->cell->setSelected(true);
    this->cell->layoutIfNeeded();
    this->cell->setBadgeText(pf::String("2"));
    this->cell->setEnlargedSelectedState(true);
    this->cell->setHidden(true);

    // The badge view survives and is merely hidden, while highlight, close box, check mark and
    // wash are taken away. Title, gravity, jiggle flag and delete flag stay, although the label's
    // text is cleared.
    this->cell->prepareForReuse();
    EXPECT_FALSE(this->cell->showSelectionView());
    EXPECT_FALSE(this->cell->imageView()->image());
    EXPECT_TRUE(this->cell->textLabel()->text().isEmpty());
    EXPECT_FALSE(this->cell->isHighlighted());
    EXPECT_FALSE(this->cell->isEditing());
    EXPECT_FALSE(this->cell->isSelected());
    EXPECT_FALSE(this->cell->isOpenSelected());
    EXPECT_FALSE(this->cell->isHidden());
    EXPECT_TRUE(this->cell->existingBadgeView()->isHidden());
    EXPECT_FALSE(this->cell->existingHighlightView());
    EXPECT_FALSE(this->cell->existingCloseBox());
    EXPECT_FALSE(this->cell->existingSelectedBadgeView());
    EXPECT_FALSE(this->cell->existingWhitewashView());
    EXPECT_EQ(this->cell->title(), pf::String("Title"));
    EXPECT_EQ(this->cell->imageGravity(), 2);
    EXPECT_TRUE(this->cell->jiggleWhenEditing());
    EXPECT_TRUE(this->cell->canDelete());
}

TYPED_TEST(GridCellTest, WorkingCentresASpinnerOnTheImage)
{
    this->cell->imageView()->setImage(solidImage({ 200, 100 }));
    this->cell->setWorking(true);
    this->cell->layoutIfNeeded();
    // Kept in a local, so that the spinner can still be asked whether it stopped and left its
    // superview after the cell has dropped it.
    auto spinner = this->cell->existingWorkingView();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());
    // The image covers (0, 50, 100, 50) with its centre at (50, 75), so a 20 x 20 spinner starts
    // at (40, 65).
    EXPECT_EQ(spinner->frame(), Rect(40, 65, 20, 20));
    this->cell->setWorking(false);
    EXPECT_FALSE(this->cell->existingWorkingView());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(spinner->superview());
}

TYPED_TEST(GridCellTest, SelectionAddsTheWashAndTheCheckMark)
{
    this->cell->imageView()->setImage(solidImage({ 200, 100 }));
    this->cell->setSelected(true);
    this->cell->layoutIfNeeded();
    ASSERT_TRUE(this->cell->existingWhitewashView());
    // The wash covers the image and not the whole cell. The check mark sits 6 in from the bottom
    // right corner of the 100 x 100 cell, at (65, 65).
    EXPECT_EQ(this->cell->existingWhitewashView()->frame(), Rect(0, 50, 100, 50));
    ASSERT_TRUE(this->cell->existingSelectedBadgeView());
    EXPECT_EQ(this->cell->existingSelectedBadgeView()->frame(), Rect(100 - 29 - 6, 100 - 29 - 6, 29, 29));
    this->cell->setSelected(false);
    EXPECT_FALSE(this->cell->existingWhitewashView());
    EXPECT_FALSE(this->cell->existingSelectedBadgeView());
}

// The tilt the presentation shows: the z rotation of the presented transform.
template <typename Cell> double shownTilt(Cell& cell)
{
    // An animation changes the presentation and not the view's own transform, so the tilt has to
    // be read here. The result is in radians, and std::get throws if the value is not a transform.
    auto transform = std::get<pf::Transform3D>(cell.layer().presentationValue("transform"));
    return std::atan2(transform.m12, transform.m11);
}

TYPED_TEST(GridCellTest, TheJiggleSwingsAtOnceAndStopsBackAtRest)
{
    auto& cell = *this->cell;
    cell.setFrame(Rect(20, 30, 100, 100));
    // The frame (20, 30, 100, 100) puts the centre at (70, 80), where the cell has to be again
    // after the jiggle.
    pf::Point rest = cell.center();
    cell.setJiggleWhenEditing(true);
    cell.setEditing(true);
    EXPECT_TRUE(cell.isJiggling());
    this->advance(0);
    // Both start outside the reachable tilt, so the first sample replaces them. 25 steps of 0.01 s
    // then cover one full cycle.
    double least = 1, most = -1;
    for (int step = 1; step <= 25; ++step) {
        this->advance(0.01);
        least = std::min(least, shownTilt(cell));
        most = std::max(most, shownTilt(cell));
    }
    // One 0.25 s cycle swings from -1.2 to +1.2 degrees, whatever its phase.
    EXPECT_LT(least, -0.015);
    // 1.2 degrees are about 0.02094 radians, hence the upper limit of 0.0210. The lower mark of
    // 0.015 leaves room for samples that miss the exact peak.
    EXPECT_GT(most, 0.015);
    EXPECT_LE(most, 0.0210);

    cell.setEditing(false);
    EXPECT_FALSE(cell.isJiggling());
    this->advance(0.01);
    EXPECT_EQ(std::get<pf::Point>(cell.layer().presentationValue("position")), rest);
    EXPECT_NEAR(shownTilt(cell), 0, 1e-12);
}

TYPED_TEST(GridCellTest, JiggleNeedsEditingAndTheFlag)
{
    // Editing comes first here and the flag second, the reverse of the swing test, so either order
    // starts the jiggle. Clearing the flag stops it although editing goes on.
    this->cell->setEditing(true);
    EXPECT_FALSE(this->cell->isJiggling());
    this->cell->setJiggleWhenEditing(true);
    EXPECT_TRUE(this->cell->isJiggling());
    this->cell->setJiggleWhenEditing(false);
    EXPECT_FALSE(this->cell->isJiggling());
}

// Reads the opacity as shown at the current virtual time, which during a fade differs from the
// view's alpha.
double shownAlpha(pf::View& view)
{
    return std::get<double>(view.layer().presentationValue("opacity"));
}

using CollectionCellTest = GridCellTest<GVGridCollectionViewCell>;

TEST_F(CollectionCellTest, AnimatedEditingFadesTheCloseBoxInOverATenthOfASecondTwice)
{
    cell->setCanDelete(true);
    cell->setEditingAnimated(true, true);
    ASSERT_TRUE(cell->existingCloseBox());
    // Starts the fade without moving it. After 0.1 s the box is about half visible, with a wide
    // tolerance for the timing curve, and after 0.2 s fully.
    advance(0);
    advance(0.1);
    EXPECT_NEAR(shownAlpha(*cell->existingCloseBox()), 0.5, 0.15);
    advance(0.1);
    EXPECT_NEAR(shownAlpha(*cell->existingCloseBox()), 1, 1e-9);
}

TEST_F(CollectionCellTest, UnanimatedEditingShowsTheCloseBoxAtOnce)
{
    cell->setCanDelete(true);
    cell->setEditing(true);
    ASSERT_TRUE(cell->existingCloseBox());
    // No clock step comes before this, so an animation still under way would show as a lower
    // value.
    EXPECT_EQ(shownAlpha(*cell->existingCloseBox()), 1);
}

// Records the pressed cells as plain pointers, which serve for comparison and do not keep a cell
// alive.
class CloseBoxListener : public GVGridCollectionViewCellDelegate {
public:
    bool gridCollectionViewCellDeleteConfirmationPressed(GVGridCollectionViewCell& cell) override
    {
        pressed.push_back(&cell);
        return true;
    }
    std::vector<GVGridCollectionViewCell*> pressed;
};

TEST_F(CollectionCellTest, TheCloseBoxTellsOnlyADelegateThatListens)
{
    cell->setCanDelete(true);
    cell->setEditing(true);
    auto box = cell->existingCloseBox();
    // The same box is pressed with no delegate, with one that keeps the base class's answer and
    // with a listener. Just the third press may be recorded.
    box->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
    auto silent = std::make_shared<GVGridCollectionViewCellDelegate>();
    cell->setGridCellDelegate(silent);
    box->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
    auto listener = std::make_shared<CloseBoxListener>();
    cell->setGridCellDelegate(listener);
    box->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
    EXPECT_EQ(listener->pressed, (std::vector<GVGridCollectionViewCell*> { cell.get() }));
}

TEST_F(CollectionCellTest, DeselectingTestsThePlatformCellsHighlight)
{
    cell->setShowSelectionView(true);
    cell->setSelected(true);
    cell->setHighlighted(true);
    // The qualified call bypasses the cell's own override and reads the flag of the platform
    // class, which has to follow as well.
    EXPECT_TRUE(cell->pf::CollectionViewCell::isHighlighted());
    cell->setSelected(false);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(cell->existingHighlightView());
    EXPECT_EQ(cell->contentView(), cell->pf::CollectionViewCell::contentView()) << "the decorations use the base's";
}

// Adds nothing to the shared fixture; a separate name is needed to give the detail cells a type
// list and tests of their own.
template <typename Cell> class DetailCellTest : public GridCellTest<Cell> {
};
using DetailClasses = ::testing::Types<GVGridViewCellDetail, GVGridCollectionViewDetailCell>;
TYPED_TEST_SUITE(DetailCellTest, DetailClasses);

TYPED_TEST(DetailCellTest, TheTextLinesSitBelowTheCellAndReuseClearsTheDetail)
{
    auto& cell = *this->cell;
    cell.setTitle(pf::String("Title"));
    cell.textLabel();
    cell.setDetailText(pf::String("Detail"));
    cell.setIsCurrentlyPlaying(true);
    cell.layoutIfNeeded();
    // The first line starts 5 below the 100 high cell. The second moves up by 2 into it, so with a
    // line height of 16 it would start at 105 + 16 - 2 = 119. The playing icon takes the same
    // frame as the detail text.
    double line = std::ceil(cell.textLabel()->font().lineHeight());
    EXPECT_EQ(cell.textLabel()->frame(), Rect(0, 105, 100, line));
    EXPECT_EQ(cell.existingDetailText()->frame(), Rect(0, 105 + line - 2, 100, line));
    EXPECT_EQ(cell.currentlyPlayingIcon()->frame(), cell.existingDetailText()->frame());
    EXPECT_TRUE(cell.isCurrentlyPlaying());
    cell.setIsCurrentlyPlaying(false);
    EXPECT_FALSE(cell.isCurrentlyPlaying());

    cell.setEnlargedSelectedState(true);
    // Enough time for the fade of the detail text to end before its alpha is read.
    this->advance(0.3);
    EXPECT_EQ(cell.existingDetailText()->alpha(), 0) << "the detail fades while open";
    EXPECT_EQ(cell.imageView()->layer().shadowOpacity(), 0.1);

    cell.prepareForReuse();
    EXPECT_TRUE(cell.existingDetailText()->text().isEmpty());
}

TEST(CollectionDetailCell, ReuseForgetsTheDelegate)
{
    auto cell = GVGridCollectionViewDetailCell::create(Rect(0, 0, 100, 100));
    auto listener = std::make_shared<CloseBoxListener>();
    cell->setGridCellDelegate(listener);
    cell->prepareForReuse();
    // The listener is still held by this test, so an empty delegate means that reuse cleared it
    // and not that it expired.
    EXPECT_FALSE(cell->gridCellDelegate());
}

} // namespace
