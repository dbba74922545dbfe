/*
 * Drives a grid of ten items through deletes, inserts and reloads, and checks counts, tags, cell
 * positions and which indices the data source was asked for. The tests change source->items first
 * and tell the grid afterwards, then step the clock, because a delete runs in two stages: the cell
 * shrinks, then the others slide into place. SetUp lays the grid out once and clears
 * source->asked, so what that list holds later was caused by the test itself.
 */
#include "platform/graphics/Transform3D.h"
#include "tests/framework/Bookshelf/GridFixture.h"

namespace {

using grid_test::GridTest;
using grid_test::indicesFrom;

double shownScale(GVGridViewCell& cell)
{
    // The presentation value is what the animation shows at this moment, while transform() already
    // holds the end value. std::get throws if the layer yields another type.
    return std::get<pf::Transform3D>(cell.layer().presentationValue("transform")).m11;
}

class GridUpdates : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        source->items.resize(10);
        grid->layoutIfNeeded();
        source->asked.clear();
    }
    // The model side of a change: the data source holds it before the batch ends.
    void removeFromModel(std::vector<size_t> descending)
    {
        // Indices must come highest first, so that no erase shifts one still to come: { 5, 2 }
        // removes old items 5 and 2, while { 2, 5 } would remove old items 2 and 6.
        for (size_t index : descending)
            source->items.erase(source->items.begin() + static_cast<long>(index));
    }
    void insertIntoModel(size_t index, const std::string& name)
    {
        source->items.insert(source->items.begin() + static_cast<long>(index), name);
    }
    std::vector<std::string> tagsAndTitles() const
    {
        std::vector<std::string> result;
        // Each visible index must have a cell here, since the result is dereferenced without a
        // check.
        for (int64_t index : visibleIndices())
            result.push_back(std::to_string(index) + " " + grid->visibleCellForIndex(index)->title().utf8());
        return result;
    }
};

TEST_F(GridUpdates, DeletingTwoOfTenShrinksBothThenSlidesTheRestOnTheClock)
{
    auto second = grid->visibleCellForIndex(2);
    auto fifth = grid->visibleCellForIndex(5);
    auto sixth = grid->visibleCellForIndex(6);
    removeFromModel({ 5, 2 });
    grid->beginUpdates();
    // Both deletes use the numbering from before the batch, so 5 still means old item 5 although 2
    // goes too.
    grid->deleteCellAtIndex(2, true);
    grid->deleteCellAtIndex(5, true);
    grid->endUpdates();

    EXPECT_EQ(second->transform().a, 0.001) << "the model value changes at once";
    EXPECT_EQ(fifth->transform().a, 0.001);
    EXPECT_EQ(sixth->transform().a, 1);
    advance(0.1);
    EXPECT_NEAR(shownScale(*second), 0.5, 0.1) << "half shrunk half way";
    EXPECT_NEAR(shownScale(*fifth), 0.5, 0.1);
    // The count drops only when the shrink is over, 0.2 seconds after the batch ended.
    EXPECT_EQ(grid->numberOfItems(), 10);

    advance(0.1);
    EXPECT_EQ(grid->numberOfItems(), 8);
    EXPECT_EQ(visibleIndices(), indicesFrom(0, 8));
    // Two cells before old index 6 are gone, so it becomes index 4, and tags are the index plus
    // 10000.
    EXPECT_EQ(sixth->tag(), 10004);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(grid->reusableCells().size(), 2u);
    EXPECT_TRUE(tagsMatchModel());
    EXPECT_NE(std::get<pf::Point>(sixth->layer().presentationValue("position")), sixth->center())
        << "the cell is still sliding";

    advance(0.3);
    for (const auto& cell : grid->visibleCells())
        EXPECT_EQ(cell->frame(), grid->rectForCellAtIndex(grid->indexForCell(cell)));
    EXPECT_EQ(std::get<pf::Point>(sixth->layer().presentationValue("position")), sixth->center());
    EXPECT_FALSE(grid->reloadsSuspended());
    EXPECT_TRUE(source->asked.empty()) << "no cell enters the range";
}

TEST_F(GridUpdates, InsertsAtZeroAndOneAreAppliedAscending)
{
    auto first = grid->visibleCellForIndex(0);
    insertIntoModel(0, "new A");
    insertIntoModel(1, "new B");
    grid->beginUpdates();
    // Queued in the wrong order on purpose. Applied ascending, the old first cell moves from 0 to
    // 1 to 2; applied as queued, it would end at 1.
    grid->insertCellAtIndex(1, false);
    grid->insertCellAtIndex(0, false);
    grid->endUpdates();
    EXPECT_EQ(first->tag(), 10002);
    EXPECT_EQ(grid->numberOfItems(), 12);
    grid->layoutIfNeeded();
    EXPECT_EQ(source->asked, (std::vector<int64_t> { 0, 1 }));
    EXPECT_EQ(visibleIndices(), indicesFrom(0, 12));
    EXPECT_TRUE(tagsMatchModel());
    EXPECT_FALSE(grid->reloadsSuspended());
}

TEST_F(GridUpdates, AReloadDuringADeleteRunsOnceAfterTheSlide)
{
    removeFromModel({ 4 });
    grid->deleteCellAtIndex(4, true);
    EXPECT_TRUE(grid->reloadsSuspended());
    grid->reloadData();
    grid->reloadData();
    // Past the 0.2 second shrink but still within the slide, so nine cells remain and the reload
    // is held back.
    advance(0.25);
    EXPECT_TRUE(source->asked.empty()) << "the reload waits for the slide";
    EXPECT_EQ(grid->visibleCells().size(), 9u);
    advance(0.3);
    EXPECT_FALSE(grid->reloadsSuspended());
    EXPECT_TRUE(grid->visibleCells().empty()) << "the reload recycled every cell";
    grid->layoutIfNeeded();
    EXPECT_EQ(source->asked, indicesFrom(0, 9)) << "one reload, then one layout pass";
    EXPECT_TRUE(tagsMatchModel());
}

TEST_F(GridUpdates, AReloadOnlyBatchRecyclesJustItsVisibleCells)
{
    auto third = grid->visibleCellForIndex(3);
    grid->beginUpdates();
    grid->reloadCellAtIndex(3);
    // Index 30 lies beyond the ten items and has no cell, so only index 3 is asked for again.
    grid->reloadCellAtIndex(30);
    grid->endUpdates();
    EXPECT_FALSE(third->superview());
    grid->layoutIfNeeded();
    EXPECT_EQ(source->asked, (std::vector<int64_t> { 3 }));
}

TEST_F(GridUpdates, ABatchEndingDuringAShrinkWaitsAndMeetsItsOwnNumbering)
{
    // The first batch removes item 2. While it shrinks, the model loses what is now item 0 and gains "late" at 3:
    // numbers of the model after the first batch.
    removeFromModel({ 2 });
    grid->deleteCellAtIndex(2, true);
    advance(0.05);
    removeFromModel({ 0 });
    insertIntoModel(3, "late");
    grid->beginUpdates();
    grid->deleteCellAtIndex(0, true);
    grid->insertCellAtIndex(3, false);
    grid->endUpdates();
    EXPECT_EQ(grid->pendingBatchCount(), 1u);
    // Half a second has now passed since the first delete, enough for its shrink and slide. The
    // count of 9 is the first batch's result, and the second batch's delete and insert leave it at
    // 9.
    advance(0.45);
    EXPECT_EQ(grid->pendingBatchCount(), 0u) << "applied after the first batch's slide";
    EXPECT_EQ(grid->numberOfItems(), 9);
    EXPECT_EQ(grid->deleteAnimationCount(), 1);
    ASSERT_TRUE(grid->visibleCellForIndex(0));
    EXPECT_EQ(grid->visibleCellForIndex(0)->transform().a, 0.001) << "the second batch's delete shrinks";
    advance(0.6);
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->numberOfItems(), 9);
    EXPECT_EQ(visibleIndices(), indicesFrom(0, 9));
    EXPECT_TRUE(tagsMatchModel());
    EXPECT_FALSE(grid->reloadsSuspended());

    // The tags now are those a full reload gives.
    auto before = tagsAndTitles();
    // A reload builds every cell from the model, so an equal list shows that the two batches left
    // no cell at a wrong index.
    grid->reloadData();
    grid->layoutIfNeeded();
    EXPECT_EQ(tagsAndTitles(), before);
}

TEST_F(GridUpdates, UnbalancedCallsAndOddActionsChangeNothing)
{
    grid->endUpdates();
    grid->_updateItemAtIndex(1, 7);
    EXPECT_FALSE(grid->reloadsSuspended());
    EXPECT_EQ(grid->numberOfItems(), 10);
    // A delete the model never had still cannot take the count below zero.
    source->items.clear();
    grid->reloadData();
    grid->layoutIfNeeded();
    grid->deleteCellAtIndex(0, true);
    // Long enough for a delete animation to finish, had one been started.
    advance(1);
    EXPECT_EQ(grid->numberOfItems(), 0);
    EXPECT_EQ(grid->deleteAnimationCount(), 0);
}

TEST_F(GridUpdates, AChangeOutsideABracketIsAppliedAtOnce)
{
    insertIntoModel(10, "end");
    // Index 10 equals the old count, so this appends.
    grid->insertCellAtIndex(10, false);
    EXPECT_EQ(grid->numberOfItems(), 11);
    grid->layoutIfNeeded();
    EXPECT_EQ(source->asked, (std::vector<int64_t> { 10 }));
}

TEST(GridUpdateItem, SortsAscendingAndDescending)
{
    // The second argument decides the order; the last check compares items with different first
    // arguments and equal second ones.
    GVGridViewUpdateItem low(0, 2), high(1, 5);
    EXPECT_EQ(low.compareIndexes(high), pf::OrderedAscending);
    EXPECT_EQ(low.inverseCompareIndexes(high), pf::OrderedDescending);
    EXPECT_EQ(high.compareIndexes(GVGridViewUpdateItem(2, 5)), pf::OrderedSame);
}

} // namespace
