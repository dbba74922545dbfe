/*
 * Takes the grid through a rotation in its three steps: prepare, perform, clean up. Preparing
 * wraps each slot in a container that holds the old cell and its snapshot, performing adds the new
 * cells and fades between the two, and cleaning up removes the containers and hands the cells back
 * to the grid. The steps must run in this order, and a grid that is still settling refuses the
 * first one, which turns the other two into no-ops. Time moves only when a test advances it, so
 * fades can be read halfway.
 */
#include "framework/Bookshelf/GVCellRotationContainer.h"
#include "tests/framework/Bookshelf/GridFixture.h"

namespace {

using grid_test::GridTest;
using grid_test::indicesFrom;

// Lets a test hold the grid in its settle after a flick.
class SettlingGrid : public GVGridView {
public:
    using GVGridView::GVGridView;
    // Writes the grid's state directly, so no flick has to be played and timed.
    void setDecelerating(bool decelerating) { m_decelerating = decelerating; }
};

class GridRotation : public GridTest {
protected:
    // The base fixture has already put a plain grid in the window. It is swapped for a settling
    // one, which then needs the same data source and delegate again before its first layout pass.
    void SetUp() override
    {
        GridTest::SetUp();
        grid->removeFromSuperview();
        settling = std::make_shared<SettlingGrid>(pf::Rect(0, 0, 320, 200));
        // Both pointers refer to one grid: the inherited helpers go through the base pointer, and
        // the tests use the other to reach the setter.
        grid = settling;
        window->addSubview(grid);
        grid->setDataSource(source);
        grid->setDelegate(recorder);
        grid->layoutIfNeeded();
    }
    size_t containersInGrid() const
    {
        size_t count = 0;
        // Only direct subviews are looked at, so a container nested deeper would not be counted.
        for (const auto& view : grid->subviews())
            count += std::dynamic_pointer_cast<GVCellRotationContainer>(view) ? 1 : 0;
        return count;
    }
    std::shared_ptr<SettlingGrid> settling;
};

TEST_F(GridRotation, ContainersCrossFadeAndTheCellsComeBack)
{
    auto start = grid->visibleCells();
    grid->prepareToRotateToInterfaceOrientation(4);
    EXPECT_TRUE(grid->isRotating());
    // Four columns in portrait, the screen's 667 points give eight in landscape.
    ASSERT_EQ(grid->rotationCellContainers().size(), 6u);
    EXPECT_EQ(grid->rotationCellContainers()[0].size(), 8u);
    EXPECT_EQ(containersInGrid(), 48u);
    // Containers are addressed by row, then column.
    EXPECT_EQ(grid->rotationCellContainers()[0][1]->startCell(), grid->visibleCellForIndex(1));
    EXPECT_FALSE(grid->visibleCellForIndex(1)->superview()) << "a start cell leaves the grid";
    EXPECT_FALSE(grid->rotationCellContainers()[0][5]->startCell()) << "no fifth column in portrait";
    auto& first = grid->rotationCellContainers()[0][1];
    ASSERT_TRUE(first->startSnapshot());
    EXPECT_EQ(first->startSnapshot()->frame(), pf::Rect(0, 0, 75, 75)) << "the snapshot covers the slot";
    ASSERT_TRUE(first->startSnapshot()->layer().contents());
    EXPECT_EQ(first->startSnapshot()->layer().contents()->width(), 150) << "drawn at the screen's scale";

    // The frame change and the fade share one animation block, so they run over the same 0.4
    // seconds.
    pf::View::beginAnimations("rotation");
    pf::View::setAnimationDuration(0.4);
    grid->setFrame(pf::Rect(0, 0, 667, 200));
    grid->setOrientation(4);
    grid->performRotationWithDuration(0.4);
    pf::View::commitAnimations();
    // In portrait this slot held item 4, in landscape it holds item 8. The fade therefore runs
    // between two different items.
    auto& slot = grid->rotationCellContainers()[1][0];
    EXPECT_EQ(slot->endCell()->tag(), 10008) << "row 1 starts at item 8 in landscape";
    EXPECT_TRUE(grid->rotationCellContainers()[1][4]->cellNotVisible());
    // Half of the 0.4 seconds, so about half the opacity. The tolerance leaves room for the timing
    // curve.
    advance(0.2);
    EXPECT_NEAR(std::get<double>(slot->startSnapshot()->layer().presentationValue("opacity")), 0.5, 0.1);
    // 0.5 seconds in total, past the end of the fade, before the containers are taken away.
    advance(0.3);
    grid->cleanupAfterRotation();
    grid->layoutIfNeeded();
    EXPECT_FALSE(grid->isRotating());
    EXPECT_EQ(containersInGrid(), 0u);
    // Three rows of eight columns meet the 200 points.
    EXPECT_EQ(visibleIndices(), indicesFrom(0, 24));
    for (const auto& cell : grid->visibleCells()) {
        EXPECT_EQ(cell->superview(), grid);
        EXPECT_EQ(cell->frame(), grid->rectForCellAtIndex(grid->indexForCell(cell)));
    }
    EXPECT_TRUE(tagsMatchModel());
}

TEST_F(GridRotation, ACleanupWhileSettlingStillEndsTheRotation)
{
    grid->prepareToRotateToInterfaceOrientation(4);
    // Settling starts after the preparation, so start cells already sit outside the grid when the
    // cleanup comes. If the cleanup gave up here, they would be lost and the grid would stay in
    // its rotating state.
    settling->setDecelerating(true);
    grid->performRotationWithDuration(0.4);
    grid->cleanupAfterRotation();
    EXPECT_FALSE(grid->isRotating());
    EXPECT_EQ(containersInGrid(), 0u);
    for (const auto& cell : grid->visibleCells())
        EXPECT_EQ(cell->superview(), grid) << "start cells come back to the grid";
    settling->setDecelerating(false);
    // The frame never changed, so there are still four columns, and one row down means items 4 to
    // 15.
    grid->setContentOffset({ 0, 79 });
    grid->layoutIfNeeded();
    EXPECT_EQ(visibleIndices(), indicesFrom(4, 16)) << "layout passes run again";
}

TEST_F(GridRotation, WithoutPreparationNothingHappens)
{
    // Settling before the preparation makes the grid skip it. The later calls must cope with
    // having no containers, although the grid has stopped settling by then.
    settling->setDecelerating(true);
    grid->prepareToRotateToInterfaceOrientation(4);
    EXPECT_FALSE(grid->isRotating());
    settling->setDecelerating(false);
    grid->performRotationWithDuration(0.4);
    grid->cleanupAfterRotation();
    EXPECT_EQ(containersInGrid(), 0u);
    EXPECT_EQ(visibleIndices(), indicesFrom(0, 12));
}

TEST_F(GridRotation, ASlotWithoutAnEndCellFadesOutInHalfTheTime)
{
    // The container is used by itself and is not added to the grid, which only supplies the frame
    // of the slot.
    auto container = std::make_shared<GVCellRotationContainer>(grid->rectForCellAtIndex(0));
    container->setStartCell(GVGridViewCell::create(pf::Rect(0, 0, 75, 75)));
    // The snapshot is taken as soon as the start cell is set. Without an end cell there is no
    // second one to fade in.
    ASSERT_TRUE(container->startSnapshot());
    EXPECT_FALSE(container->endSnapshot());
    pf::View::beginAnimations("rotation");
    pf::View::setAnimationDuration(0.4);
    container->prepareToCrossfade();
    container->crossfadeWithDuration(0.4);
    pf::View::commitAnimations();
    // The fade takes 0.2 of the 0.4 seconds: half gone after 0.1, fully gone after 0.2.
    advance(0.1);
    EXPECT_NEAR(std::get<double>(container->startSnapshot()->layer().presentationValue("opacity")), 0.5, 0.15);
    advance(0.1);
    EXPECT_NEAR(std::get<double>(container->startSnapshot()->layer().presentationValue("opacity")), 0, 1e-9);
}

} // namespace
