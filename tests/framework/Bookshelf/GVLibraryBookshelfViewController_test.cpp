/*
 * Drives a shelf screen in a window with simulated touches, advanced time and saved changes to a
 * set of books, then compares the grid with what the model holds. A typical test adds books, shows
 * the shelf, changes the model or touches the grid, and advances time so that delays and
 * animations finish before it checks. The tests of data source reports clear the grid's recorded
 * calls after showing, so the lists they compare hold what the change caused. Device metrics,
 * scroll restoring and echoed moves are parameter tables.
 */
#include "ShelfControllerFixture.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/text/Locale.h"
#include "platform/ui/TouchDriver.h"

#include <ostream>

namespace {

using namespace shelf_controller_test;
using pf::Point;
using pf::Rect;
using pf::Size;
using Calls = std::vector<std::string>;

// The table cases below print as their names.
template <typename Case>
requires requires(const Case& c)
{
    c.name;
}
// The constraint keeps this operator to types with a name member, so it does not compete for other
// types that have their own way of printing.
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

struct MetricsCase {
    const char* name;
    pf::UserInterfaceIdiom idiom;
    // Without a value the idiom decides: 192 on the tablet, 139 on the phone.
    std::optional<double> shelfHeight; // none: the default
    double expectedShelfHeight;
    pf::EdgeInsets gridInset;
    // The width is the gap between columns and the height the gap between rows. On the phone the
    // height is the shelf height less 80, so shelves of 150 give 70.
    Size spacing;
};

class ShelfMetrics : public ShelfControllerTest, public ::testing::WithParamInterface<MetricsCase> { };

TEST_P(ShelfMetrics, TheGridTakesTheDevicesInsetsSpacingAndGrabDelays)
{
    const MetricsCase& c = GetParam();
    // The idiom is set before the shelf is shown, so that its metrics are chosen for this device.
    device.set(c.idiom, pf::InterfaceOrientation::Portrait);
    addBooks(3);
    show({ 768, 1024 }, c.shelfHeight);
    EXPECT_EQ(shelf->shelfHeight(), c.expectedShelfHeight);
    auto& grid = *shelf->gridView();
    EXPECT_EQ(grid.gridInset(), c.gridInset);
    EXPECT_EQ(grid.minimumGridSpacing(), c.spacing);
    EXPECT_EQ(grid.cellSize(), TestShelf::coverSize);
    // Tests that grab a cell hold for 0.6 or 0.8, just past this delay; a longer delay here would
    // make their holds too short.
    EXPECT_EQ(grid.grabTimerDelayEditing(), 0.5);
    EXPECT_EQ(grid.grabTimerDelayNotEditing(), 0.5);
    EXPECT_TRUE(grid.tapAndHoldToReorder());
    EXPECT_TRUE(grid.tapToSelectMode());
    EXPECT_TRUE(grid.isExclusiveTouch());
    EXPECT_FALSE(grid.delaysContentTouches());
    EXPECT_EQ(grid.orientation(), 1);
    // The embedded toolbar heads the grid, scrolled just out of view on the first appearance.
    ASSERT_TRUE(shelf->embeddedToolbar());
    EXPECT_EQ(grid.gridViewHeader(), shelf->embeddedToolbar());
    EXPECT_EQ(grid.contentOffset(), (Point { 0, 62 }));
    EXPECT_TRUE(shelf->repeatAppearance());
    EXPECT_EQ(shelf->background()->shelfHeight(), c.expectedShelfHeight);
    EXPECT_EQ(grid.superview(), shelf->view());
    // Subviews are ordered from back to front, so the first one is the lowest.
    EXPECT_EQ(shelf->view()->subviews().front(), shelf->background()) << "the grid lies above the background";
    EXPECT_EQ(shelf->view()->gestureRecognizers().size(), 2u);
}

// The two rows with shelves of 150 show where the idioms part: the phone's row gap grows from 59
// to 70, while the tablet's stays at 42 although its shelves shrink from 192.
INSTANTIATE_TEST_SUITE_P(Devices, ShelfMetrics,
    ::testing::Values(
        MetricsCase { "tablet", pf::UserInterfaceIdiom::Pad, std::nullopt, 192, { 82, 42, 18, 42 }, { 46, 42 } },
        MetricsCase { "phone", pf::UserInterfaceIdiom::Phone, std::nullopt, 139, { 74, 26, 15, 25 }, { 23, 139 - 80 } },
        // The vertical spacing on a phone follows the shelf: the gap a shelf leaves above its cover.
        MetricsCase {
            "phone_shelves_of_150", pf::UserInterfaceIdiom::Phone, 150, 150, { 74, 26, 15, 25 }, { 23, 150 - 80 } },
        MetricsCase { "tablet_shelves_of_150", pf::UserInterfaceIdiom::Pad, 150, 150, { 82, 42, 18, 42 }, { 46, 42 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShelfControllerTest, TheSearchFieldIsBuiltOnceForWhiteTextOnTheShelf)
{
    // The first preferred language decides the alignment: Arabic before English gives right, but
    // Hebrew after English leaves it left.
    struct Case {
        std::vector<pf::String> languages;
        pf::TextField::Alignment alignment;
    } cases[] = {
        { { "en" }, pf::TextField::Alignment::Left },
        { { "ar", "en" }, pf::TextField::Alignment::Right },
        { { "en", "he" }, pf::TextField::Alignment::Left },
    };
    for (const auto& c : cases) {
        // The languages are set before the controller is made, and each case makes its own
        // controller, because a field once built is kept and would not show a later change.
        pf::Locale::setPreferredLanguages(c.languages);
        auto controller = TestShelf::create();
        auto field = std::dynamic_pointer_cast<GVSearchField>(controller->searchField());
        ASSERT_TRUE(field);
        EXPECT_EQ(controller->searchField(), field) << "kept";
        EXPECT_EQ(field->textAlignment(), c.alignment) << c.languages.front().utf8();
        EXPECT_EQ(field->frame(), Rect(0, 0, 178, 31));
        EXPECT_EQ(field->font().pointSize(), 14);
        EXPECT_EQ(field->textColor(), pf::Color::white());
        EXPECT_EQ(field->placeholderTextColor(), pf::Color::white().withAlpha(0.7));
        EXPECT_EQ(field->placeholder(), pf::String("Search"));
        EXPECT_EQ(field->returnKeyType(), pf::ReturnKeyType::Search);
        EXPECT_TRUE(field->enablesReturnKeyAutomatically());
        EXPECT_EQ(field->clearButtonMode(), pf::TextFieldViewMode::Always);
        EXPECT_EQ(field->autocorrectionType(), pf::TextAutocorrectionType::No);
        EXPECT_EQ(field->delegate(), controller);
    }
    // The preferred languages are shared by the whole process, so they are emptied again for the
    // tests that follow.
    pf::Locale::setPreferredLanguages({});
}

TEST_F(ShelfControllerTest, TypingInTheSearchFieldSearchesAndStopsReordering)
{
    addBooks(6);
    show({ 320, 480 });
    auto field = shelf->searchField();
    auto& grid = shelf->grid();
    pf::testing::TouchDriver fingers(window);
    // Presses the centre of the first cell for longer than the grab delay and tells whether it was
    // grabbed. The answer is read before the finger lifts, since lifting ends the grab; the time
    // advanced afterwards lets the grid settle before the next hold.
    auto holdOnFirstCell = [&] {
        pf::Rect rect = grid.rectForCellAtIndex(0);
        // Cell rectangles are in content coordinates and touches in window coordinates, so the
        // scroll offset is taken off. With the grid at 62, a point at content height 162 is
        // touched at 100.
        fingers.down(0, { rect.midX(), rect.midY() - grid.contentOffset().y });
        advance(0.6);
        bool grabbed = static_cast<bool>(grid.grabbedCell());
        fingers.up(0);
        advance(1);
        return grabbed;
    };
    EXPECT_EQ(grid.delegate()->gridViewCanMoveCellAtIndex(grid, 0), true);
    EXPECT_TRUE(holdOnFirstCell()) << "a hold grabs while no search text is set";

    // The field's own action: every edit searches, and the display repopulates.
    field->becomeFirstResponder();
    field->insertText("b1");
    EXPECT_EQ(shelf->searchText(), pf::String("b1"));
    EXPECT_EQ(grid.delegate()->gridViewCanMoveCellAtIndex(grid, 0), false);
    EXPECT_FALSE(holdOnFirstCell()) << "no grab while a search text is set";
    // Neither hold reports a move: the first released its cell where it was grabbed, and the
    // second grabbed nothing.
    EXPECT_TRUE(host->moves.empty());

    // An empty text counts as no search, so reordering is allowed again.
    shelf->setSearchText("");
    EXPECT_TRUE(holdOnFirstCell());
}

TEST_F(ShelfControllerTest, TheSearchFieldGivesUpTheKeyboardOnReturnOnADragAndWhenTheShelfLeaves)
{
    // Enough books to make the content taller than the window, so that the drag below really
    // scrolls.
    addBooks(40);
    show({ 320, 480 });
    EXPECT_EQ(shelf->gridView()->scrollIndicatorFlashes(), 1u) << "flashed on appearing";
    auto field = shelf->searchField();
    // The field needs a place in the window before it can take the keyboard.
    shelf->embeddedToolbar()->addSubview(field);
    pf::testing::TouchDriver fingers(window);
    // Three separate ways to lose the keyboard. The loop gives the field focus again before each,
    // so no case leans on the one before it.
    struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        { "return", [&] { EXPECT_EQ(shelf->textFieldShouldReturn(*field), true); } },
        { "drag",
            [&] {
                fingers.drag({ 160, 400 }, { 160, 200 }, 10, 0.3);
            } },
        { "leaving",
            [&] {
                // Taking the shelf out of the window is what should end the typing; putting it
                // back leaves the window as the test found it.
                window->setRootViewController(nullptr);
                window->setRootViewController(shelf);
            } },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(field->becomeFirstResponder()) << c.name;
        c.act();
        EXPECT_FALSE(field->isFirstResponder()) << c.name;
        advance(1);
    }
}

TEST_F(ShelfControllerTest, TheBackgroundFollowsTheScrollOneToOne)
{
    addBooks(40);
    show({ 320, 480 });
    auto& grid = shelf->grid();
    struct Step {
        double y;
        pf::EdgeInsets contentInset;
        Point background;
    };
    // Offset y + inset top - the 62-point toolbar; x + inset left.
    const Step steps[] = {
        { 62, {}, { 0, 0 } },
        { 162, {}, { 0, 100 } },
        { 262, {}, { 0, 200 } },
        { 162, { 10, 4, 0, 0 }, { 4, 110 } },
    };
    // In the last step 162 + 10 - 62 puts the background at 110 down, and 0 + 4 puts it at 4
    // across.
    for (const auto& step : steps) {
        // The inset goes in before the offset, so the scroll that follows is measured with the new
        // inset.
        grid.setContentInset(step.contentInset);
        grid.setContentOffset({ 0, step.y });
        EXPECT_EQ(shelf->background()->offset(), step.background) << "at y " << step.y;
    }
    // Without embedded toolbar items the toolbar is gone, and the background follows the offset itself.
    grid.setContentInset({});
    // A list with an item goes in first, so that the empty list after it is plainly a change and
    // takes the toolbar away.
    shelf->setEmbeddedToolbarItems(
        GVBarButtonItemsMake({ pf::BarButtonItem::createWithCustomView(pf::View::create(Rect(0, 0, 40, 30))) }));
    shelf->setEmbeddedToolbarItems(GVBarButtonItemsMake({}));
    EXPECT_FALSE(grid.gridViewHeader());
    // With no header there is no 62 to take off, so 300 stays 300.
    grid.setContentOffset({ 0, 300 });
    EXPECT_EQ(shelf->background()->offset(), (Point { 0, 300 }));
}

TEST_F(ShelfControllerTest, ARotationTurnsTheGridAndKeepsTheBackgroundInStep)
{
    device.phoneInPortrait();
    addBooks(20);
    show({ 320, 480 });
    auto& grid = shelf->grid();
    // Starts 100 points below the toolbar, so that a background left behind by the turn would
    // show.
    grid.setContentOffset({ 0, 162 });
    ASSERT_TRUE(pf::testing::rotate(*window, pf::InterfaceOrientation::LandscapeLeft, 0.3));
    // Runs past the end of the rotation, which the check on isRotating depends on.
    advance(1);
    EXPECT_EQ(grid.orientation(), 3) << "the interface orientation itself";
    EXPECT_FALSE(grid.isRotating());
    // The offset is read after the turn, because a new width can change the layout and the
    // position with it. The test therefore holds the relation between the two offsets and not a
    // fixed number.
    pf::Point offset = grid.contentOffset();
    EXPECT_EQ(shelf->background()->offset(), (Point { offset.x, offset.y - 62 }));

    // Appearing again in landscape gives the grid the landscape value.
    window->setRootViewController(nullptr);
    window->setRootViewController(shelf);
    // One orientation reaches the grid as two values: 3 from the rotation just made and 4 from
    // appearing in it. Code that reads the grid's orientation has to allow for both.
    EXPECT_EQ(grid.orientation(), 4);
}

TEST_F(ShelfControllerTest, TheSameItemListAgainChangesNothingAndNewItemsHeadTheGrid)
{
    addBooks(3);
    show({ 320, 480 });
    auto& grid = shelf->grid();
    auto items
        = GVBarButtonItemsMake({ pf::BarButtonItem::createWithCustomView(pf::View::create(Rect(0, 0, 40, 30))) });
    shelf->setEmbeddedToolbarItems(items);
    auto toolbar = shelf->embeddedToolbar();
    EXPECT_EQ(grid.gridViewHeader(), toolbar);
    // The header is taken off by hand as a marker: if the setter does its work again, the header
    // comes back.
    grid.setGridViewHeader(nullptr);
    shelf->setEmbeddedToolbarItems(items);
    EXPECT_FALSE(grid.gridViewHeader()) << "the very same list: nothing ran";
    // Copies the list into a new object with the same items, so identity differs while the
    // contents are equal.
    shelf->setEmbeddedToolbarItems(GVBarButtonItemsMake(*items));
    EXPECT_EQ(grid.gridViewHeader(), toolbar) << "an equal but new list runs again";
}

// A row gives the offset at which the shelf is left and the offset expected once it is shown
// again.
struct RestoreCase {
    const char* name;
    double leftAt;
    double restored;
};

class ShelfRestore : public ShelfControllerTest, public ::testing::WithParamInterface<RestoreCase> { };

TEST_P(ShelfRestore, ReturningRestoresTheScrollPositionWithinTheContent)
{
    const RestoreCase& c = GetParam();
    addBooks(60);
    show({ 320, 480 });
    // A grid exactly 700 points shorter than its content.
    double contentHeight = shelf->gridView()->calculatedContentSize().height;
    // Leaves the new window more than 100 points tall once 700 is taken off the content height.
    ASSERT_GT(contentHeight, 800);
    window->setRootViewController(nullptr);
    // The furthest scroll position is the content height less the window height, here exactly 700,
    // so the table can use plain numbers whatever the layout measures.
    window = pf::Window::create(Rect(0, 0, 320, contentHeight - 700));
    window->setRootViewController(shelf);
    window->layoutIfNeeded();
    ASSERT_EQ(shelf->gridView()->bounds().size.height, contentHeight - 700);

    shelf->gridView()->setContentOffset({ 0, c.leftAt });
    window->setRootViewController(nullptr);
    // The position is saved as it was, even past the end; the limit is applied on return. Leaving
    // at 900 saves 900 and comes back at 700.
    EXPECT_EQ(shelf->oldContentOffset(), (Point { 0, c.leftAt }));
    window->setRootViewController(shelf);
    EXPECT_EQ(shelf->gridView()->contentOffset(), (Point { 0, c.restored }));
}

INSTANTIATE_TEST_SUITE_P(Table, ShelfRestore,
    ::testing::Values(RestoreCase { "past_the_end_comes_back_to_it", 900, 700 },
        RestoreCase { "within_the_content_stays", 500, 500 }, RestoreCase { "at_the_end_stays", 700, 700 },
        // Only a position below the top is pulled back.
        RestoreCase { "above_the_top_stays", -20, -20 }),
    [](const auto& info) { return std::string(info.param.name); });

// The data source's reports, applied to the grid.
class ShelfChanges : public ShelfControllerTest {
protected:
    void SetUp() override
    {
        ShelfControllerTest::SetUp();
        addBooks(6);
        show({ 320, 480 });
        // Drops whatever showing the shelf recorded, so a test sees just the calls its own change
        // causes.
        shelf->grid().calls.clear();
    }
    // Puts a book at a position and saves, as another writer of the library would.
    void place(size_t book, int64_t position)
    {
        // Positions used in these tests fall between neighbours: 5 lies between b0 and b1, 25
        // between b2 and b3, 45 between b4 and b5.
        books[book]->setValueForKey(pf::Value(position), "position");
        // The save is what makes the data source report. The report reaches the grid before save
        // returns, so some tests read the calls straight after it.
        save();
    }
};

TEST_F(ShelfChanges, AnUpdateReloadsItsCellUnlessTheGridIsEditing)
{
    books[2]->setValueForKey(pf::Value("renamed"), "title");
    save();
    advance(1);
    EXPECT_EQ(shelf->grid().calls, (Calls { "reload 2" }));
    EXPECT_EQ(shownTitles()[2], "renamed");

    shelf->setEditing(true, false);
    // Cleared after editing starts, so that the check below sees the update alone.
    shelf->grid().calls.clear();
    books[3]->setValueForKey(pf::Value("renamed again"), "title");
    save();
    advance(1);
    EXPECT_EQ(shelf->grid().calls, Calls {}) << "an update while editing does not reload";
}

TEST_F(ShelfChanges, AnInsertIsAnimatedOnlyWhileTheShelfIsInAWindow)
{
    // Position 15 sorts between b1 and b2, which makes the new book item 2.
    addBook("new in window", 15);
    save();
    EXPECT_EQ(shelf->grid().calls, (Calls { "insert 2 animated" }));
    advance(1);

    // The shelf keeps its grid while out of the window, and reports still have to be applied to
    // it; otherwise the count of 8 at the end would fall short.
    window->setRootViewController(nullptr);
    ASSERT_FALSE(shelf->view()->window());
    shelf->grid().calls.clear();
    addBook("new off screen", 5);
    save();
    EXPECT_EQ(shelf->grid().calls, (Calls { "insert 1 at once" }));
    advance(1);
    EXPECT_EQ(shelf->grid().numberOfItems(), 8);
}

TEST_F(ShelfChanges, ADeleteShrinksItsCellAway)
{
    context->deleteObject(books[1]);
    save();
    EXPECT_EQ(shelf->grid().calls, (Calls { "delete 1 animated" }));
    advance(1);
    // Five books are left, and the titles on screen must match them in order once the animation
    // has run.
    EXPECT_EQ(shownTitles(), modelTitles(5));
}

TEST_F(ShelfChanges, AnotherWritersMoveLandsAsDeleteAndInsert)
{
    place(0, 35); // b0 between b3 and b4
    // The insert index counts in the finished order: with b0 gone from the front, b1, b2 and b3
    // take 0 to 2 and b0 lands at 3.
    EXPECT_EQ(shelf->grid().calls, (Calls { "delete 0 animated", "insert 3 animated" }));
    advance(1);
    EXPECT_EQ(modelTitles(6), (std::vector<std::string> { "b1", "b2", "b3", "b0", "b4", "b5" }));
    EXPECT_EQ(shownTitles(), modelTitles(6)) << "the grid shows the new order without a reload";
}

TEST_F(ShelfChanges, TheEchoOfTheGridsOwnMoveChangesNothing)
{
    // The host keeps the user's order: the dragged book takes a position between its new neighbours.
    host->writeMove = [this](uint64_t from, uint64_t to) {
        ASSERT_EQ(from, 0u);
        ASSERT_EQ(to, 2u);
        // Position 25 puts b0 between b2 and b3, the place where the grid dropped it. The save
        // happens while the grid is reporting its move, so the data source's report arrives as the
        // answer to it.
        place(0, 25);
    };
    auto& grid = shelf->grid();
    // Holds the cell objects from before the drag, so the test can tell cells that were moved from
    // cells that were replaced.
    std::vector<std::shared_ptr<GVGridViewCell>> cellsBefore;
    for (int64_t i = 0; i < 6; ++i)
        cellsBefore.push_back(grid.visibleCellForIndex(i));

    pf::testing::TouchDriver fingers(window);
    auto centre = [&](int64_t index) {
        Rect rect = grid.rectForCellAtIndex(index);
        return Point { rect.midX(), rect.midY() - grid.contentOffset().y };
    };
    fingers.down(0, centre(0));
    // Longer than the grab delay, so the touch turns into a drag.
    advance(0.8);
    ASSERT_TRUE(grid.grabbedCell());
    // The finger passes over the neighbour on its way, yet the host is told of one move, from 0 to
    // 2, when the finger lifts.
    fingers.move(0, centre(1));
    fingers.move(0, centre(2));
    fingers.up(0);
    ASSERT_EQ(host->moves, (std::vector<std::pair<uint64_t, uint64_t>> { { 0, 2 } }));
    EXPECT_EQ(grid.calls, Calls {}) << "the data source's report of the move is the grid's own";
    advance(1);
    EXPECT_EQ(modelTitles(6), (std::vector<std::string> { "b1", "b2", "b0", "b3", "b4", "b5" }));
    EXPECT_EQ(shownTitles(), modelTitles(6));
    EXPECT_EQ(grid.visibleCellForIndex(2), cellsBefore[0]) << "the dragged cell stays where it was dropped";
    EXPECT_EQ(grid.visibleCellForIndex(0), cellsBefore[1]);

    // Once echoed, the same reordering by another writer is a change of its own.
    grid.calls.clear();
    // The order is now b1, b2, b0, b3, b4, b5. Taking b1 from 0 and placing it after b4 gives
    // index 4, and both calls must appear because the earlier echo is used up.
    place(1, 45); // b1 between b4 and b5
    EXPECT_EQ(grid.calls, (Calls { "delete 0 animated", "insert 4 animated" }));
}

TEST_F(ShelfChanges, AMoveTheModelNeverTookIsUndoneByTheNextChange)
{
    // The host does not keep the user's order, so no echo comes; the grid shows its own order until the library
    // changes, and then the library's.
    auto& grid = shelf->grid();
    pf::testing::TouchDriver fingers(window);
    auto centre = [&](int64_t index) {
        Rect rect = grid.rectForCellAtIndex(index);
        return Point { rect.midX(), rect.midY() - grid.contentOffset().y };
    };
    fingers.down(0, centre(0));
    advance(0.8);
    ASSERT_TRUE(grid.grabbedCell());
    fingers.move(0, centre(1));
    fingers.move(0, centre(2));
    fingers.up(0);
    advance(1);
    // The grid keeps the order the user made although the model still begins with b0.
    EXPECT_EQ(shownTitles(), (std::vector<std::string> { "b1", "b2", "b0", "b3", "b4", "b5" }));

    addBook("new", 5);
    save();
    advance(1);
    EXPECT_EQ(modelTitles(7), (std::vector<std::string> { "b0", "new", "b1", "b2", "b3", "b4", "b5" }));
    // Titles are compared here and not calls, because what counts is that the grid ends in the
    // library's order, whatever steps take it there.
    EXPECT_EQ(shownTitles(), modelTitles(7));
}

// A row pairs the move the grid announced, if any, with the moves the data source reports, and
// lists the grid calls that should follow. An empty list means the report was taken as an echo.
struct EchoCase {
    const char* name;
    std::optional<std::pair<int64_t, int64_t>> gridMove;
    std::vector<std::pair<uint64_t, uint64_t>> reported;
    Calls calls;
};

class ShelfEcho : public ShelfChanges, public ::testing::WithParamInterface<EchoCase> { };

// A data source may describe one reordering by other moves than the grid made; what counts is the order they give.
TEST_P(ShelfEcho, OnlyAReportThatGivesTheGridsOwnOrderIsItsEcho)
{
    // The shelf's callbacks are called directly, with no touch and no save, so a row can pair any
    // grid move with any report.
    const EchoCase& c = GetParam();
    auto& grid = shelf->grid();
    if (c.gridMove)
        shelf->gridViewMoveCellAtIndex(grid, c.gridMove->first, c.gridMove->second);
    // The reports are bracketed by a start and an end. The order they give is known once the last
    // has come in, so the calls are checked after the closing one.
    shelf->dataSourceWillChangeContent(*dataSource);
    for (auto [from, to] : c.reported)
        shelf->dataSourceDidChangeObject(*dataSource, books[from], pf::IndexPath::forRow(from, 0),
            GVLibraryBooksChangeMove, pf::IndexPath::forRow(to, 0));
    shelf->dataSourceDidChangeContent(*dataSource);
    EXPECT_EQ(grid.calls, c.calls);
}

// Source indices refer to the old order and targets to the new. Moving 1 to 0 and 2 to 1 leaves b0
// at 2, the same order as the grid's move from 0 to 2, so nothing is called. Moving 0 to 1 gives
// b1, b0, b2 instead and is applied. A target of 9 lies beyond the six items, so that move is not
// matched as an echo and the report goes through.
INSTANTIATE_TEST_SUITE_P(Table, ShelfEcho,
    ::testing::Values(EchoCase { "the_same_move", std::pair { 0, 2 }, { { 0, 2 } }, {} },
        EchoCase { "the_neighbour_moved_back", std::pair { 0, 1 }, { { 1, 0 } }, {} },
        EchoCase { "two_moves_giving_the_same_order", std::pair { 0, 2 }, { { 1, 0 }, { 2, 1 } }, {} },
        EchoCase { "another_order", std::pair { 0, 2 }, { { 0, 1 } }, { "delete 0 animated", "insert 1 animated" } },
        EchoCase { "no_move_of_the_grid", std::nullopt, { { 0, 2 } }, { "delete 0 animated", "insert 2 animated" } },
        EchoCase {
            "a_move_past_the_items", std::pair { 0, 9 }, { { 0, 9 } }, { "delete 0 animated", "insert 9 animated" } }),
    [](const auto& info) { return std::string(info.param.name); });

// Observes "editing" and counts the notices.
class EditingObserver : public pf::KeyValueObserver {
public:
    void observeValueForKeyPath(const pf::String&, pf::Object&, const pf::Dictionary&, void*) override { ++notices; }
    int notices { 0 };
};

TEST_F(ShelfControllerTest, EditingIsAnnouncedOncePerChangeAndEndsWhenTheShelfLeaves)
{
    addBooks(3);
    show({ 320, 480 });
    auto observer = std::make_shared<EditingObserver>();
    // No options are asked for, so adding the observer sends no notice and the count begins with
    // the first change.
    pf::addObserver(*shelf, observer, "editing", 0);
    struct Step {
        bool editing;
        int notices;
    };
    // Setting true twice leaves the count at 1; going to false and back to true brings it to 2 and
    // 3.
    for (auto step : { Step { true, 1 }, Step { true, 1 }, Step { false, 2 }, Step { true, 3 } }) {
        shelf->setEditing(step.editing, true);
        EXPECT_EQ(shelf->isEditing(), step.editing);
        EXPECT_EQ(shelf->gridView()->isEditing(), step.editing);
        EXPECT_EQ(observer->notices, step.notices);
    }
    // The same state still reaches a grid that has drifted.
    shelf->gridView()->setEditing(false);
    shelf->setEditing(true, false);
    EXPECT_TRUE(shelf->gridView()->isEditing());
    // Bringing the grid back in line is not a change of the shelf's own state, so no notice goes
    // out.
    EXPECT_EQ(observer->notices, 3);

    // Leaving the window ends editing on both the shelf and the grid, and counts as the fourth
    // change.
    window->setRootViewController(nullptr);
    EXPECT_FALSE(shelf->isEditing());
    EXPECT_FALSE(shelf->gridView()->isEditing());
    EXPECT_EQ(observer->notices, 4);
    // Removed while both objects are still alive, since the observer goes away at the end of the
    // test.
    pf::removeObserver(*shelf, observer.get(), "editing");
}

TEST_F(ShelfControllerTest, SelectionAndVisibilityFollowTheItems)
{
    addBooks(30);
    show({ 320, 480 });
    auto& grid = shelf->grid();
    EXPECT_EQ(shelf->numberOfCellsInGridView(grid), 30);
    // Returning the index itself lets the selection go ahead; INT64_MAX is the answer for an index
    // with no item, such as 30 when the last is 29.
    EXPECT_EQ(shelf->gridViewWillSelectItemAtIndex(grid, 4), 4);
    EXPECT_EQ(shelf->gridViewWillSelectItemAtIndex(grid, 30), INT64_MAX) << "no item there";
    EXPECT_EQ(shelf->assetAtIndex(-1), nullptr);

    pf::testing::TouchDriver fingers(window);
    Rect rect = grid.rectForCellAtIndex(1);
    fingers.tap({ rect.midX(), rect.midY() - grid.contentOffset().y });
    ASSERT_EQ(host->selected.size(), 1u);
    EXPECT_EQ(host->selected.front(), books[1]);

    // Shown at (0, 62): the first row lies wholly inside, a row cut by the bottom edge and one far below do not.
    EXPECT_TRUE(shelf->isBookFullyVisible(books[0]));
    int64_t columns = grid.numberOfColumns();
    int64_t cut = -1;
    // Looks for the first cell that crosses the lower edge of the visible part, at 62 + 480 = 542:
    // its top lies above that line and its bottom reaches it.
    for (int64_t i = 0; i < 30 && cut < 0; ++i) {
        Rect cell = grid.rectForCellAtIndex(i);
        if (cell.minY() < 62 + 480 && cell.maxY() >= 62 + 480)
            cut = i;
    }
    // Stops the test if no row crosses the edge, because -1 could not be used as an index below.
    ASSERT_GE(cut, 0);
    EXPECT_FALSE(shelf->isBookFullyVisible(books[static_cast<size_t>(cut)]));
    EXPECT_FALSE(shelf->isBookFullyVisible(books[29]));
    // This book is made in the same context but never saved, so the shelf has no position for it
    // and must answer false.
    auto stranger = context->insertNewObjectForEntityForName("Book");
    EXPECT_FALSE(shelf->isBookFullyVisible(stranger)) << "not in the data source";

    shelf->scrollToMakeObjectVisible(books[29]);
    Rect last = grid.rectForCellAtIndex(29);
    // The offset is read again after the scroll. Checking both edges shows that the whole cell is
    // in view and not just a part.
    EXPECT_GE(last.minY(), grid.contentOffset().y);
    EXPECT_LE(last.maxY(), grid.contentOffset().y + 480) << "scrolled into view";
    EXPECT_GT(columns, 0);
}

TEST_F(ShelfControllerTest, ReleasingTheViewsLetsGoOfGridBackgroundAndField)
{
    addBooks(3);
    show({ 320, 480 });
    // The test holds the old grid and field itself, so they outlive the release and can be checked
    // for links left behind.
    auto grid = shelf->gridView();
    auto field = shelf->searchField();
    // The shelf leaves the window first, so its views are not on screen when they are released.
    window->setRootViewController(nullptr);
    shelf->releaseViews();
    EXPECT_FALSE(shelf->gridView());
    EXPECT_FALSE(shelf->background());
    EXPECT_NE(shelf->searchField(), field) << "a new field on the next request";
    EXPECT_TRUE(field->allTargets().empty()) << "the old field no longer sends its edits";
    // A grid that someone still holds must not call back into the shelf, so both of its links are
    // expected to be cleared.
    EXPECT_FALSE(grid->delegate());
    EXPECT_FALSE(grid->dataSource());
}

} // namespace
