/*
 * Checks which cells the grid asks its data source for, where it puts them and how large its
 * content gets. The table tests work out the visible range from item count, offset, insets and
 * cell height alone. The fixture tests then drive layout passes and scroll steps, and read the
 * source's record of requested indices beside the grid's visible and reusable cells. Because that
 * record only grows, a test clears it before the step it wants to observe.
 */
#include "tests/framework/Bookshelf/GridFixture.h"

#include <ostream>

namespace {

using grid_test::GridTest;
using grid_test::indicesFrom;
using pf::EdgeInsets;
using pf::Range;
using pf::Rect;

struct RangeCase {
    const char* name;
    int count;
    double offset;
    EdgeInsets visibleRegionInsets;
    // A height of -4 cancels the 4-point gap, so the distance between rows is 0 and no row can be
    // found by dividing by it.
    double cellHeight;
    // Location and length, not first and last. Scrolled by 100, the view spans 100 to 300 and
    // meets row 1 (79 to 154) through row 3 (237 to 312), which is items 4 to 15, or { 4, 12 }.
    Range expected;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// A 320 x 200 grid: four columns of 75-point cells, rows 79 points apart, so rows 0 to 2 meet the first 200 points.
const RangeCase rangeCases[] = {
    { "partial_last_row_is_included", 30, 0, {}, 75, { 0, 12 } },
    { "cut_at_the_item_count", 10, 0, {}, 75, { 0, 10 } },
    { "scrolled_by_100", 30, 100, {}, 75, { 4, 12 } },
    { "insets_shrink_the_visible_part", 30, 0, { 90, 0, 0, 0 }, 75, { 4, 8 } },
    { "empty", 0, 0, {}, 75, pf::NotFoundRange },
    { "scrolled_past_every_item", 8, 400, {}, 75, pf::NotFoundRange },
    { "rows_without_height", 30, 0, {}, -4, pf::NotFoundRange },
};

class VisibleRange : public ::testing::TestWithParam<RangeCase> { };

TEST_P(VisibleRange, CoversTheRowsThatMeetTheVisiblePart)
{
    const RangeCase& c = GetParam();
    auto grid = GVGridView::create(Rect(0, 0, 320, 200));
    auto source = std::make_shared<grid_test::ItemSource>(c.count);
    grid->setDataSource(source);
    grid->setCellSize({ 75, c.cellHeight });
    grid->setVisibleRegionInsets(c.visibleRegionInsets);
    grid->reloadData();
    // The offset is taken as given, even past the content: 8 items fill two rows that end at 154,
    // so at 400 nothing is visible.
    grid->setContentOffset({ 0, c.offset });
    EXPECT_EQ(grid->rangeOfVisibleCells(), c.expected)
        << grid->rangeOfVisibleCells().location << "+" << grid->rangeOfVisibleCells().length;
}

INSTANTIATE_TEST_SUITE_P(Table, VisibleRange, ::testing::ValuesIn(rangeCases),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(GridTest, AnEmptyGridInstallsNothingAndItsContentIsTheInsetsLessOneGap)
{
    source->items.clear();
    grid->setGridInset({ 10, 0, 6, 0 });
    grid->layoutIfNeeded();
    EXPECT_TRUE(grid->visibleCells().empty());
    EXPECT_TRUE(source->asked.empty());
    // The height is rows * 79 - 4 plus the top and bottom insets. With no rows the one gap is
    // still taken off, which leaves 12.
    EXPECT_EQ(grid->contentSize().height, 10 + 6 - 4);
}

TEST_F(GridTest, FewerThanOneColumnGivesNoRowsAndNoCells)
{
    // 40 points are narrower than one 75-point cell. The row count must come out as 0 here,
    // although it would otherwise be found by dividing by the column count.
    grid->setFrame(Rect(0, 0, 40, 200));
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->numberOfColumns(), 0);
    EXPECT_EQ(grid->numberOfRows(), 0);
    EXPECT_EQ(grid->rangeOfVisibleCells(), pf::NotFoundRange);
    EXPECT_TRUE(grid->visibleCells().empty());
    // Without insets the same sum goes below zero: 0 rows less one gap.
    EXPECT_EQ(grid->contentSize().height, -4);
}

TEST_F(GridTest, ScrollingAsksOnlyForNewIndicesAndRecyclesTheCellsThatLeft)
{
    grid->layoutIfNeeded();
    EXPECT_EQ(source->asked, indicesFrom(0, 12));
    EXPECT_EQ(visibleIndices(), indicesFrom(0, 12));
    EXPECT_EQ(grid->contentSize(), pf::Size(320, 79 * 10 - 4));

    // A scroll step keeps the cells it has: the first row stays until a layout pass outside the bounds change.
    source->asked.clear();
    // The view now spans 79 to 279. Row 0 ended at 75 and is out of sight, while row 3 starts at
    // 237 and comes in with items 12 to 15.
    grid->setContentOffset({ 0, 79 });
    EXPECT_EQ(source->asked, indicesFrom(12, 16));
    EXPECT_EQ(visibleIndices(), indicesFrom(0, 16));
    EXPECT_TRUE(grid->reusableCells().empty());
    grid->layoutIfNeeded();
    EXPECT_EQ(visibleIndices(), indicesFrom(4, 16));
    ASSERT_EQ(grid->reusableCells().size(), 4u);
    // A copy, because the next scroll step takes these cells out of the grid's own collection.
    auto recycled = grid->reusableCells();

    source->asked.clear();
    // At 158 row 4 (316 to 391) comes in. Its four cells are requested during this step, before
    // row 1 is given up, so they can only be the four that row 0 left behind.
    grid->setContentOffset({ 0, 158 });
    grid->layoutIfNeeded();
    EXPECT_EQ(source->asked, indicesFrom(16, 20));
    EXPECT_EQ(source->reused, 4);
    for (int64_t index = 16; index < 20; ++index) {
        auto cell = grid->visibleCellForIndex(index);
        ASSERT_TRUE(cell);
        EXPECT_NE(std::find(recycled.begin(), recycled.end(), cell), recycled.end()) << index << " is a new cell";
        // A recycled cell still has the place of its old index, so its frame and its parent must
        // both be set anew.
        EXPECT_EQ(cell->frame(), grid->rectForCellAtIndex(index));
        EXPECT_EQ(cell->superview(), grid);
    }
    EXPECT_TRUE(tagsMatchModel());
}

TEST_F(GridTest, ANullCellLeavesItsSlotEmpty)
{
    // Set before the first layout pass, so that the slot is null from the start. The other 11 of
    // the 12 visible cells must still be installed, with no placeholder view for the gap.
    source->nullSlots[3] = true;
    grid->layoutIfNeeded();
    EXPECT_FALSE(grid->visibleCellForIndex(3));
    EXPECT_EQ(grid->visibleCells().size(), 11u);
    EXPECT_EQ(grid->subviews().size(), 11u);
}

TEST_F(GridTest, ADataSourceIsReadOnceUntilItChanges)
{
    grid->layoutIfNeeded();
    source->asked.clear();
    grid->setDataSource(source);
    grid->layoutIfNeeded();
    EXPECT_TRUE(source->asked.empty()) << "the same data source forces no reload";
    auto other = std::make_shared<grid_test::ItemSource>(3);
    grid->setDataSource(other);
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->numberOfItems(), 3);
    EXPECT_EQ(other->asked, indicesFrom(0, 3));
}

TEST_F(GridTest, CellForIndexAnswersNullForNotFoundAndLaysOutPendingChanges)
{
    // Asked before any layout pass has run. The next call must therefore lay the grid out itself
    // to have a cell to return.
    EXPECT_FALSE(grid->cellForIndex(static_cast<int64_t>(pf::NotFound)));
    auto cell = grid->cellForIndex(2);
    ASSERT_TRUE(cell);
    // A cell's tag is its index plus 10000.
    EXPECT_EQ(cell->tag(), 10002);
    EXPECT_EQ(grid->indexForCell(nullptr), static_cast<int64_t>(pf::NotFound));
}

TEST_F(GridTest, AFrameChangeKeepsAnOffsetWithinTheHeader)
{
    auto header = pf::View::create(Rect(0, 0, 320, 50));
    grid->setGridViewHeader(header);
    EXPECT_EQ(header->superview(), grid);
    grid->layoutIfNeeded();
    // 30 is less than the header's 50 points, so the header is partly scrolled away when the frame
    // changes.
    grid->setContentOffset({ 0, 30 });
    grid->setFrame(Rect(0, 0, 320, 300));
    EXPECT_EQ(grid->contentOffset().y, 30);
    // A grid with a header always has enough content to scroll it away.
    EXPECT_GE(grid->contentSize().height, 300 + 50);
}

TEST_F(GridTest, ScrollToCellBringsItsRowIntoView)
{
    grid->layoutIfNeeded();
    grid->scrollToCellAtIndex(static_cast<int64_t>(pf::NotFound), false);
    EXPECT_EQ(grid->contentOffset().y, 0);
    grid->scrollToCellAtIndex(20, false);
    // Item 20 is in row 5, which spans 395 to 470. The grid scrolls just far enough for the row's
    // bottom to meet the bottom of the view: 470 - 200 = 270.
    EXPECT_EQ(grid->contentOffset().y, 79 * 5 + 75 - 200);
}

} // namespace
