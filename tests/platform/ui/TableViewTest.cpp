#include "platform/ui/TableView.h"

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
    int made { 0 };
    std::vector<std::string> events;
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = TableView::create(Rect(0, 0, 100, 100));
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
    EXPECT_EQ(rows->events, (std::vector<std::string> { "deselect 1", "select 2" }));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->isSelected());

    table->deselectRowAtIndexPath(IndexPath::forRow(5, 0), false);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0)) << "only the selected row deselects";
    table->deselectRowAtIndexPath(IndexPath::forRow(2, 0), true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());
}

TEST_F(TableViewTest, ReloadDropsASelectionThatNoLongerExistsAndReusedCellsComeBackClean)
{
    table->selectRowAtIndexPath(IndexPath::forRow(3, 0), false);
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

} // namespace
