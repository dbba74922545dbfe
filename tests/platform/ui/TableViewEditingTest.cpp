/*
 * Checks a table view in editing mode: controls and indentation on the rows, selection and commit
 * by tap, the checkmark, the editing animation and scrolling to a row. One object serves as data
 * source and delegate, answers differently for a few chosen rows and records selections and
 * commits. The fixture loads twenty rows of 40 points into a 480-point-high table. Tests change
 * the editing state, lay out, then read cells back or tap at points worked out from the row
 * height. Animated changes advance on a virtual clock.
 */
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::IndexPath;
using pf::Rect;
using pf::TableView;
using pf::TableViewCell;
using pf::TableViewCellAccessoryType;
using pf::TableViewCellEditingStyle;

// The table has a single section, so a row number is enough to name a path.
IndexPath at(uint64_t row)
{
    return IndexPath::forRow(row, 0);
}

// Twenty 40-point rows named "Row n"; row 1 may not be edited, row 2 does not indent; records what it is told.
class Editable : public pf::TableViewDataSource, public pf::TableViewDelegate {
public:
    int64_t numberOfRowsInSection(TableView&, int64_t) override { return 20; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = TableViewCell::create("row");
        // A reused cell still carries the content of its former row, so text and accessory are
        // both set on each request. Setting None explicitly keeps a checkmark from row 3 off other
        // rows.
        cell->textLabel()->setText(pf::String("Row ") + pf::String::number(int64_t(path.row())));
        cell->setAccessoryType(
            path.row() == 3 ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) override { return 40; }
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        if (path.row() == 1)
            return TableViewCellEditingStyle::None;
        return path.row() == 4 ? TableViewCellEditingStyle::Insert : TableViewCellEditingStyle::Delete;
    }
    bool shouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath& path) override { return path.row() != 2; }
    // Row 5 is refused with an empty result and row 6 is redirected to row 0; other rows are
    // accepted as tapped. A redirected tap is reported with the new path.
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        if (path.row() == 5)
            return std::nullopt;
        return path.row() == 6 ? at(0) : path;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        events.push_back("select " + std::to_string(path.row()));
    }
    void commitEditingStyle(TableView&, TableViewCellEditingStyle style, const IndexPath& path) override
    {
        // Writes the style as its number: the tests expect 1 for Delete and 2 for Insert, followed
        // by the row.
        events.push_back("commit " + std::to_string(int(style)) + " " + std::to_string(path.row()));
    }
    std::vector<std::string> events;
};

class TableViewEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        table = TableView::create(Rect(0, 0, 320, 480));
        // Created with the fixture itself, so the object exists before the table is given it in
        // both roles.
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        table->reloadData();
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        // Lets animations still under way reach their end before the animation state is reset and
        // real time returns.
        pf::Clock::advance(1);
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    // Asks the table and not the data source, so the result is the cell as the table has set it
    // up, editing state included.
    std::shared_ptr<TableViewCell> cell(uint64_t row) { return table->cellForRowAtIndexPath(at(row)); }

    ScopedMainScreen screen { pf::Size { 320, 480 } };
    std::shared_ptr<Editable> rows = std::make_shared<Editable>();
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewEditingTest, EachRowShowsItsEditingStyleAndIndentsWhenAsked)
{
    EXPECT_FALSE(cell(0)->editingControl());
    table->setEditing(true, false);
    table->layoutIfNeeded();
    struct Expect {
        uint64_t row;
        TableViewCellEditingStyle style;
        bool control;
        // The label starts at 15, plus 38 when the row indents. The two answers are independent:
        // row 1 indents without having a control, and row 2 has a control but keeps its label at
        // 15.
        double labelX;
    };
    const Expect expected[] = {
        { 0, TableViewCellEditingStyle::Delete, true, 15 + 38 },
        { 1, TableViewCellEditingStyle::None, false, 15 + 38 },
        { 2, TableViewCellEditingStyle::Delete, true, 15 },
        { 4, TableViewCellEditingStyle::Insert, true, 15 + 38 },
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.row);
        auto c = cell(e.row);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->isEditing());
        EXPECT_EQ(c->editingStyle(), e.style);
        EXPECT_EQ(bool(c->editingControl()), e.control);
        // Frames are brought up to date by layout, so this must come before the label is measured.
        c->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(c->textLabel()->frame().origin.x, e.labelX);
        if (e.control)
            EXPECT_LT(c->editingControl()->frame().maxX(), TableViewCell::editingControlWidth);
    }

    // A row scrolled into view while editing comes configured.
    table->setContentOffset({ 0, 300 });
    // Row 15 spans 600 to 640, below the first 480 points, so its cell appears only with this
    // layout and must pick up the editing mode by itself.
    table->layoutIfNeeded();
    ASSERT_TRUE(cell(15));
    EXPECT_TRUE(cell(15)->isEditing());

    table->setEditing(false, false);
    // Leaving the mode must undo the change on the cells now on screen, including those that came
    // in during the scroll.
    for (const auto& c : table->visibleCells()) {
        EXPECT_FALSE(c->isEditing());
        EXPECT_FALSE(c->editingControl());
    }
}

TEST_F(TableViewEditingTest, TapsSelectWhileEditingOnlyWhenAllowedAndTheControlCommits)
{
    pf::testing::TouchDriver driver(window);
    table->setEditing(true, false);
    table->layoutIfNeeded();
    // x = 200 is well clear of the control at the left, so this tap falls on the body of row 0.
    driver.tap({ 200, 20 });
    EXPECT_TRUE(rows->events.empty()) << "selection during editing is off by default";
    EXPECT_FALSE(table->indexPathForSelectedRow());

    table->setAllowsSelectionDuringEditing(true);
    // The same point as before, so the allowed selection is the one thing that differs.
    driver.tap({ 200, 20 });
    driver.tap({ 19, 100 }); // the control of row 2
    driver.tap({ 19, 180 }); // the control of row 4 inserts
    driver.tap({ 19, 60 }); // row 1 has no control: a plain tap
    // With 40-point rows, y = 100 falls in row 2, 180 in row 4 and 60 in row 1. Taps on a control
    // commit without selecting, so there is no "select 2" or "select 4".
    EXPECT_EQ(rows->events, (std::vector<std::string> { "select 0", "commit 1 2", "commit 2 4", "select 1" }));
}

TEST_F(TableViewEditingTest, TheDelegateMayRedirectOrRefuseASelection)
{
    // Goes through selection without a touch. The refusal must leave both the selection and the
    // record empty, as the single entry expected at the end shows.
    table->tapRowAtIndexPath(at(5));
    EXPECT_FALSE(table->indexPathForSelectedRow());
    table->tapRowAtIndexPath(at(6));
    EXPECT_EQ(table->indexPathForSelectedRow(), at(0));
    EXPECT_EQ(rows->events, (std::vector<std::string> { "select 0" }));
}

TEST_F(TableViewEditingTest, TheCheckmarkSitsAtTheRightAndNarrowsTheLabel)
{
    auto checked = cell(3);
    checked->layoutIfNeeded();
    ASSERT_TRUE(checked->accessoryView());
    // Twenty points wide, 15 from the right edge, and centred in the row at (40 - 20) / 2 = 10.
    EXPECT_EQ(checked->accessoryView()->frame(), Rect(320 - 15 - 20, 10, 20, 20));
    // The label stops where the checkmark begins, at 285.
    EXPECT_DOUBLE_EQ(checked->textLabel()->frame().maxX(), 320 - 15 - 20);
    EXPECT_FALSE(cell(0)->accessoryView());
    // Clearing the type has to take the view out of the cell as well, not merely hide it.
    checked->setAccessoryType(TableViewCellAccessoryType::None);
    EXPECT_FALSE(checked->accessoryView());
    EXPECT_EQ(checked->subviews().size(), 1u) << "only the label is left";
}

TEST_F(TableViewEditingTest, EditingRowsAndTheCheckmarkDraw)
{
    table->setEditing(true, false);
    // Cells take their editing layout before the drawing, so that the picture does not depend on
    // pending work.
    window->layoutIfNeeded();
    auto image = pf::testing::renderWindow(*window);
    EXPECT_TRUE(voxlet::testing::matchesGolden(
        *image, voxlet::testing::goldenFolder("platform/ui") + "/table-editing-checkmark.png"));
}

TEST_F(TableViewEditingTest, AnimatedEditingMovesTheContentOnTheClock)
{
    auto c = cell(0);
    table->setEditing(true, true);
    // Runs what the animated change left on the main queue before the clock moves, so the half-way
    // point is measured on a started animation.
    pf::testing::runMainUntilIdle();
    pf::Clock::advance(TableView::rowAnimationDuration / 2);
    // The layer's position is its centre, so half the width is taken off to get the left edge. The
    // presentation value is read because the model value would already show the final place.
    double x = std::get<pf::Point>(c->textLabel()->layer().presentationValue("position")).x
        - c->textLabel()->bounds().size.width / 2;
    // The edge travels from 15 to 53. Staying a point away from both ends shows that it is truly
    // on its way.
    EXPECT_GT(x, 16);
    EXPECT_LT(x, 15 + 38 - 1);
    ASSERT_TRUE(c->editingControl());
    EXPECT_FALSE(c->editingControl()->layer().animationForKey("position")) << "the control stands in place at once";
    EXPECT_FALSE(c->editingControl()->layer().animationForKey("bounds"));
}

TEST_F(TableViewEditingTest, ScrollingToARowHonoursThePositionAndTheInsets)
{
    // A bottom inset of 300 leaves 180 clear points. Top under a 50-point top inset gives 200 - 50
    // = 150, middle gives 220 - 90 = 130 and bottom gives 240 - 180 = 60. With None the table
    // moves as little as it can: from 100 the row is already clear, from 0 it comes up to 60, and
    // from 220 it goes back to 200.
    struct Case {
        const char* name;
        pf::TableViewScrollPosition position;
        double startY;
        pf::EdgeInsets inset;
        double y;
    };
    // Rows are 40 high; row 5 spans 200...240; the table shows 480 of 800 points.
    const Case cases[] = {
        { "top", pf::TableViewScrollPosition::Top, 0, {}, 200 },
        { "top under an inset", pf::TableViewScrollPosition::Top, 0, { 0, 0, 300, 0 }, 200 },
        { "top below a top inset", pf::TableViewScrollPosition::Top, 0, { 50, 0, 300, 0 }, 150 },
        { "middle", pf::TableViewScrollPosition::Middle, 0, { 0, 0, 300, 0 }, 220 - 90 },
        { "bottom", pf::TableViewScrollPosition::Bottom, 0, { 0, 0, 300, 0 }, 240 - 180 },
        { "none, already clear", pf::TableViewScrollPosition::None, 100, { 0, 0, 300, 0 }, 100 },
        { "none, hidden below the inset", pf::TableViewScrollPosition::None, 0, { 0, 0, 300, 0 }, 240 - 180 },
        { "none, hidden above", pf::TableViewScrollPosition::None, 220, { 0, 0, 300, 0 }, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->setContentInset(c.inset);
        // The start offset is set after the inset, so each case begins from its own place and not
        // from where the last one ended.
        table->setContentOffset({ 0, c.startY });
        table->scrollToRowAtIndexPath(at(5), c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.y);
    }
    table->setContentInset({ 0, 0, 300, 0 });
    table->setContentOffset({ 0, 0 });
    // Row 9 ends at 400, so the resting offset is 400 - 180 = 220, reached once the clock has
    // moved.
    table->scrollToRowAtIndexPath(at(9), pf::TableViewScrollPosition::Bottom, true);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0) << "animated: under way";
    pf::Clock::advance(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 400 - 180);
    table->setContentInset({});
    // Row 19 starts at 760, but without insets the furthest offset is 800 - 480 = 320, so the row
    // cannot reach the top.
    table->scrollToRowAtIndexPath(at(19), pf::TableViewScrollPosition::Top, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 800 - 480) << "no further than the content goes";
}

} // namespace
