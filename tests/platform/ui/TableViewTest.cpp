/*
 * Checks a table view through its public calls: which rows get cells, how a selection reaches the
 * delegate, when a touch selects or scrolls, where headers and footers sit, and how a nib sets the
 * style. One object serves as both data source and delegate; it hands out cells and records what
 * it is told, and the tests compare that record with the table's own answers. The main fixture
 * loads a 20-row table, and the touch fixture adds a window and a virtual clock. The layout and
 * nib tests build their own tables.
 */
#include "platform/ui/TableView.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::IndexPath;
using pf::Rect;
using pf::TableView;
using pf::TableViewCell;

// Rows of one section, cells dequeued by identifier; counts the cells it had to make.
class Rows : public pf::TableViewDataSource, public pf::TableViewDelegate {
public:
    int64_t numberOfRowsInSection(TableView&, int64_t) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = TableViewCell::create("row");
            ++made;
        }
        // Set for new and reused cells alike, so a cell taken over from another row carries its
        // present row number.
        cell->setTag(int64_t(path.row()));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        events.push_back("select " + std::to_string(path.row()));
    }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        events.push_back("deselect " + std::to_string(path.row()));
    }
    int64_t rows { 20 };
    // Goes up only when the reuse queue had nothing to give, so it stands still while scrolling
    // recycles cells.
    int made { 0 };
    std::vector<std::string> events;
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = TableView::create(Rect(0, 0, 100, 100));
        // Four rows of 25 fill the 100-point table exactly, and 20 rows make 500 points of
        // content.
        table->setRowHeight(25);
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
    }
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, OnlyVisibleRowsHaveCellsAndLeavingCellsAreReused)
{
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    EXPECT_EQ(table->contentSize().height, 500);
    EXPECT_EQ(table->visibleCells().size(), 4u);
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(3, 0)), Rect(0, 75, 100, 25));
    EXPECT_EQ(rows->made, 4);
    auto first = table->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    ASSERT_TRUE(first);

    // 200 / 25 = 8, so rows 8 to 11 now fill the view and rows 0 to 3 have left it.
    table->setContentOffset({ 0, 200 });
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(0, 0)), nullptr);
    auto eighth = table->cellForRowAtIndexPath(IndexPath::forRow(8, 0));
    ASSERT_TRUE(eighth);
    EXPECT_EQ(eighth->tag(), 8);
    EXPECT_EQ(table->visibleCells().size(), 4u);
    EXPECT_EQ(rows->made, 4) << "the rows that came in took the cells that left";
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(20, 0)), Rect()) << "no such row";
}

TEST_F(TableViewTest, SelectionFromCodeIsQuietAndATapTellsTheDelegate)
{
    table->selectRowAtIndexPath(IndexPath::forRow(1, 0), false);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(1, 0));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->isSelected());
    EXPECT_TRUE(rows->events.empty());

    table->tapRowAtIndexPath(IndexPath::forRow(2, 0));
    // The row selected from code is still reported when a tap replaces it, and its deselection
    // comes before the new selection.
    EXPECT_EQ(rows->events, (std::vector<std::string> { "deselect 1", "select 2" }));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->isSelected());

    // Row 5 is neither selected nor in view, so this call must leave the selection on row 2.
    table->deselectRowAtIndexPath(IndexPath::forRow(5, 0), false);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0)) << "only the selected row deselects";
    table->deselectRowAtIndexPath(IndexPath::forRow(2, 0), true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());
}

TEST_F(TableViewTest, ReloadDropsASelectionThatNoLongerExistsAndReusedCellsComeBackClean)
{
    table->selectRowAtIndexPath(IndexPath::forRow(3, 0), false);
    // Held from before the reload, because row 3 no longer exists afterwards and its path could
    // not find the cell.
    auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(3, 0));
    rows->rows = 2;
    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(table->visibleCells().size(), 2u);
    EXPECT_FALSE(cell->isSelected()) << "prepared for reuse";
}

TEST_F(TableViewTest, IndicatorSettersRefreshTheIndicators)
{
    table->setShowsVerticalScrollIndicator(false);
    table->setShowsHorizontalScrollIndicator(false);
    EXPECT_FALSE(table->showsVerticalScrollIndicator());
    EXPECT_FALSE(table->showsHorizontalScrollIndicator());
    EXPECT_EQ(table->scrollIndicatorUpdates(), 2u);
}

// A table in a window, touched through the driver.
class TableViewTouchTest : public TableViewTest {
protected:
    void SetUp() override
    {
        // Switched before the table and window are built, so that what they schedule already runs
        // on virtual time.
        pf::Clock::setVirtual();
        TableViewTest::SetUp();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        // The table sits at the window's origin, so a touch point reads the same in both: y 60 is
        // 60 / 25 = 2.4, inside row 2.
        window->addSubview(table);
    }
    void TearDown() override
    {
        // Work due within the next second is finished here, before the real clock comes back and
        // the fixture is taken apart.
        pf::Clock::advance(1);
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    // Declared before the window, because members are destroyed in reverse order and the window
    // should go first.
    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
};

TEST_F(TableViewTouchTest, ATapOnARowSelectsItAndTellsTheDelegateButADragDoesNot)
{
    pf::testing::TouchDriver driver(window);
    driver.tap({ 50, 60 });
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());

    // The finger starts on row 3 and moves up 80 points; the content follows it, and row 3 must
    // not become selected.
    driver.drag({ 50, 90 }, { 50, 10 }, 4, 0.4);
    pf::Clock::advance(1);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0)) << "the drag scrolled instead";
    EXPECT_GT(table->contentOffset().y, 0);

    // Fixes the offset by hand, so that the rows under the next taps don't depend on where the
    // drag ended.
    table->setContentOffset({ 0, 50 });
    table->layoutIfNeeded();
    driver.tap({ 50, 10 }); // content y 60: row 2 again is at 50...75, so the tap is on row 2
    driver.tap({ 50, 80 }); // content y 130: row 5
    // A tap on the row that is already selected reports another selection without a deselection;
    // moving on to row 5 reports both.
    EXPECT_EQ(rows->events, (std::vector<std::string> { "select 2", "select 2", "deselect 2", "select 5" }));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(5, 0))->isHighlighted());
}

TEST_F(TableViewTouchTest, AHeldRowIsHighlightedUntilTheFingerLifts)
{
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 50, 30 });
    // The highlight is looked for after the finger has rested 0.2 seconds, not at the moment of
    // touching.
    pf::Clock::advance(0.2);
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->isHighlighted());
    driver.up(0);
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->isHighlighted());
    EXPECT_EQ(rows->events, (std::vector<std::string> { "select 1" }));
}

// Two sections of three 20-point rows with a header and a footer each.
class Sections : public pf::TableViewDataSource, public pf::TableViewDelegate {
public:
    int64_t numberOfSectionsInTableView(TableView&) override { return 2; }
    int64_t numberOfRowsInSection(TableView&, int64_t) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override
    {
        return TableViewCell::create("row");
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) override { return 20; }
    // The width of 10 does not last: the table stretches the view to its own 100 points and keeps
    // the height.
    std::shared_ptr<pf::View> viewForHeaderInSection(TableView&, int64_t) override
    {
        return pf::View::create(Rect(0, 0, 10, 15)); // its own height counts
    }
    std::shared_ptr<pf::View> viewForFooterInSection(TableView&, int64_t section) override
    {
        return section == 1 ? pf::View::create(Rect(0, 0, 10, 99)) : nullptr;
    }
    std::optional<double> heightForFooterInSection(TableView&, int64_t section) override
    {
        return section == 1 ? std::optional<double>(5) : std::nullopt; // a height wins over the view's
    }
};

TEST(TableViewLayout, HeadersAndFootersTakeTheirPlacesAroundTheRows)
{
    auto sections = std::make_shared<Sections>();
    auto table = TableView::create(Rect(0, 0, 100, 400), pf::TableViewStyle::Grouped);
    table->setDataSource(sections);
    table->setDelegate(sections);
    table->setTableHeaderView(pf::View::create(Rect(0, 0, 50, 30)));
    table->setTableFooterView(pf::View::create(Rect(0, 0, 50, 12)));
    table->reloadData();
    // 30 header | 15 + 3 × 20 | 15 + 3 × 20 + 5 | 12 footer.
    EXPECT_EQ(table->style(), pf::TableViewStyle::Grouped);
    EXPECT_EQ(table->contentSize().height, 197);
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)), Rect(0, 45, 100, 20));
    // The first section ends at 30 + 75 = 105, and the second one's header takes 15 more, so its
    // first row starts at 120.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 1)), Rect(0, 120, 100, 20));
    EXPECT_EQ(table->headerViewForSection(1)->frame(), Rect(0, 105, 100, 15));
    EXPECT_EQ(table->footerViewForSection(0), nullptr);
    EXPECT_EQ(table->footerViewForSection(1)->frame(), Rect(0, 180, 100, 5));
    EXPECT_EQ(table->tableHeaderView()->frame(), Rect(0, 0, 100, 30));
    EXPECT_EQ(table->tableFooterView()->frame(), Rect(0, 185, 100, 12));

    // Points just inside an edge show where a row begins and ends: 44.9 is still the first header,
    // 45 is row 0, and 104.9 is the last row before 105. Points on headers, on the footer (180 to
    // 185) or above the content belong to no row.
    struct Probe {
        double y;
        std::optional<IndexPath> row;
    } probes[] = {
        { 10, std::nullopt },
        { 44.9, std::nullopt },
        { 45, IndexPath::forRow(0, 0) },
        { 104.9, IndexPath::forRow(2, 0) },
        { 110, std::nullopt },
        { 179, IndexPath::forRow(2, 1) },
        { 182, std::nullopt },
        { -1, std::nullopt },
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(table->indexPathForRowAtPoint({ 50, probe.y }), probe.row) << probe.y;

    // Taking the table header away moves everything up by its 30 points without a reload: 45
    // becomes 15 and 197 becomes 167.
    table->setTableHeaderView(nullptr);
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)), Rect(0, 15, 100, 20));
    EXPECT_EQ(table->contentSize().height, 167);
}

TEST(TableViewNib, ANibBuildsTheTableWithItsFrameAndStyle)
{
    // Only the number 1 gives a grouped table here; a missing value, an unknown number and a
    // string all fall back to plain.
    struct Case {
        pf::Dictionary values;
        pf::TableViewStyle style;
    } cases[] = {
        { { { "style", 1 } }, pf::TableViewStyle::Grouped },
        { {}, pf::TableViewStyle::Plain },
        { { { "style", 7 } }, pf::TableViewStyle::Plain },
        { { { "style", "grouped" } }, pf::TableViewStyle::Plain },
    };
    for (const Case& c : cases) {
        // Each pass registers the same name again, and the new builder must win. It holds its own
        // copy of the values.
        pf::NibRegistry::registerNib("TableNib", [values = c.values](pf::ViewController&) {
            return std::make_shared<TableView>(pf::NibCoder { Rect(0, 0, 320, 200), values });
        });
        auto controller = pf::ViewController::create("TableNib");
        auto table = std::dynamic_pointer_cast<TableView>(controller->view());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->style(), c.style);
        EXPECT_EQ(table->frame(), Rect(0, 0, 320, 200));
        EXPECT_TRUE(table->alwaysBounceVertical());
    }
    // The registry outlives the test, so the name is cleared for whichever test runs next.
    pf::NibRegistry::reset();
}

} // namespace
