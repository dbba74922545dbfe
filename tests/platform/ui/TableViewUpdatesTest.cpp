/*
 * Checks how a table view applies inserted, deleted and reloaded rows and sections. The tests
 * change the model first and then tell the table what changed; the table compares its old counts
 * plus the changes with the model's new counts, and raises when they disagree. Cell texts and
 * frames are compared right after a change, and the animations are then followed on a virtual
 * clock that the tests move by hand. The fixture keeps a six-row table in a window, while the
 * title and first-load tests at the end build tables of their own.
 */
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::IndexPath;
using pf::Rect;
using pf::TableView;
using pf::TableViewCell;
using pf::TableViewRowAnimation;

// Sections of named rows; each cell's label shows its row's name. Counts how often the table asks for counts.
class Model : public pf::TableViewDataSource, public pf::TableViewDelegate {
public:
    int64_t numberOfSectionsInTableView(TableView&) override
    {
        ++countQueries;
        return int64_t(sections.size());
    }
    int64_t numberOfRowsInSection(TableView&, int64_t section) override
    {
        // The index is not range-checked, so the table may ask only about sections the model has
        // just reported.
        return int64_t(sections[size_t(section)].size());
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = TableViewCell::create("row");
        // Written on every request, since a dequeued cell may still show the name of the row it
        // served before.
        cell->textLabel()->setText(pf::String(sections[path.section()][path.row()]));
        return cell;
    }
    std::vector<std::vector<std::string>> sections;
    // Counts questions about sections, not about rows; comparing it before and after a call shows
    // whether the table consulted the model.
    int countQueries { 0 };
};

IndexPath at(uint64_t row, uint64_t section = 0)
{
    return IndexPath::forRow(row, section);
}

class TableViewUpdatesTest : public ::testing::Test {
protected:
    // Tests that loop over cases also call this by hand, so it must build everything anew: a fresh
    // window and table each time, and the same model object with its rows put back. Rows 0 to 3,
    // "a" to "d", show at first.
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        model->sections = { { "a", "b", "c", "d", "e", "f" } };
        window = pf::Window::create(Rect(0, 0, 320, 480));
        table = TableView::create(Rect(0, 0, 100, 100));
        table->setRowHeight(25);
        table->setDataSource(model);
        table->setDelegate(model);
        window->addSubview(table);
        table->reloadData();
    }
    void TearDown() override
    {
        settle();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    // The order matters: queued work runs before time passes, then a second goes by, and the
    // second run handles what came due meanwhile. After this, cells that faded out should have
    // left the table.
    static void settle()
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(1);
        pf::testing::runMainUntilIdle();
    }
    // The texts of the cells in the rows that show, top to bottom.
    std::vector<std::string> shown()
    {
        std::vector<std::string> texts;
        for (const IndexPath& path : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(path);
            // A visible row without a cell becomes "(none)", so the comparison of texts fails
            // readably instead of reading through a null pointer.
            texts.push_back(cell ? cell->textLabel()->text().utf8() : "(none)");
            // Each use of this helper thus checks the layout too. For a missing cell the empty
            // rectangle is compared with the row's place.
            EXPECT_EQ(cell ? cell->frame() : Rect(), table->rectForRowAtIndexPath(path)) << texts.back();
        }
        return texts;
    }
    // Cells still in the table that are no row's cell any more.
    size_t leavingCells()
    {
        // Walks the subviews and leaves out those that visibleCells() lists. While a deleted row
        // fades, its cell is still a subview but no longer listed, so it counts as one.
        size_t count = 0;
        for (const auto& view : table->subviews()) {
            auto cell = std::dynamic_pointer_cast<TableViewCell>(view);
            if (!cell)
                continue;
            bool current = false;
            for (const auto& visible : table->visibleCells())
                current |= visible == cell;
            count += current ? 0 : 1;
        }
        return count;
    }
    static double shownAlpha(const std::shared_ptr<TableViewCell>& cell)
    {
        // Reads the value the layer shows at this moment of an animation, whereas alpha() gives
        // the value set on the view. std::get throws if the layer holds something other than a
        // double.
        return std::get<double>(cell->layer().presentationValue("opacity"));
    }

    ScopedMainScreen screen;
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewUpdatesTest, ChangesMoveTheStayingRowsAndBringTheNewOnes)
{
    using Sections = std::vector<std::vector<std::string>>;
    // The model is set to "after", "change" tells the table about it, and "shown" lists the texts
    // expected in the first visible rows.
    struct Case {
        const char* name;
        Sections after;
        std::function<void(TableView&)> change;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        { "insert at the top", { { "x", "a", "b", "c", "d", "e", "f" } },
            [](TableView& t) { t.insertRowsAtIndexPaths({ at(0) }, TableViewRowAnimation::Fade); },
            { "x", "a", "b", "c" } },
        { "delete two", { { "a", "d", "e", "f" } },
            [](TableView& t) {
                // Both indexes count in the old rows, "b" at 1 and "c" at 2, and they need not be
                // given in ascending order.
                t.deleteRowsAtIndexPaths({ at(2), at(1) }, TableViewRowAnimation::Fade);
            },
            { "a", "d", "e", "f" } },
        { "move as delete and insert", { { "b", "c", "a", "d", "e", "f" } },
            [](TableView& t) {
                t.beginUpdates();
                // A deletion counts in the old rows and an insertion in the new ones: "a" leaves
                // index 0 and comes back at index 2, after "b" and "c".
                t.deleteRowsAtIndexPaths({ at(0) }, TableViewRowAnimation::Fade);
                t.insertRowsAtIndexPaths({ at(2) }, TableViewRowAnimation::Fade);
                t.endUpdates();
            },
            { "b", "c", "a", "d" } },
        { "reload shows the new content", { { "a", "B", "c", "d", "e", "f" } },
            [](TableView& t) { t.reloadRowsAtIndexPaths({ at(1) }, TableViewRowAnimation::Fade); },
            { "a", "B", "c", "d" } },
        { "insert a section above", { { "p", "q" }, { "a", "b", "c", "d", "e", "f" } },
            [](TableView& t) { t.insertSections({ 0 }, TableViewRowAnimation::Fade); }, { "p", "q", "a", "b" } },
        { "delete rows of a deleted section with it", Sections {},
            [](TableView& t) {
                // The section takes its rows along, so naming row 0 as well must not count as a
                // second change.
                t.beginUpdates();
                t.deleteRowsAtIndexPaths({ at(0) }, TableViewRowAnimation::Fade);
                t.deleteSections({ 0 }, TableViewRowAnimation::Fade);
                t.endUpdates();
            },
            {} },
        { "without animation", { { "a", "c", "d", "e", "f" } },
            [](TableView& t) { t.deleteRowsAtIndexPaths({ at(1) }, TableViewRowAnimation::None); },
            { "a", "c", "d", "e" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest already ran its own set-up, and its tear-down still follows the loop, so both must
        // bear being run repeatedly.
        SetUp();
        // The model has to change before the table is told, because applying the change reads the
        // new counts from it.
        model->sections = c.after;
        c.change(*table);
        // The new rows are in place at once; the animation affects only how they appear until the
        // clock has moved on.
        EXPECT_EQ(shown(), c.shown);
        settle();
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(leavingCells(), 0u) << "the cells that left are gone once they have faded";
        EXPECT_EQ(table->numberOfSections(), int64_t(c.after.size()));
        TearDown();
    }
}

TEST_F(TableViewUpdatesTest, LeavingRowsFadeOutAndComingRowsFadeInOnTheClock)
{
    // Both cells are fetched before the batch, since index 1 names a different row afterwards.
    auto b = table->cellForRowAtIndexPath(at(1));
    auto c = table->cellForRowAtIndexPath(at(2));
    model->sections = { { "a", "x", "c", "d", "e", "f" } };
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({ at(1) }, TableViewRowAnimation::Fade);
    table->insertRowsAtIndexPaths({ at(1) }, TableViewRowAnimation::Fade);
    table->endUpdates();
    auto x = table->cellForRowAtIndexPath(at(1));
    ASSERT_TRUE(x);
    // The cell of "b" is still fading in the table, so "x" can't have been given it.
    EXPECT_NE(x, b);
    EXPECT_EQ(table->cellForRowAtIndexPath(at(2)), c) << "a staying row keeps its cell";
    EXPECT_EQ(b->superview().get(), table.get()) << "still fading out";
    pf::testing::runMainUntilIdle();
    pf::Clock::advance(TableView::rowAnimationDuration / 2);
    // The wide bounds ask only that the fade is under way, without relying on its exact curve.
    EXPECT_GT(shownAlpha(b), 0.05);
    EXPECT_LT(shownAlpha(b), 0.95);
    EXPECT_GT(shownAlpha(x), 0.05);
    EXPECT_LT(shownAlpha(x), 0.95);
    // Together with the half already passed this makes one and a half durations, well beyond the
    // end.
    pf::Clock::advance(TableView::rowAnimationDuration);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_DOUBLE_EQ(b->alpha(), 1) << "ready for reuse";
    EXPECT_DOUBLE_EQ(shownAlpha(x), 1);
}

TEST_F(TableViewUpdatesTest, StayingRowsSlideToTheirNewPlaces)
{
    auto c = table->cellForRowAtIndexPath(at(2));
    model->sections = { { "a", "c", "d", "e", "f" } };
    table->deleteRowsAtIndexPaths({ at(1) }, TableViewRowAnimation::Fade);
    // The frame jumps to the new place immediately; only the value the layer presents travels
    // there.
    EXPECT_EQ(c->frame(), Rect(0, 25, 100, 25));
    pf::testing::runMainUntilIdle();
    pf::Clock::advance(TableView::rowAnimationDuration / 2);
    // The position is the middle of the row, 12.5 below its top, so it goes from 62.5 to 37.5 and
    // must lie between 38.5 and 61.5 halfway through.
    double y = std::get<pf::Point>(c->layer().presentationValue("position")).y;
    EXPECT_GT(y, 25 + 12.5 + 1) << "on its way up from 50";
    EXPECT_LT(y, 50 + 12.5 - 1);
}

TEST_F(TableViewUpdatesTest, NestedBatchesApplyOnceAtTheOutermostEnd)
{
    int before = model->countQueries;
    model->sections = { { "a", "b", "c", "d", "e", "f", "g", "h" } };
    table->beginUpdates();
    table->beginUpdates();
    table->insertRowsAtIndexPaths({ at(6) }, TableViewRowAnimation::Fade);
    table->endUpdates();
    EXPECT_EQ(model->countQueries, before) << "an inner end applies nothing";
    // Until the outermost end the table answers from its old state, though the model already has
    // eight rows.
    EXPECT_EQ(table->numberOfRowsInSection(0), 6);
    // This insertion still joins the open outer batch. Had the inner end applied the first one, 6
    // + 1 rows would have met the model's 8 and raised.
    table->insertRowsAtIndexPaths({ at(7) }, TableViewRowAnimation::Fade);
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 8);
    EXPECT_GT(model->countQueries, before);
}

TEST_F(TableViewUpdatesTest, CountsThatDisagreeWithTheChangesRaiseAndLeaveTheTableAsItWas)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> after;
        std::function<void(TableView&)> change;
    };
    // Several cases have counts that add up, so only the index can give them away: deleting row 6
    // of rows 0 to 5 leaves the expected 5, and inserting at 9 gives the expected 7, though 6 is
    // the last valid place.
    const Case cases[] = {
        { "row inserted but not in the data", { { "a", "b", "c", "d", "e", "f" } },
            [](TableView& t) { t.insertRowsAtIndexPaths({ at(0) }, TableViewRowAnimation::Fade); } },
        { "row removed from the data but not deleted", { { "a", "b", "c", "d", "e" } },
            [](TableView& t) {
                // Even an empty batch compares counts: the table knows 6 rows and the model now
                // has 5.
                t.beginUpdates();
                t.endUpdates();
            } },
        { "delete a row that is not there", { { "a", "b", "c", "d", "e" } },
            [](TableView& t) { t.deleteRowsAtIndexPaths({ at(6) }, TableViewRowAnimation::Fade); } },
        { "insert past the end", { { "a", "b", "c", "d", "e", "f", "g" } },
            [](TableView& t) { t.insertRowsAtIndexPaths({ at(9) }, TableViewRowAnimation::Fade); } },
        { "section count", { { "a", "b", "c", "d", "e", "f" }, { "g" } },
            [](TableView& t) { t.reloadRowsAtIndexPaths({ at(0) }, TableViewRowAnimation::Fade); } },
        { "delete a section that is not there", {},
            [](TableView& t) { t.deleteSections({ 1 }, TableViewRowAnimation::Fade); } },
        { "delete and reload the same row", { { "a", "b", "c", "d", "e" } },
            [](TableView& t) {
                // One deletion explains the 5 rows left, so it is the reload of the same row that
                // makes this batch invalid.
                t.beginUpdates();
                t.deleteRowsAtIndexPaths({ at(1) }, TableViewRowAnimation::Fade);
                t.reloadRowsAtIndexPaths({ at(1) }, TableViewRowAnimation::Fade);
                t.endUpdates();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Kept to show that after the exception row 0 still has the very same cell, not merely an
        // equal one.
        auto first = table->cellForRowAtIndexPath(at(0));
        model->sections = c.after;
        try {
            c.change(*table);
            ADD_FAILURE() << "no exception";
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.name(), "InternalInconsistencyException");
            EXPECT_TRUE(exception.reason().hasPrefix("Invalid update: ")) << exception.reason().utf8();
        }
        EXPECT_EQ(table->numberOfSections(), 1);
        EXPECT_EQ(table->numberOfRowsInSection(0), 6);
        EXPECT_EQ(table->cellForRowAtIndexPath(at(0)), first);
        // The failed batch is forgotten: a good one afterwards applies by itself.
        model->sections = { { "a", "b", "c", "d", "e", "f" } };
        table->reloadRowsAtIndexPaths({ at(0) }, TableViewRowAnimation::None);
        EXPECT_EQ(table->numberOfRowsInSection(0), 6);
        TearDown();
    }
    // This is the last case's table. Its failed batch must have closed its nesting as well, or
    // this end would find a begin to match.
    EXPECT_THROW(table->endUpdates(), pf::Exception) << "an end without a begin";
}

TEST_F(TableViewUpdatesTest, TheSelectionFollowsItsRowAndGoesWithIt)
{
    table->selectRowAtIndexPath(at(2), false);
    model->sections = { { "x", "a", "b", "c", "d", "e", "f" } };
    table->insertRowsAtIndexPaths({ at(0) }, TableViewRowAnimation::Fade);
    // One row came in above the selected "c", so its index goes from 2 to 3.
    EXPECT_EQ(table->indexPathForSelectedRow(), at(3));
    EXPECT_TRUE(table->cellForRowAtIndexPath(at(3))->isSelected());
    model->sections = { { "x", "a", "b", "d", "e", "f" } };
    // Row 3 is "c" itself. The selection must end with it and not pass to "d", which takes over
    // index 3.
    table->deleteRowsAtIndexPaths({ at(3) }, TableViewRowAnimation::Fade);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TableViewUpdatesTest, VisibleRowsComeFromTheGeometryEvenWithoutCells)
{
    // No layout follows, so cells can't be relied on here. The view spans 30 to 130, which touches
    // row 1 (25 to 50) through row 5 (125 to 150), five rows where an aligned offset shows four.
    table->setContentOffset({ 0, 30 });
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath> { at(1), at(2), at(3), at(4), at(5) }));
}

} // namespace

namespace {

// Two sections; only the first has a title.
class Titled : public Model {
public:
    pf::String titleForHeaderInSection(TableView&, int64_t section) override
    {
        return section == 0 ? pf::String("First") : pf::String("");
    }
};

TEST(TableViewTitles, ATitleGivesItsSectionAHeaderLabel)
{
    auto titled = std::make_shared<Titled>();
    titled->sections = { { "a" }, { "b" } };
    auto table = TableView::create(Rect(0, 0, 100, 300));
    table->setDataSource(titled);
    table->setDelegate(titled);
    table->reloadData();
    // The cast gives null for any other kind of view, so the check below also proves that the
    // table made a label.
    auto label = std::dynamic_pointer_cast<pf::Label>(table->headerViewForSection(0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "First");
    EXPECT_EQ(label->frame(), Rect(0, 0, 100, TableView::titleHeaderHeight));
    EXPECT_EQ(table->rectForRowAtIndexPath(at(0)).origin.y, TableView::titleHeaderHeight);
    EXPECT_FALSE(table->headerViewForSection(1)) << "an empty title gives no header";
    // No row height was set, so the row of the first section takes 44 points; the second section
    // adds nothing before its own row.
    EXPECT_EQ(table->rectForRowAtIndexPath(at(0, 1)).origin.y, TableView::titleHeaderHeight + 44);
}

} // namespace

namespace {

TEST(TableViewLoading, ATableNeverReloadedLoadsAtItsFirstLayoutAndUpdatesJustLoadIt)
{
    auto model = std::make_shared<Model>();
    model->sections = { { "a", "b" } };
    struct Case {
        const char* name;
        std::function<void(TableView&)> first;
    };
    const Case cases[] = {
        { "layout", [](TableView& t) { t.layoutIfNeeded(); } },
        { "an update", [](TableView& t) { t.insertRowsAtIndexPaths({ at(0) }, TableViewRowAnimation::Fade); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new table, since a first load happens once; the model is shared
        // because neither case changes it.
        auto table = TableView::create(Rect(0, 0, 100, 100));
        table->setDataSource(model);
        // Setting the data source alone loads nothing; the count stays 0 until the first layout or
        // update.
        EXPECT_EQ(table->numberOfSections(), 0);
        EXPECT_NO_THROW(c.first(*table));
        EXPECT_EQ(table->numberOfRowsInSection(0), 2);
        // Two rows at 44 points each, as no height was set.
        EXPECT_EQ(table->contentSize().height, 88);
        table->layoutIfNeeded();
        EXPECT_EQ(table->visibleCells().size(), 2u);
    }
}

} // namespace
