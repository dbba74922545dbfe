/*
 * Plays touches on the window and follows them through the grid: tap, hold, drag, autoscroll and
 * the close box. A touch first selects a cell and starts the grab timer; if the finger stays near
 * its start, the timer turns the selection into a grab, and from then on moves swap cells. Lifting
 * the finger reports the result to the delegate, whose log the tests compare. Timers and
 * animations advance only through the fixture's clock, so the order of touches and time steps
 * decides the outcome.
 */
#include "platform/graphics/Transform3D.h"
#include "platform/ui/TouchDriver.h"
#include "tests/framework/Bookshelf/GridFixture.h"

namespace {

using grid_test::GridTest;
using pf::Point;
using Log = std::vector<std::string>;

// The grid fills the window's top left, so window points are content points less the scroll offset.
class GridTouches : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // Both delays are made equal, so a hold takes the same time in either mode, and long
        // enough that a test can act before the timer fires.
        grid->setGrabTimerDelayEditing(0.5);
        grid->setGrabTimerDelayNotEditing(0.5);
        grid->layoutIfNeeded();
        fingers = std::make_unique<pf::testing::TouchDriver>(window);
    }
    void TearDown() override
    {
        // The driver works on the window, so it goes before the fixture takes that down.
        fingers.reset();
        GridTest::TearDown();
    }
    Point centreOf(int64_t index)
    {
        pf::Rect rect = grid->rectForCellAtIndex(index);
        // Only y needs the offset, as the grid scrolls vertically. At offset 270, a cell centred
        // at 432.5 in the content is touched at 162.5.
        return { rect.midX(), rect.midY() - grid->contentOffset().y };
    }
    // Holds a finger on the cell until its grab animation has run.
    std::shared_ptr<GVGridViewCell> grab(int64_t index)
    {
        grid->setEditing(true);
        grid->layoutIfNeeded();
        fingers->down(0, centreOf(index));
        // 0.5 seconds for the timer, then 0.3 for the grab animation, which ends after 0.285. The
        // result is null if nothing was grabbed, so callers assert it before use.
        advance(0.5 + 0.3);
        return grid->grabbedCell();
    }
    double shownScale(GVGridViewCell& cell)
    {
        // The scale on screen at this moment. The cell's own transform jumps to its final value as
        // soon as the animation starts.
        return std::get<pf::Transform3D>(cell.layer().presentationValue("transform")).m11;
    }

    std::unique_ptr<pf::testing::TouchDriver> fingers;
};

TEST_F(GridTouches, ATapSelectsTheCellUnderIt)
{
    fingers->tap(centreOf(1));
    EXPECT_EQ(recorder->log, (Log { "select 1" }));
    // The highlight outlives the touch, unlike the selection.
    EXPECT_TRUE(grid->visibleCellForIndex(1)->isHighlighted());
    EXPECT_FALSE(grid->selectedCell()) << "the selection lasts as long as the touch";
    EXPECT_FALSE(grid->grabbedCell()) << "without editing or tap-and-hold nothing is grabbed";
}

TEST_F(GridTouches, ARedirectToNotFoundLeavesNoSelection)
{
    recorder->redirect = static_cast<int64_t>(pf::NotFound);
    // With tap-and-hold on, a hold would normally grab, so the missing grab below is due to the
    // redirect alone.
    grid->setTapAndHoldToReorder(true);
    fingers->down(0, centreOf(1));
    EXPECT_FALSE(grid->selectedCell());
    advance(1);
    EXPECT_FALSE(grid->grabbedCell()) << "no grab timer was set";
    fingers->up(0);
    EXPECT_TRUE(recorder->log.empty());
}

TEST_F(GridTouches, AHoldGrabsAndTheCellGrowsWithinTheGrabAnimation)
{
    grid->setEditing(true);
    grid->layoutIfNeeded();
    fingers->down(0, centreOf(2));
    auto cell = grid->selectedCell();
    ASSERT_TRUE(cell);
    advance(0.49);
    EXPECT_FALSE(grid->grabbedCell());
    advance(0.01);
    ASSERT_EQ(grid->grabbedCell(), cell) << "the grab timer fired";
    EXPECT_EQ(recorder->log, (Log { "grab 2" }));
    EXPECT_FALSE(grid->isScrollEnabled());
    EXPECT_EQ(cell->layer().zPosition(), 1);
    // The model value is final at once; the steps below follow what is shown.
    EXPECT_EQ(cell->transform().a, 1.25);
    // The animation waits 0.06 seconds and then runs for 0.225, read here in two halves of 0.1125.
    advance(0.06);
    EXPECT_NEAR(shownScale(*cell), 1.0, 0.01) << "the animation waits out its delay";
    advance(0.1125);
    // Halfway, the bounds are wide, because the exact scale depends on the timing curve.
    EXPECT_GT(shownScale(*cell), 1.02);
    EXPECT_LT(shownScale(*cell), 1.23);
    advance(0.1125);
    EXPECT_NEAR(shownScale(*cell), 1.25, 1e-9) << "0.285 s after the timer";

    fingers->up(0);
    EXPECT_FALSE(grid->grabbedCell());
    EXPECT_EQ(recorder->log, (Log { "grab 2" })) << "dropped on its own slot: no move";
    // Scrolling and the stacking order return once the drop animation is over, not on release.
    advance(0.3);
    EXPECT_TRUE(grid->isScrollEnabled());
    EXPECT_EQ(cell->layer().zPosition(), 0);
    EXPECT_EQ(cell->frame(), grid->rectForCellAtIndex(2));
}

TEST_F(GridTouches, AMoveOfMoreThan25PointsCancelsTheGrab)
{
    grid->setEditing(true);
    grid->layoutIfNeeded();
    Point start = centreOf(5);
    fingers->down(0, start);
    auto cell = grid->visibleCellForIndex(5);
    fingers->move(0, Point(start.x + 25, start.y));
    EXPECT_TRUE(grid->selectedCell()) << "25 points is not yet away";
    // The distance counts from where the finger went down, not from the last move: this step is 1
    // point long, but 26 from the start.
    fingers->move(0, Point(start.x + 26, start.y));
    EXPECT_FALSE(grid->selectedCell());
    EXPECT_FALSE(cell->isHighlighted());
    // Twice the grab delay, to show that the timer is really gone.
    advance(1);
    EXPECT_FALSE(grid->grabbedCell());
    fingers->up(0);
    EXPECT_TRUE(recorder->log.empty());
}

TEST_F(GridTouches, DraggingSwapsAndRetagsTheCellsBetween)
{
    auto first = grid->visibleCellForIndex(1);
    auto second = grid->visibleCellForIndex(2);
    auto grabbed = grab(0);
    ASSERT_TRUE(grabbed);
    // Moving from slot 0 to slot 2 shifts the cells in between one place back: 1 becomes 0 and 2
    // becomes 1.
    fingers->move(0, centreOf(2));
    EXPECT_EQ(grabbed->tag(), 10002);
    EXPECT_EQ(first->tag(), 10000);
    EXPECT_EQ(second->tag(), 10001);
    advance(0.3);
    EXPECT_EQ(first->frame(), grid->rectForCellAtIndex(0)) << "the others glide to their slots";
    // Going back one slot undoes only the last shift. The cell in slot 0 keeps its new place.
    fingers->move(0, centreOf(1));
    EXPECT_EQ(grabbed->tag(), 10001);
    EXPECT_EQ(second->tag(), 10002);
    fingers->up(0);
    // The delegate hears of one move, from the first slot to the last, and not of the swaps on the
    // way.
    EXPECT_EQ(recorder->log, (Log { "grab 0", "move 0 to 1" }));
}

TEST_F(GridTouches, DraggingBelowTheLastItemSwapsWithIt)
{
    // Six items leave the second row half full, and that row ends at 154. The point at y 190 is
    // below every cell, so the last index, 5, is taken.
    source->items.resize(6);
    grid->reloadData();
    auto grabbed = grab(1);
    ASSERT_TRUE(grabbed);
    fingers->move(0, Point(300, 190));
    EXPECT_EQ(grabbed->tag(), 10005);
    fingers->up(0);
    EXPECT_EQ(recorder->log, (Log { "grab 1", "move 1 to 5" }));
}

TEST_F(GridTouches, DraggingIntoTheSideInsetOrTheHeaderMeetsTheNearestSlot)
{
    // The side insets leave 280 points, enough for three 75-point columns but not four. Item 4 is
    // thus the middle cell of the second row, with 3 to its left and 1 above it.
    grid->setGridInset({ 60, 20, 0, 20 });
    grid->setGridViewHeader(pf::View::create(pf::Rect(0, 0, 320, 60)));
    grid->reloadData();
    auto grabbed = grab(4);
    ASSERT_TRUE(grabbed);
    Point start = centreOf(4);
    // Not to the end of the grid: to the first slot of the row, then to the slot of the top row above the finger.
    fingers->move(0, Point(5, start.y));
    EXPECT_EQ(grabbed->tag(), 10003) << "the left margin meets the first column";
    fingers->move(0, Point(start.x, 5));
    EXPECT_EQ(grabbed->tag(), 10001) << "the header meets the first row";
    fingers->up(0);
    EXPECT_EQ(recorder->log, (Log { "grab 4", "move 4 to 1" }));
}

struct AutoscrollCase {
    const char* name;
    double fingerY; // window points
    double startOffset;
    // Points per tick, positive towards the end of the content and negative towards its start.
    float distance;
    double offsetAfterOneTick;
    // Downwards the limit is 786 - 200 = 586. Upwards it is 50, where the header is just out of
    // sight; an offset already below that stays as it is.
    double offsetAtRest;
};

void PrintTo(const AutoscrollCase& c, std::ostream* os)
{
    *os << c.name;
}

// Content of 786 points in a 200-point view, under a 50-point header.
const AutoscrollCase autoscrollCases[] = {
    { "down_10_from_the_bottom", 190, 0, 12, 12, 586 },
    { "up_10_from_the_top", 10, 300, -10, 290, 50 },
    { "up_inside_the_header_stays", 10, 30, -10, 30, 30 },
    { "middle_stays", 100, 0, 0, 0, 0 },
};

// The fixture already derives from the test base class, so only the parameter interface is added.
class GridAutoscroll : public GridTouches, public ::testing::WithParamInterface<AutoscrollCase> { };

TEST_P(GridAutoscroll, StepsTowardsTheEdgeAndStopsAtItsLimit)
{
    const AutoscrollCase& c = GetParam();
    grid->setGridViewHeader(pf::View::create(pf::Rect(0, 0, 320, 50)));
    grid->setContentOffset({ 0, c.startOffset });
    grid->layoutIfNeeded();
    // One row down and one column in from the first visible cell. The finger then starts at least
    // 53.5 points from either edge, so no autoscroll begins before the move below.
    int64_t index = grid->rangeOfVisibleCells().location + 5;
    auto grabbed = grab(index);
    ASSERT_TRUE(grabbed);
    fingers->move(0, Point(centreOf(index).x, c.fingerY));
    EXPECT_EQ(grid->autoscrollDistance(), c.distance);
    // One tick of the autoscroll, which steps 60 times a second.
    advance(1.0 / 60);
    EXPECT_EQ(grid->contentOffset().y, c.offsetAfterOneTick);
    // More than enough to reach the limit: 586 points at 12 a tick take 49 ticks, and 3 seconds
    // hold 180.
    advance(3);
    EXPECT_EQ(grid->contentOffset().y, c.offsetAtRest);
    // The offset changes under a resting finger, so the cell's place in the content must change by
    // the same amount.
    EXPECT_EQ(grabbed->center().y - grid->contentOffset().y, c.fingerY) << "the cell travels with the finger";
    fingers->up(0);
    EXPECT_FALSE(grid->isAutoscrolling());
}

INSTANTIATE_TEST_SUITE_P(Table, GridAutoscroll, ::testing::ValuesIn(autoscrollCases),
    [](const ::testing::TestParamInfo<AutoscrollCase>& info) { return std::string(info.param.name); });

TEST(GridAutoscrollDistance, GrowsTowardsTheEdge)
{
    auto grid = GVGridView::create(pf::Rect(0, 0, 320, 200));
    // The step is a size without a sign. It grows from 1 at 39 points from the edge to 14 right at
    // it.
    EXPECT_EQ(grid->_autoscrollDistanceForProximityToEdge(39), 1);
    EXPECT_EQ(grid->_autoscrollDistanceForProximityToEdge(5), 12);
    EXPECT_EQ(grid->_autoscrollDistanceForProximityToEdge(0), 14);
}

TEST_F(GridTouches, TheCloseBoxAsksTheDelegateToDelete)
{
    grid->setEditing(true);
    grid->layoutIfNeeded();
    auto cell = grid->visibleCellForIndex(7);
    ASSERT_TRUE(cell->existingCloseBox());
    advance(0.3);
    cell->layoutIfNeeded();
    auto box = cell->existingCloseBox();
    // The box's centre sits on the cell's top left corner: half of it sticks out, and a tap there still counts.
    Point centre = box->convertPointToView({ box->bounds().midX(), box->bounds().midY() - 4 }, nullptr);
    fingers->tap(centre);
    // The tap must not count as a selection as well.
    EXPECT_EQ(recorder->log, (Log { "delete 7" }));
}


TEST_F(GridTouches, EditingGivesCellsTheirCloseBoxesUnlessTapToSelectIsOn)
{
    grid->setEditing(true);
    grid->layoutIfNeeded();
    auto cell = grid->visibleCellForIndex(0);
    EXPECT_TRUE(cell->isEditing());
    EXPECT_TRUE(cell->canDelete());
    // Switched on after the cells already have their boxes, so the next layout pass has to take
    // the right to delete away again.
    grid->setTapToSelectMode(true);
    grid->layoutIfNeeded();
    for (const auto& visible : grid->visibleCells())
        EXPECT_FALSE(visible->canDelete()) << "tap-to-select mode deletes nothing";
    fingers->tap(centreOf(1));
    EXPECT_FALSE(grid->visibleCellForIndex(1)->isHighlighted()) << "editing with tap-to-select highlights nothing";
    // The tap is still reported, though nothing is highlighted.
    EXPECT_EQ(recorder->log, (Log { "select 1" }));
}

TEST(GridDelays, APlainGridWaitsLongerWhenNotEditing)
{
    auto plain = GVGridView::create();
    EXPECT_EQ(plain->grabTimerDelayEditing(), 0.08);
    EXPECT_EQ(plain->grabTimerDelayNotEditing(), 0.4);
    // A grid created with a frame starts with no editing delay, unlike one created without.
    auto framed = GVGridView::create(pf::Rect(0, 0, 10, 10));
    EXPECT_EQ(framed->grabTimerDelayEditing(), 0);
}

} // namespace
