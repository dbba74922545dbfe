/*
 * Drives a collection view with a flow layout through a small data source that is also its
 * delegate. The fixture builds a view 100 wide and 60 high over two sections of 7 and 2 items,
 * counts the cells its factory makes and reads back cell tags, so tests can tell which items are
 * shown and whether cells were reused. Layout, lookup, selection, reloading and the refresh
 * control are tested by direct calls. The last fixture adds a window and a virtual clock, so that
 * a simulated finger can highlight and select items.
 */
#include "platform/ui/CollectionView.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::CollectionView;
using pf::CollectionViewCell;
using pf::EdgeInsets;
using pf::IndexPath;
using pf::Rect;
using pf::RefreshControl;

// Takes the item before the section, the reverse of how a path prints: item(1) is "{0, 1}" and
// item(0, 1) is "{1, 0}".
IndexPath item(uint64_t item, uint64_t section = 0)
{
    return IndexPath::forItem(item, section);
}

// Two sections of items; keeps the delegate's calls as text.
class Items : public pf::CollectionViewDataSource, public pf::CollectionViewDelegate {
public:
    // Sections and items both come from counts, so a test changes the data by assigning counts and
    // then calling reloadData.
    int64_t numberOfSectionsInCollectionView(CollectionView&) override { return int64_t(counts.size()); }
    int64_t numberOfItemsInSection(CollectionView&, int64_t section) override { return counts[size_t(section)]; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, const IndexPath& path) override
    {
        auto cell = view.dequeueReusableCellWithReuseIdentifier("item", path);
        // Set on each dequeue because a reused cell still has the tag of its former item. Item 1
        // of section 1 gets 101; tags stay distinct while a section has at most 100 items.
        cell->setTag(int64_t(path.section() * 100 + path.item()));
        return cell;
    }
    std::optional<bool> shouldSelectItemAtIndexPath(CollectionView&, const IndexPath& path) override
    {
        // Refuses a single path. The default {9, 9} names no item here, so nothing is refused
        // until a test sets another.
        return path != refused;
    }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& path) override
    {
        events.push_back("select " + path.description().utf8());
    }
    void didDeselectItemAtIndexPath(CollectionView&, const IndexPath& path) override
    {
        events.push_back("deselect " + path.description().utf8());
    }
    std::vector<int64_t> counts { 7, 2 };
    IndexPath refused { 9, 9 };
    std::vector<std::string> events;
};

class CollectionViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 30-point items 5 apart in a 100-point width: three to a row.
        auto layout = pf::CollectionViewFlowLayout::create();
        layout->setItemSize({ 30, 30 });
        layout->setMinimumInteritemSpacing(5);
        layout->setMinimumLineSpacing(5);
        layout->setSectionInset({ 10, 0, 10, 0 });
        // Three items and two gaps fill the width exactly: 3 * 30 + 2 * 5 = 100. With the top
        // inset of 10 and a step of 35, the rows of section 0 start at 10, 45 and 80.
        view = CollectionView::create(Rect(0, 0, 100, 60), layout);
        // Registered before the reload, since Items dequeues "item" and an identifier without a
        // factory raises.
        view->registerCellFactory(
            [this] {
                // Counts new cells, so an unchanged number after scrolling shows that cells were
                // reused.
                ++made;
                return CollectionViewCell::create();
            },
            "item");
        view->setDataSource(items);
        view->setDelegate(items);
        view->reloadData();
    }
    // The tests compare these tags in index path order, so they also pin the order of
    // visibleCells().
    std::vector<int64_t> visibleTags() const
    {
        std::vector<int64_t> tags;
        for (const auto& cell : view->visibleCells())
            tags.push_back(cell->tag());
        return tags;
    }
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<CollectionView> view;
    int made { 0 };
};

TEST_F(CollectionViewTest, TheFlowLayoutFillsRowsSectionBySection)
{
    struct Case {
        IndexPath path;
        Rect frame;
    };
    const Case cases[] = {
        { item(0), Rect(0, 10, 30, 30) },
        { item(2), Rect(70, 10, 30, 30) },
        { item(3), Rect(0, 45, 30, 30) },
        { item(6), Rect(0, 80, 30, 30) },
        // Section 0 ends at 110 plus its bottom inset; section 1 starts after its own top inset.
        { item(0, 1), Rect(0, 130, 30, 30) },
        { item(1, 1), Rect(35, 130, 30, 30) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->frameForItemAtIndexPath(c.path), c.frame) << c.path.description().utf8();
    // Section 1 has one row from 130 to 160, and its bottom inset of 10 brings the height to 170.
    EXPECT_EQ(view->contentSize().height, 170);
    // Section 0 ends at item 6. Asking for the frame of a missing item gives a null rectangle,
    // while asking for its cell raises.
    EXPECT_TRUE(view->frameForItemAtIndexPath(item(7)).isNull());
    // x 40 is in the second column (35 to 65) and y 50 in the second row (45 to 75), hence item 3
    // + 1. x 32 falls in the gap from 30 to 35.
    EXPECT_EQ(view->indexPathForItemAtPoint({ 40, 50 }), item(4));
    EXPECT_EQ(view->indexPathForItemAtPoint({ 32, 50 }), std::nullopt) << "between two items";
}

TEST_F(CollectionViewTest, OnlyVisibleItemsHaveCellsAndLeavingCellsAreReused)
{
    // The view shows 0 to 60, which touches the rows at 10 and 45 but not the one at 80: two rows
    // of three.
    EXPECT_EQ(visibleTags(), (std::vector<int64_t> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(made, 6);
    // Now 100 to 160 is shown: the row from 80 to 110 with item 6, and section 1's row from 130.
    // None of the first six items remains, so their cells are free for the three that come in.
    view->setContentOffset({ 0, 100 });
    view->layoutIfNeeded();
    EXPECT_EQ(visibleTags(), (std::vector<int64_t> { 6, 100, 101 }));
    EXPECT_EQ(made, 6) << "the items that came in took the cells that left";
    EXPECT_EQ(view->indexPathsForVisibleItems(), (std::vector<IndexPath> { item(6), item(0, 1), item(1, 1) }));
}

TEST_F(CollectionViewTest, ACellKnowsItsIndexPathOnlyWhileItIsShown)
{
    auto fifth = view->cellForItemAtIndexPath(item(4));
    ASSERT_TRUE(fifth);
    EXPECT_EQ(view->indexPathForCell(*fifth), item(4));
    EXPECT_EQ(view->indexPathForCell(*CollectionViewCell::create()), std::nullopt);
    // Item 4 ends at 75, well above the new offset. Its path is still valid, so the lookup gives
    // null instead of raising.
    view->setContentOffset({ 0, 120 });
    view->layoutIfNeeded();
    EXPECT_EQ(view->cellForItemAtIndexPath(item(4)), nullptr) << "a valid item that is not visible";
}

TEST_F(CollectionViewTest, LookingUpAPathThatNamesNoItemRaises)
{
    // Four ways to be wrong: an item past the end of its section, a section past the last, a path
    // with one index and a path with three.
    const IndexPath bad[] = { item(7), item(0, 2), IndexPath { 0 }, IndexPath { 0, 1, 2 } };
    for (const auto& path : bad) {
        // Caught by hand so that the exception's name can be compared too. A missing exception is
        // recorded as a failure and the loop goes on to the next path.
        try {
            view->cellForItemAtIndexPath(path);
            ADD_FAILURE() << "no exception for " << path.description().utf8();
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.name(), pf::InvalidArgumentException);
        }
    }
}

TEST_F(CollectionViewTest, DequeuingAnUnregisteredIdentifierRaises)
{
    // The path is valid, so the identifier alone is what raises.
    EXPECT_THROW(view->dequeueReusableCellWithReuseIdentifier("other", item(0)), pf::Exception);
}

TEST_F(CollectionViewTest, SelectionFromCodeReplacesClearsOrAddsAndShowsOnTheCells)
{
    view->selectItemAtIndexPath(item(1), false, pf::CollectionViewScrollPositionNone);
    // Multiple selection is off by default here, so selecting item 2 takes the selection away from
    // item 1, on its cell as well.
    view->selectItemAtIndexPath(item(2), false, pf::CollectionViewScrollPositionNone);
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { item(2) }));
    EXPECT_FALSE(view->cellForItemAtIndexPath(item(1))->isSelected());
    EXPECT_TRUE(view->cellForItemAtIndexPath(item(2))->isSelected());

    // Section 0 has 7 items. Selecting a missing one is ignored and neither raises nor clears the
    // present selection.
    view->selectItemAtIndexPath(item(9), false, pf::CollectionViewScrollPositionNone);
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { item(2) })) << "no such item";

    view->setAllowsMultipleSelection(true);
    // Item 0 is added after item 2 but listed before it: the result is in index path order, not in
    // the order of selection.
    view->selectItemAtIndexPath(item(0), false, pf::CollectionViewScrollPositionNone);
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { item(0), item(2) }));

    // No path means clear everything, also when multiple selection is allowed.
    view->selectItemAtIndexPath(std::nullopt, false, pf::CollectionViewScrollPositionNone);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    EXPECT_FALSE(view->cellForItemAtIndexPath(item(0))->isSelected());
    EXPECT_TRUE(items->events.empty()) << "code tells the delegate nothing";
}

TEST_F(CollectionViewTest, ASelectedItemThatComesIntoViewShowsAsSelectedAndCanBeScrolledTo)
{
    // The item is out of view when selected, so its cell has to pick up the selected state when it
    // appears. Its top is at 130, but the offset stops at 170 - 60 = 110.
    view->selectItemAtIndexPath(item(1, 1), false, pf::CollectionViewScrollPositionTop);
    EXPECT_EQ(view->contentOffset().y, 110) << "as far as the content goes: 170 high in 60";
    // Brings in the cells for the new offset before they are looked up.
    view->layoutIfNeeded();
    ASSERT_TRUE(view->cellForItemAtIndexPath(item(1, 1)));
    EXPECT_TRUE(view->cellForItemAtIndexPath(item(1, 1))->isSelected());
    // Item 3 starts at 45, below the limit of 110, so it can reach the top exactly.
    view->selectItemAtIndexPath(item(3), false, pf::CollectionViewScrollPositionTop);
    EXPECT_EQ(view->contentOffset().y, 45);
}

TEST_F(CollectionViewTest, TapsTellTheDelegateAndToggleUnderMultipleSelection)
{
    items->refused = item(5);
    view->tapItemAtIndexPath(item(1));
    view->tapItemAtIndexPath(item(2));
    // A refused tap adds no event and leaves item 2 selected: no "deselect {0, 2}" follows it.
    view->tapItemAtIndexPath(item(5));
    // When a tap moves the selection, the new item is reported before the old one is deselected.
    EXPECT_EQ(items->events, (std::vector<std::string> { "select {0, 1}", "deselect {0, 1}", "select {0, 2}" }));
    items->events.clear();
    view->setAllowsMultipleSelection(true);
    // Item 3 joins item 2, with no deselect event; tapping item 2 again then takes it out.
    view->tapItemAtIndexPath(item(3));
    view->tapItemAtIndexPath(item(2));
    EXPECT_EQ(items->events, (std::vector<std::string> { "select {0, 3}", "deselect {0, 2}" }));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { item(3) }));
    items->events.clear();
    view->setAllowsSelection(false);
    view->tapItemAtIndexPath(item(4));
    EXPECT_TRUE(items->events.empty());
}

TEST_F(CollectionViewTest, ReloadingKeepsTheSelectionOfItemsThatStillExist)
{
    view->setAllowsMultipleSelection(true);
    view->selectItemAtIndexPath(item(1), false, 0);
    view->selectItemAtIndexPath(item(6), false, 0);
    // Leaves one section with items 0 to 2. Item 6 is gone and loses its selection, while item 1
    // keeps its own.
    items->counts = { 3 };
    view->reloadData();
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { item(1) }));
    EXPECT_EQ(view->numberOfSections(), 1);
    EXPECT_EQ(visibleTags(), (std::vector<int64_t> { 0, 1, 2 }));
}

TEST_F(CollectionViewTest, ANewContentInsetAsksForALayoutPass)
{
    // Settles the layout left over from setup, so that needsLayout() afterwards can be put down to
    // the new inset.
    view->layoutIfNeeded();
    ASSERT_FALSE(view->needsLayout());
    view->setContentInset({ 20, 0, 0, 0 });
    EXPECT_TRUE(view->needsLayout());
    EXPECT_EQ(view->contentInset(), (EdgeInsets { 20, 0, 0, 0 }));
}

TEST_F(CollectionViewTest, TheRefreshControlIsASubviewAboveTheContentWhileItIsSet)
{
    auto first = RefreshControl::create();
    auto second = RefreshControl::create();
    view->setRefreshControl(first);
    view->layoutIfNeeded();
    EXPECT_EQ(first->superview(), view);
    // The control spans the view's width and ends where the content starts, at y 0, so it lies
    // outside the content at offset 0.
    EXPECT_EQ(first->frame(), Rect(0, -RefreshControl::height, 100, RefreshControl::height));
    view->setRefreshControl(second);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), view);
    view->setRefreshControl(nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(view->refreshControl(), nullptr);
}

TEST_F(CollectionViewTest, ARefreshingControlAddsItsHeightToTheTopInsetWhileInTheView)
{
    view->setContentInset({ 20, 0, 5, 0 });
    auto control = RefreshControl::create();
    // Refreshing starts before the control has a view, so the inset has to be added when it joins
    // one.
    control->beginRefreshing();
    EXPECT_EQ(control->addedTopInset(), 0) << "in no scroll view yet";
    view->setRefreshControl(control);
    EXPECT_EQ(control->addedTopInset(), RefreshControl::height);
    // 20 of the view's own plus the control's height gives 80. The bottom inset of 5 is left
    // alone.
    EXPECT_EQ(view->contentInset(), (EdgeInsets { 80, 0, 5, 0 }));
    control->beginRefreshing();
    EXPECT_EQ(view->contentInset().top, 80) << "added once";
    view->setRefreshControl(nullptr);
    EXPECT_EQ(view->contentInset().top, 20) << "given back when it leaves";
    // Put back so that endRefreshing runs while the control is in the view; the inset must then
    // return to the 20 and 5 set at the start.
    view->setRefreshControl(control);
    control->endRefreshing();
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(control->addedTopInset(), 0);
    EXPECT_EQ(view->contentInset(), (EdgeInsets { 20, 0, 5, 0 }));
}

// Puts the fixture's view in a window at the origin, so points in the window are also points in
// the view while it is not scrolled.
class CollectionViewTouchTest : public CollectionViewTest {
protected:
    void SetUp() override
    {
        // Comes before the base setup so that the view is built with the virtual clock already in
        // place.
        pf::Clock::setVirtual();
        CollectionViewTest::SetUp();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        window->addSubview(view);
    }
    void TearDown() override
    {
        // Lets pending delayed work come due and run while the clock is still virtual, so it does
        // not spill into the next test.
        pf::Clock::advance(1);
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    // A member, so it exists before SetUp makes the window; declared ahead of the window, it is
    // also destroyed after it.
    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
};

TEST_F(CollectionViewTouchTest, AFingerHighlightsTheItemUnderItAndATapThereSelectsIt)
{
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 40, 50 });
    // Moves the virtual clock 0.2 seconds while the finger rests, before the highlight is checked;
    // no real time is waited.
    pf::Clock::advance(0.2);
    EXPECT_TRUE(view->cellForItemAtIndexPath(item(4))->isHighlighted());
    driver.up(0);
    EXPECT_FALSE(view->cellForItemAtIndexPath(item(4))->isHighlighted());
    EXPECT_EQ(items->events, (std::vector<std::string> { "select {0, 4}" }));

    driver.down(0, { 10, 15 });
    pf::Clock::advance(0.2);
    // From item 0 to a point in item 2 (70 to 100 across). Neither gets selected, and item 4 stays
    // so.
    driver.move(0, { 75, 15 });
    driver.up(0);
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { item(4) }))
        << "the finger left item 0 before it lifted";
}

} // namespace
