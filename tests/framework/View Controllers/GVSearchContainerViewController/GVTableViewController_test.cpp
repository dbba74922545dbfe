/*
 * Checks how a table view controller comes by its table, serves it, and treats the selection when
 * the view appears. Asking for view() is what loads the table, either built by the controller or
 * delivered by a registered nib, so the tests ask for the view before they use the table. The nib
 * registry and the clock are shared by the whole process, and the fixture resets both after each
 * test.
 */
#include "framework/View Controllers/GVTableViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::IndexPath;
using pf::Rect;

// Three rows, so that a row can be selected.
class ThreeRows : public GVTableViewController {
public:
    using GVTableViewController::GVTableViewController;
    int64_t numberOfRowsInSection(pf::TableView&, int64_t) override { return 3; }
    std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(pf::TableView&, const IndexPath&) override
    {
        return pf::TableViewCell::create("row");
    }
};

class OtherSource : public pf::TableViewDataSource {
public:
    int64_t numberOfRowsInSection(pf::TableView&, int64_t) override { return 0; }
    std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(pf::TableView&, const IndexPath&) override
    {
        return nullptr;
    }
};

class GVTableViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override { pf::Clock::setVirtual(); }
    // Work still queued is run while the clock is virtual; the real clock returns last.
    void TearDown() override
    {
        pf::NibRegistry::reset();
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    ScopedMainScreen screen;
};

TEST_F(GVTableViewControllerTest, MakesATableOfTheApplicationFrameAndServesIt)
{
    auto controller = GVTableViewController::create(pf::TableViewStyle::Grouped);
    EXPECT_EQ(controller->tableViewStyle(), pf::TableViewStyle::Grouped);
    // Asking for the table does not load the view, so this has to come before the first call of
    // view() to see null.
    auto table = controller->tableView();
    EXPECT_EQ(table, nullptr) << "made when the view loads";
    EXPECT_EQ(controller->view(), controller->tableView());
    table = controller->tableView();
    EXPECT_EQ(table->frame(), pf::Screen::mainScreen()->applicationFrame());
    EXPECT_EQ(table->style(), pf::TableViewStyle::Grouped);
    EXPECT_EQ(table->dataSource(), controller);
    EXPECT_EQ(table->delegate(), controller);
    // Without overrides the controller serves an empty table, with no rows and a null cell.
    EXPECT_EQ(controller->numberOfRowsInSection(*table, 0), 0);
    EXPECT_EQ(controller->cellForRowAtIndexPath(*table, IndexPath::forRow(0, 0)), nullptr);

    controller->setEditing(true, false);
    EXPECT_TRUE(table->isEditing());
    controller->viewDidAppear(false);
    EXPECT_EQ(table->scrollIndicatorFlashes(), 1u);
}

TEST_F(GVTableViewControllerTest, BeforeAppearingAnEmptyTableReloadsAndAFullOneClearsItsSelectionOnlyWhenAsked)
{
    struct Case {
        bool reloadedBefore;
        bool clears;
        bool selectedAfter;
    } cases[] = {
        { false, true, false }, // reloaded instead, with nothing to have selected before
        { true, true, false },
        { true, false, true },
    };
    for (const Case& c : cases) {
        auto controller = std::make_shared<ThreeRows>();
        controller->setClearsSelectionOnViewWillAppear(c.clears);
        auto table = controller->tableView();
        controller->view();
        table = controller->tableView();
        // Reloading first gives the table its three rows, so viewWillAppear finds it full and the
        // flag decides about the selection: with (true, false) row 1 stays selected, with (true,
        // true) it is cleared.
        if (c.reloadedBefore)
            table->reloadData();
        table->selectRowAtIndexPath(IndexPath::forRow(1, 0), false);
        controller->viewWillAppear(false);
        EXPECT_EQ(table->numberOfSections(), 1);
        EXPECT_EQ(table->indexPathForSelectedRow().has_value(), c.selectedAfter) << c.reloadedBefore << " " << c.clears;
    }
}

TEST_F(GVTableViewControllerTest, ANibMustBringATableViewWhichKeepsItsOwnDataSource)
{
    pf::NibRegistry::registerNib("Empty", [](pf::ViewController&) { return pf::View::create(Rect(0, 0, 10, 10)); });
    auto empty = std::make_shared<GVTableViewController>(pf::TableViewStyle::Plain, "Empty");
    // The factory above returns a plain view and never calls setTableView, so loading has to
    // throw; returning normally is recorded as a failure.
    try {
        empty->view();
        ADD_FAILURE() << "no exception";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.name(), pf::String(pf::InternalInconsistencyException));
        EXPECT_EQ(exception.reason(),
            pf::String("-[TableViewController loadView] loaded the \"Empty\" nib but didn't get a TableView."));
    }

    auto source = std::make_shared<OtherSource>();
    // The factory hands its table to the owner through setTableView, as a nib's connections would.
    // The cast holds because the controller loading this nib is a GVTableViewController.
    pf::NibRegistry::registerNib("List", [source](pf::ViewController& owner) {
        auto table = pf::TableView::create(Rect(0, 0, 100, 200));
        table->setDataSource(source);
        static_cast<GVTableViewController&>(owner).setTableView(table);
        return table;
    });
    auto listed = std::make_shared<GVTableViewController>(pf::TableViewStyle::Plain, "List");
    EXPECT_EQ(listed->view(), listed->tableView());
    // The table arrived with a data source and no delegate, so the controller fills in just the
    // delegate.
    EXPECT_EQ(listed->tableView()->dataSource(), source);
    EXPECT_EQ(listed->tableView()->delegate(), listed);
}

} // namespace
