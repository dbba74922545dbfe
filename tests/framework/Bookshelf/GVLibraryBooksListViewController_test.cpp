/*
 * Runs a books list in a window with a fake data source and host, and checks the rows, insets,
 * offsets and fading cells that result. The list reads its rows from the source and tells the host
 * what the user did; the source reports its batches back to the list. A move by the user therefore
 * goes from list to host to source and returns as a change. Source contents must be edited before
 * they are reported, because the table then reads the new rows. Time is virtual, so fades can be
 * counted before settle() lets them finish.
 */
#include "framework/Bookshelf/GVLibraryBooksListView.h"
#include "framework/Bookshelf/GVLibraryBooksListViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

using pf::IndexPath;
using pf::Rect;

IndexPath at(uint64_t row, uint64_t section = 0)
{
    // The row comes first and the section defaults to 0, the reverse of the order in which
    // sections[section][row] is indexed.
    return IndexPath::forRow(row, section);
}

// A library item with nothing but a title.
class Item : public pf::ManagedObject {
public:
    std::string title;
};

std::shared_ptr<Item> item(const std::string& title)
{
    // Each call makes a new object, and the source looks objects up by pointer, so two items with
    // one title are still different items.
    auto object = std::make_shared<Item>();
    object->title = title;
    return object;
}

std::string titleOf(const pf::ManagedObjectRef& object)
{
    auto titled = std::dynamic_pointer_cast<Item>(object);
    // Both a null reference and an object that is no Item give "nil", which is how the tap test
    // sees a row without an item.
    return titled ? titled->title : "nil";
}

// Items in sections, changed by the test, which then reports the changes as a fetched batch would.
class ItemsSource : public GVLibraryBooksDataSource {
public:
    void reloadData() override { ++reloads; }
    uint64_t sectionsCount() override { return sections.size(); }
    uint64_t numberOfObjectsInSection(int64_t section) override
    {
        // The sign is tested before the cast, since a negative section would turn into a huge
        // size_t.
        return section >= 0 && size_t(section) < sections.size() ? sections[size_t(section)].size() : 0;
    }
    std::optional<std::vector<pf::ManagedObjectRef>> allObjects() override
    {
        std::vector<pf::ManagedObjectRef> all;
        for (const auto& section : sections)
            all.insert(all.end(), section.begin(), section.end());
        return all;
    }
    pf::ManagedObjectRef objectAtIndexPath(const IndexPath& path) override
    {
        // A path outside the items gives null instead of reading past the vectors; the section is
        // checked first because the row check indexes with it.
        if (path.section() >= sections.size() || path.row() >= sections[path.section()].size())
            return nullptr;
        return sections[path.section()][path.row()];
    }
    std::optional<IndexPath> indexPathForObject(const pf::ManagedObjectRef& object) override
    {
        for (size_t s = 0; s < sections.size(); ++s) {
            for (size_t r = 0; r < sections[s].size(); ++r) {
                if (sections[s][r] == object)
                    return at(r, s);
            }
        }
        return std::nullopt;
    }

    // The section flag selects the fields that count: a section change uses sectionIndex and type,
    // a row change uses from, to and type. An insert has no from and a delete has no to.
    struct Change {
        bool section;
        uint64_t sectionIndex;
        GVLibraryBooksChangeType type;
        std::optional<IndexPath> from;
        std::optional<IndexPath> to;
    };
    // One batch: will, the changes, did.
    void report(const std::vector<Change>& changes)
    {
        // A delegate must be set, as it is used without a check. The sections must already hold
        // the new contents, while the changes describe how they came about.
        auto listener = delegate();
        listener->dataSourceWillChangeContent(*this);
        for (const Change& change : changes) {
            if (change.section)
                listener->dataSourceDidChangeSection(*this, change.sectionIndex, change.type);
            else
                listener->dataSourceDidChangeObject(*this, nullptr, change.from, change.type, change.to);
        }
        listener->dataSourceDidChangeContent(*this);
    }

    std::vector<std::vector<pf::ManagedObjectRef>> sections;
    // Tests compare this with a value taken after the list is shown, so that reloads made while
    // appearing do not count.
    int reloads { 0 };
};

// The list with cells: each row shows its item's title.
class TitledList : public GVLibraryBooksListViewController {
public:
    TitledList()
    {
        static std::once_flag once;
        // A list is built for every test and again for single cases, but the class is registered
        // just once per process.
        std::call_once(once, [] {
            pf::ClassRegistry::shared().registerClass<TitledList>("TestTitledList", "GVLibraryBooksListViewController");
        });
    }
    std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(pf::TableView& table, const IndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("item");
        if (!cell)
            cell = pf::TableViewCell::create("item");
        auto object = dataSource()->objectAtIndexPath(path);
        // Set for new and reused cells alike; a dequeued cell would otherwise keep the title of
        // its former row.
        cell->textLabel()->setText(pf::String(titleOf(object)));
        return cell;
    }
    bool isSectioned() const override { return sectioned; }
    bool sectioned { false };
};

// Records what the list tells its host; moves the item in the source as the host would, which reports it back.
class Host : public GVLibraryBooksViewControllerDelegate {
public:
    void libraryBooksViewControllerDidSelectObject(
        GVLibraryBooksViewController&, const pf::ManagedObjectRef& object) override
    {
        selected.push_back(titleOf(object));
    }
    bool libraryBooksViewControllerIsObjectSelected(GVLibraryBooksViewController&, const pf::ManagedObjectRef&) override
    {
        return false;
    }
    void libraryBooksViewControllerWasSwiped(GVLibraryBooksViewController&, uint64_t) override { }
    void libraryBooksViewControllerSearchTextDidChange(GVLibraryBooksViewController&, const pf::String&) override { }
    void libraryBooksViewControllerDidMoveItemAtIndexPathToIndexPath(
        GVLibraryBooksViewController& controller, const IndexPath& from, const IndexPath& to) override
    {
        auto& list = static_cast<GVLibraryBooksListViewController&>(controller);
        // Read during the callback, because the flag is down again by the time moveRowAtIndexPath
        // returns.
        userDrivenDuringMove = list.changeIsUserDriven();
        auto& rows = source->sections[0];
        // The copy keeps the item alive across the erase. The target index counts rows after the
        // removal: moving 0 to 2 in 0 1 2 3 leaves 1 2 3, then gives 1 2 0 3.
        auto moved = rows[from.row()];
        rows.erase(rows.begin() + int64_t(from.row()));
        rows.insert(rows.begin() + int64_t(to.row()), moved);
        source->report({ { false, 0, GVLibraryBooksChangeMove, from, to } });
    }
    std::shared_ptr<ItemsSource> source;
    std::vector<std::string> selected;
    bool userDrivenDuringMove { false };
};

class LibraryListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the list is built and shown, so that its animations run on the clock
        // the tests advance.
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        pf::testing::resetSharedInstances();
        source = std::make_shared<ItemsSource>();
        fill(6);
        host->source = source;
        list = std::make_shared<TitledList>();
        list->setDataSource(source);
        list->setDelegate(host);
        // Closes the loop: report() reaches the list through this delegate, and the host edits the
        // same source the list reads.
        source->setDelegate(list);
        window = pf::Window::create(Rect(0, 0, 320, 480));
    }
    void TearDown() override
    {
        // The list leaves the window while the clock is still virtual, so settle() can finish what
        // its leaving started before the real clock returns.
        window->setRootViewController(nullptr);
        settle();
        pf::testing::resetAnimations();
        pf::testing::resetSharedInstances();
        pf::Clock::setReal();
    }
    void fill(size_t count)
    {
        // Replaces everything with one section and tells nobody. A table already loaded needs
        // reloadData() to notice.
        source->sections = { {} };
        for (size_t i = 0; i < count; ++i)
            source->sections[0].push_back(item("item " + std::to_string(i)));
        titles = {};
        for (size_t i = 0; i < count; ++i)
            titles.push_back("item " + std::to_string(i));
    }
    void show()
    {
        window->setRootViewController(list);
        window->layoutIfNeeded();
    }
    static void settle()
    {
        // Queued work may start animations, the second of virtual time ends them, and the last run
        // handles what their end has queued.
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(1);
        pf::testing::runMainUntilIdle();
    }
    std::vector<std::string> shownTitles()
    {
        std::vector<std::string> shown;
        auto table = list->tableView();
        // Pending layout has to run first, or the visible rows would be those from before the last
        // change or scroll.
        table->layoutIfNeeded();
        for (const IndexPath& path : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(path);
            shown.push_back(cell ? cell->textLabel()->text().utf8() : "(none)");
        }
        return shown;
    }
    // Row cells on their way in: an opacity animation runs on them.
    size_t fadingInCells()
    {
        size_t count = 0;
        for (const auto& cell : list->tableView()->visibleCells())
            count += cell->layer().animationForKey("opacity") ? 1 : 0;
        return count;
    }
    // Cells still fading out of the table.
    size_t fadingCells()
    {
        size_t count = 0;
        auto visible = list->tableView()->visibleCells();
        for (const auto& view : list->tableView()->subviews()) {
            auto cell = std::dynamic_pointer_cast<pf::TableViewCell>(view);
            // A removed cell stays a subview until its fade ends but is no longer among the
            // visible cells, and that difference is what gets counted.
            if (cell && std::find(visible.begin(), visible.end(), cell) == visible.end())
                ++count;
        }
        return count;
    }

    // Declared first, so it exists before the window and the list and is destroyed after them.
    ScopedMainScreen screen { pf::Size { 320, 480 } };
    std::shared_ptr<ItemsSource> source;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<TitledList> list;
    std::shared_ptr<pf::Window> window;
    std::vector<std::string> titles;
};

TEST_F(LibraryListTest, TheSortingToolbarSitsAtTheBottomUnderTheTable)
{
    show();
    auto root = std::dynamic_pointer_cast<GVLibraryBooksListView>(list->view());
    ASSERT_TRUE(root);
    auto toolbar = list->sortingToolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_TRUE(toolbar->bottom());
    double height = toolbar->frame().size.height;
    EXPECT_GT(height, 0);
    EXPECT_EQ(toolbar->frame(), Rect(0, 480 - height, 320, height));
    // The table ends where the toolbar begins: the two heights add up to the 480 points of the
    // window, with no overlap.
    EXPECT_EQ(list->tableView()->frame(), Rect(0, 0, 320, 480 - height));
    EXPECT_TRUE(list->tableView()->allowsSelectionDuringEditing());
    EXPECT_EQ(shownTitles(), titles) << "the table loaded as it appeared";
    EXPECT_FALSE(list->wantsCollectionAnimation());
    EXPECT_TRUE(list->automaticallyAdjustsTableViewForKeyboard());
}

TEST_F(LibraryListTest, TheKeyboardSetsTheBottomInsetsByHowMuchItCoversTheTable)
{
    show();
    double tableBottom = list->tableView()->frame().maxY();
    struct Case {
        const char* name;
        Rect keyboard; // in the window
        bool adjusts;
        double inset;
    };
    // The inset is the height of the overlap between keyboard and table. In the first case the
    // keyboard starts 216 points above the table's bottom, and its other 100 points lie below the
    // table and add nothing. In the third it starts at x 400, right of a table 320 wide, so it
    // covers nothing.
    const Case cases[] = {
        { "216 points over the bottom", Rect(0, tableBottom - 216, 320, 216 + 100), true, 216 },
        { "below the table", Rect(0, tableBottom, 320, 216), true, 0 },
        { "beside the table", Rect(400, 0, 320, 216), true, 0 },
        { "not adjusting", Rect(0, tableBottom - 216, 320, 300), false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->setAutomaticallyAdjustsTableViewForKeyboard(c.adjusts);
        pf::testing::showKeyboard(c.keyboard, 0.25, 7);
        EXPECT_EQ(list->tableView()->contentInset(), (pf::EdgeInsets { 0, 0, c.inset, 0 }));
        EXPECT_EQ(list->tableView()->scrollIndicatorInsets(), (pf::EdgeInsets { 0, 0, c.inset, 0 }));
        pf::testing::hideKeyboard();
        EXPECT_EQ(list->tableView()->contentInset(), pf::EdgeInsets {});
        settle();
    }

    // Shown, not adjusting, then hidden while adjusting again: nothing changed to undo.
    list->setAutomaticallyAdjustsTableViewForKeyboard(true);
    pf::testing::showKeyboard(Rect(0, 264, 320, 216), 0.25, 7);
    // The keyboard's top is at 264, so the inset is what the table has below that: 216 less the
    // height of the toolbar.
    EXPECT_EQ(list->tableView()->contentInset().bottom, tableBottom - 264);
    window->setRootViewController(nullptr);
    // The list has left the window, so hiding the keyboard no longer reaches it and the inset
    // stays as it was.
    pf::testing::hideKeyboard();
    EXPECT_EQ(list->tableView()->contentInset().bottom, tableBottom - 264) << "no longer observed once gone";
}

TEST_F(LibraryListTest, DataSourceChangesBecomeFadedTableUpdates)
{
    using Rows = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(ItemsSource&)> change;
        Rows shown;
        size_t leaving; // cells fading out
        size_t arriving; // cells fading in
    };
    // A row that is moved or updated counts on both sides, because its old cell fades out while a
    // new one fades in. Deleting the section makes all six cells leave.
    const Case cases[] = {
        { "insert",
            [](ItemsSource& s) {
                s.sections[0].insert(s.sections[0].begin() + 1, item("new"));
                s.report({ { false, 0, GVLibraryBooksChangeInsert, std::nullopt, at(1) } });
            },
            { "item 0", "new", "item 1", "item 2", "item 3", "item 4", "item 5" }, 0, 1 },
        { "delete",
            [](ItemsSource& s) {
                s.sections[0].erase(s.sections[0].begin() + 2);
                s.report({ { false, 0, GVLibraryBooksChangeDelete, at(2), std::nullopt } });
            },
            { "item 0", "item 1", "item 3", "item 4", "item 5" }, 1, 0 },
        { "move as delete and insert",
            [](ItemsSource& s) {
                // Taken before the erase, which drops the vector's reference. With item 0 gone the
                // rest are 1 2 3 4 5, and inserting at 3 gives 1 2 3 0 4 5.
                auto moved = s.sections[0][0];
                s.sections[0].erase(s.sections[0].begin());
                s.sections[0].insert(s.sections[0].begin() + 3, moved);
                s.report({ { false, 0, GVLibraryBooksChangeMove, at(0), at(3) } });
            },
            { "item 1", "item 2", "item 3", "item 0", "item 4", "item 5" }, 1, 1 },
        { "update reloads its row",
            [](ItemsSource& s) {
                // The object stays the same and only its title changes, so the row shows the new
                // title because the update was reported.
                std::static_pointer_cast<Item>(s.sections[0][4])->title = "renamed";
                s.report({ { false, 0, GVLibraryBooksChangeUpdate, at(4), at(4) } });
            },
            { "item 0", "item 1", "item 2", "item 3", "renamed", "item 5" }, 1, 1 },
        { "section insert",
            [](ItemsSource& s) {
                s.sections.insert(s.sections.begin(), { item("top") });
                s.report({ { true, 0, GVLibraryBooksChangeInsert, std::nullopt, std::nullopt } });
            },
            { "top", "item 0", "item 1", "item 2", "item 3", "item 4", "item 5" }, 0, 1 },
        { "section delete",
            [](ItemsSource& s) {
                s.sections.clear();
                s.report({ { true, 0, GVLibraryBooksChangeDelete, std::nullopt, std::nullopt } });
            },
            {}, 6, 0 },
        { "a change of another kind changes nothing",
            [](ItemsSource& s) {
                s.report({ { false, 0, GVLibraryBooksChangeOther, at(0), at(0) } });
            },
            { "item 0", "item 1", "item 2", "item 3", "item 4", "item 5" }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs an untouched list of six items, so the fixture is set up again here and
        // torn down at the end of the pass.
        SetUp();
        show();
        c.change(*source);
        // Both counts must be taken before settle(), which lets the fades finish and the old cells
        // leave the table.
        EXPECT_EQ(fadingCells(), c.leaving) << "cells that left fade out";
        EXPECT_EQ(fadingInCells(), c.arriving);
        EXPECT_EQ(shownTitles(), c.shown);
        settle();
        EXPECT_EQ(fadingCells(), 0u);
        EXPECT_EQ(shownTitles(), c.shown);
        TearDown();
    }
}

TEST_F(LibraryListTest, AMoveTheUserMadeIsReloadedAtTheEndOfItsBatchInsteadOfAnimated)
{
    show();
    int reloadsBefore = source->reloads;
    // Within this one call the list tells the host, the host edits the source, and the source
    // reports the move back as a batch. The list knows the change as the user's own and reloads
    // when the batch ends.
    list->moveRowAtIndexPath(*list->tableView(), at(0), at(2));
    EXPECT_TRUE(host->userDrivenDuringMove);
    EXPECT_FALSE(list->changeIsUserDriven());
    EXPECT_EQ(fadingCells(), 0u) << "no animated rows";
    EXPECT_EQ(source->reloads, reloadsBefore + 1) << "the display repopulated";
    EXPECT_EQ(shownTitles(), (std::vector<std::string> { "item 1", "item 2", "item 0", "item 3", "item 4", "item 5" }));
}

TEST_F(LibraryListTest, ASectionedListReloadsAtTheEndOfTheBatch)
{
    list->sectioned = true;
    show();
    source->sections = { { item("a"), item("b") }, { item("c") } };
    // Reported as a sectioned fetch would: no update was begun, and ending one would be a fault.
    EXPECT_NO_THROW(source->report({ { true, 1, GVLibraryBooksChangeInsert, std::nullopt, std::nullopt },
        { false, 0, GVLibraryBooksChangeDelete, at(3), std::nullopt } }));
    EXPECT_EQ(fadingCells(), 0u);
    EXPECT_EQ(list->tableView()->numberOfSections(), 2);
    EXPECT_EQ(shownTitles(), (std::vector<std::string> { "a", "b", "c" }));
}

TEST_F(LibraryListTest, MultiSelectionEditingShowsNoDeleteControl)
{
    show();
    struct Case {
        bool multiselect;
        bool control;
    };
    // Both passes enter editing without animation. Only the delete control differs, and the text
    // stays at the content margin either way.
    for (const Case c : { Case { false, true }, Case { true, false } }) {
        SCOPED_TRACE(c.multiselect);
        list->setMultiselectEnabled(c.multiselect);
        list->setEditing(true, false);
        list->tableView()->layoutIfNeeded();
        for (const auto& cell : list->tableView()->visibleCells()) {
            EXPECT_TRUE(cell->isEditing());
            EXPECT_EQ(bool(cell->editingControl()), c.control);
            cell->layoutIfNeeded();
            EXPECT_DOUBLE_EQ(cell->textLabel()->frame().origin.x, pf::TableViewCell::contentMargin) << "no indent";
        }
        // Editing has to end here, or the next pass would ask for a state the list is already in
        // and its cells would not enter editing afresh.
        list->setEditing(false, false);
    }
}

// Counts "editing" changes as the container observes them.
class EditingObserver : public pf::KeyValueObserver {
public:
    void observeValueForKeyPath(const pf::String&, pf::Object&, const pf::Dictionary&, void*) override { ++changes; }
    int changes { 0 };
};

TEST_F(LibraryListTest, EditingIsAnnouncedOnceAndTheTableFollows)
{
    show();
    auto observer = std::make_shared<EditingObserver>();
    pf::addObserver(*list, observer, "editing", 0, nullptr);
    list->setEditing(true, false);
    EXPECT_EQ(observer->changes, 1);
    EXPECT_TRUE(list->tableView()->isEditing());
    // Puts the table out of step with the list. Setting the list to the state it already has must
    // bring the table back without a second announcement.
    list->tableView()->setEditing(false, false);
    list->setEditing(true, false);
    EXPECT_EQ(observer->changes, 1) << "the same state only sets the table's";
    EXPECT_TRUE(list->tableView()->isEditing());
    window->setRootViewController(nullptr);
    EXPECT_FALSE(list->isEditing()) << "editing ends when the list goes";
    // Leaving the window ended editing, which is a real change and so the second one announced.
    EXPECT_EQ(observer->changes, 2);
    // The list is still alive here, so the observer can be taken off before both go.
    pf::removeObserver(*list, observer.get(), "editing");
}

TEST_F(LibraryListTest, TapsReportTheItemAndARowBeyondTheItemsReportsNil)
{
    show();
    pf::testing::TouchDriver driver(window);
    // Rows are 44 points high, so y is 98 and falls in row 2, which spans 88 to 132.
    driver.tap({ 100, 44 * 2 + 10 });
    // Called directly because no tap can reach row 9 of six. The source returns null for it and
    // the host records "nil".
    list->didSelectRowAtIndexPath(*list->tableView(), at(9));
    EXPECT_EQ(host->selected, (std::vector<std::string> { "item 2", "nil" }));
    EXPECT_EQ(list->assetAtIndexPath(at(6)), nullptr);
    EXPECT_EQ(list->assetAtIndexPath(at(5)), source->sections[0][5]);
}

TEST_F(LibraryListTest, AFirstAppearanceScrollsTheEmbeddedToolbarAwayOnlyWhenTheContentIsTaller)
{
    auto items = std::make_shared<const std::vector<std::shared_ptr<pf::BarButtonItem>>>(
        std::vector<std::shared_ptr<pf::BarButtonItem>> { list->searchBarItem() });
    struct Case {
        size_t rows;
        double offset;
        bool repeat;
    };
    // Three rows take 132 points and fit the table, so the toolbar stays in view at offset 0.
    // Forty rows take 1760, so the list starts scrolled down by the toolbar's height.
    for (const Case c :
        { Case { 3, 0, false }, Case { 40, GVLibraryBooksViewController::embeddedToolbarHeight, true } }) {
        SCOPED_TRACE(c.rows);
        SetUp();
        // After SetUp, which fills in six items, and before show(), so that the first load already
        // sees the wanted number of rows.
        fill(c.rows);
        list->setEmbeddedToolbarItems(items);
        show();
        EXPECT_EQ(list->tableView()->tableHeaderView(), list->embeddedToolbar()) << "given before the view loaded";
        EXPECT_DOUBLE_EQ(list->tableView()->contentOffset().y, c.offset);
        EXPECT_EQ(list->repeatAppearance(), c.repeat);
        TearDown();
    }
}

TEST_F(LibraryListTest, TheEmbeddedToolbarBecomesTheTableHeader)
{
    show();
    auto items = std::make_shared<const std::vector<std::shared_ptr<pf::BarButtonItem>>>(
        std::vector<std::shared_ptr<pf::BarButtonItem>> { list->searchBarItem() });
    list->setEmbeddedToolbarItems(items);
    auto header = list->tableView()->tableHeaderView();
    ASSERT_TRUE(header);
    EXPECT_EQ(header, list->embeddedToolbar());
    // The first row starts right below the header, so its origin equals the toolbar's height.
    EXPECT_EQ(
        list->tableView()->rectForRowAtIndexPath(at(0)).origin.y, GVLibraryBooksViewController::embeddedToolbarHeight);
    // This is the same shared array, not an equal copy. An empty array, as given below, takes the
    // header away.
    list->setEmbeddedToolbarItems(items);
    EXPECT_EQ(list->tableView()->tableHeaderView(), header) << "the same array changes nothing";
    list->setEmbeddedToolbarItems(std::make_shared<const std::vector<std::shared_ptr<pf::BarButtonItem>>>());
    EXPECT_FALSE(list->tableView()->tableHeaderView());
}

TEST_F(LibraryListTest, TheScrollPositionSurvivesLeavingWithinTheContent)
{
    fill(40); // 40 × 44 = 1760 points
    show();
    // Less than 480, since the sorting toolbar takes its share of the window.
    double visible = list->tableView()->bounds().size.height;
    double end = 1760 - visible;
    struct Case {
        double leftAt;
        double content; // rows when coming back
        double restored;
    };
    // The offset is kept if the content still reaches that far. Left at the end of 40 rows and
    // back with 30, it is cut to 1320 less the visible height; three rows are shorter than the
    // table, so it becomes 0.
    const Case cases[] = {
        { 300, 40, 300 },
        { end, 30, 30 * 44 - visible },
        { end, 3, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leftAt);
        fill(40);
        list->tableView()->reloadData();
        list->tableView()->setContentOffset({ 0, c.leftAt });
        // Leaving the window is what stores the offset, so the rows may change afterwards without
        // losing it.
        window->setRootViewController(nullptr);
        EXPECT_DOUBLE_EQ(list->oldContentOffset().y, c.leftAt);
        fill(size_t(c.content));
        list->tableView()->reloadData();
        show();
        EXPECT_DOUBLE_EQ(list->tableView()->contentOffset().y, c.restored);
    }
}

TEST_F(LibraryListTest, RowsAreFullyVisibleOnlyWhenNothingOfThemIsCut)
{
    fill(40);
    show();
    // Half a row: row 0 spans 0 to 44 and loses its upper half, while row 1 starts at 44 and is
    // whole.
    list->tableView()->setContentOffset({ 0, 22 });
    list->tableView()->layoutIfNeeded();
    auto& rows = source->sections[0];
    EXPECT_FALSE(list->isBookFullyVisible(rows[0])) << "cut at the top";
    EXPECT_TRUE(list->isBookFullyVisible(rows[1]));
    EXPECT_FALSE(list->isBookFullyVisible(rows[39])) << "not among the visible rows";
    // An item the source does not hold has no index path, and the answer is then false.
    EXPECT_FALSE(list->isBookFullyVisible(item("elsewhere")));
    list->scrollToMakeObjectVisible(rows[30]);
    // Row 30 ends at 31 × 44 = 1364, and the table scrolls just far enough to bring that edge to
    // its bottom.
    EXPECT_DOUBLE_EQ(list->tableView()->contentOffset().y, 31 * 44 - list->tableView()->bounds().size.height);
    list->scrollToMakeObjectVisible(rows[30]);
    EXPECT_DOUBLE_EQ(list->tableView()->contentOffset().y, 31 * 44 - list->tableView()->bounds().size.height)
        << "a visible row does not scroll";
}

TEST_F(LibraryListTest, TheSearchFieldIsBuiltOnceAndSearchesOnEveryEdit)
{
    auto field = std::dynamic_pointer_cast<GVSearchField>(list->searchField());
    ASSERT_TRUE(field);
    // A second call returns the same field, so text and settings survive repeated calls.
    EXPECT_EQ(list->searchField(), field);
    EXPECT_EQ(field->frame(), Rect(0, 0, 178, 31));
    EXPECT_EQ(field->placeholder(), "Search");
    EXPECT_EQ(field->returnKeyType(), pf::ReturnKeyType::Search);
    EXPECT_TRUE(field->enablesReturnKeyAutomatically());
    EXPECT_EQ(field->clearButtonMode(), pf::TextFieldViewMode::Always);
    EXPECT_EQ(field->leftViewMode(), pf::TextFieldViewMode::Always);
    EXPECT_TRUE(field->leftView());
    EXPECT_EQ(field->autocorrectionType(), pf::TextAutocorrectionType::No);
    EXPECT_EQ(field->font().pointSize(), 14);
    // The cast compares addresses of the same base class, since a base part need not start where
    // the list object does.
    EXPECT_EQ(field->delegate().get(), static_cast<pf::TextFieldDelegate*>(list.get()));
    EXPECT_EQ(list->textFieldShouldReturn(*field), std::optional<bool>(true));

    show();
    // Read after show(), so that only the reloads caused by the edit are counted.
    int reloads = source->reloads;
    field->sendActionsForControlEvents(pf::ControlEventEditingChanged);
    EXPECT_EQ(source->reloads, reloads + 2) << "the search reloads, then the display repopulates";
}

} // namespace
