/*
 * Drives a collection view through editing, cell swipes, refresh control changes, offset locking,
 * insets, selection and a refused cell look-up. The cells and the delegate write into one shared
 * log, so a test can check both which calls were made and their order across the two. Each test
 * starts from a freshly loaded view with three visible cells, acts on it, and then takes the log,
 * which also empties it for the next step.
 */
#include "framework/Utilities/GVLogger.h"
#include "podcasts/Classes/View Controllers/Collection View/MTCollectionView.h"
#include "tests/support/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using pf::EdgeInsets;
using pf::IndexPath;
using pf::Point;
using pf::Rect;
using pf::RefreshControl;

// All the items lie in section 0, so a log entry for item 1 reads {0, 1}.
IndexPath item(uint64_t item)
{
    return IndexPath::forItem(item, 0);
}

using Log = std::vector<std::string>;

// A cell that writes each editing call it gets, with its item, into the shared log.
class EditingCell : public pf::CollectionViewCell, public MTCollectionViewEditingCell {
public:
    explicit EditingCell(Log& log)
        : m_log(log)
    {
    }
    // The two overloads write different texts, so the log tells which of them the view called.
    void setEditing(bool editing) override { write(editing ? "YES" : "NO"); }
    void setEditing(bool editing, bool animated) override
    {
        write(std::string(editing ? "YES" : "NO") + (animated ? " animated" : ""));
    }

private:
    // The tag carries the item number, which the data source sets when it hands out the cell; a
    // cell made elsewhere has no item number set.
    void write(const std::string& call) { m_log.push_back("cell " + std::to_string(tag()) + " " + call); }
    // Refers to the log inside Items, which must therefore outlive the cell.
    Log& m_log;
};

class Items : public pf::CollectionViewDataSource, public MTCollectionViewDelegate {
public:
    // Ten items make item 9 the last one, and item(10) the first index path that names nothing.
    int64_t numberOfItemsInSection(pf::CollectionView&, int64_t) override { return 10; }
    std::shared_ptr<pf::CollectionViewCell> cellForItemAtIndexPath(
        pf::CollectionView& view, const IndexPath& path) override
    {
        auto cell = view.dequeueReusableCellWithReuseIdentifier("episode", path);
        // Set on every dequeue, because a reused cell would otherwise still log under its earlier
        // item.
        cell->setTag(int64_t(path.item()));
        return cell;
    }
    void willBeginEditingItemAtIndexPath(MTCollectionView&, const IndexPath& path) override
    {
        log.push_back("will begin " + path.description().utf8());
    }
    void didEndEditingItemAtIndexPath(MTCollectionView&, const IndexPath& path) override
    {
        log.push_back("did end " + path.description().utf8());
    }
    Log log;
};

class MTCollectionViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Full-width rows of 20 points: items 0 to 2 show in 60 points.
        auto layout = pf::CollectionViewFlowLayout::create();
        layout->setItemSize({ 100, 20 });
        layout->setMinimumLineSpacing(0);
        view = MTCollectionView::create(Rect(0, 0, 100, 60), layout);
        // The factory reads items through the fixture when a cell is made, so the fixture must be
        // alive whenever the view builds cells.
        view->registerCellFactory([this] { return std::make_shared<EditingCell>(items->log); }, "episode");
        view->setDataSource(items);
        view->setDelegate(items);
        view->reloadData();
    }
    // Returns the entries so far and leaves the log empty, so each expectation covers just the
    // calls since the last one.
    Log takeLog() { return std::exchange(items->log, {}); }

    // Declared before the view, so it is released after it, and the cells' references into its log
    // stay valid while the view goes away.
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<MTCollectionView> view;
};

TEST_F(MTCollectionViewTest, EditingIsHandedToTheVisibleCellsOncePerChange)
{
    EXPECT_TRUE(view->scrollsToTop());
    view->setEditing(true, true);
    // The value is already true, so no cell is told again, even though the animated argument
    // differs.
    view->setEditing(true);
    EXPECT_EQ(takeLog(), (Log { "cell 0 YES animated", "cell 1 YES animated", "cell 2 YES animated" }));
    EXPECT_TRUE(view->isEditing());
    view->setEditing(false);
    view->setEditing(false, true);
    EXPECT_EQ(takeLog(), (Log { "cell 0 NO", "cell 1 NO", "cell 2 NO" }));
}

TEST_F(MTCollectionViewTest, WithACellSwipedOpenEditingOnLeavesTheOtherCellsAndEditingOffTellsThemAll)
{
    // A swipe turns editing on for the view but tells no cell; the delegate alone hears of it.
    view->swipeBegan(*view->cellForItemAtIndexPath(item(1)));
    EXPECT_EQ(takeLog(), (Log { "will begin {0, 1}" })) << "turning editing on told no cell";
    EXPECT_TRUE(view->isEditing());
    // Turning editing off reaches all visible cells, the swiped one included, but does not end the
    // swipe. That is why turning it on again below still tells no cell.
    view->setEditing(false);
    EXPECT_EQ(takeLog(), (Log { "cell 0 NO", "cell 1 NO", "cell 2 NO" }));
    view->setEditing(true);
    EXPECT_EQ(takeLog(), Log {}) << "a cell is still swiped";
}

TEST_F(MTCollectionViewTest, MovingASwipeClosesTheOldCellAndEndingItLeavesEditing)
{
    auto first = view->cellForItemAtIndexPath(item(0));
    auto second = view->cellForItemAtIndexPath(item(2));
    view->swipeBegan(*first);
    // A second report for the cell already swiped adds no entry, so a recognizer may repeat it.
    view->swipeBegan(*first);
    // The old cell is closed before the delegate hears of the new one. No "did end" is sent for
    // the first item, so a delegate cannot count on begin and end calls in pairs.
    view->swipeBegan(*second);
    EXPECT_EQ(takeLog(), (Log { "will begin {0, 0}", "cell 0 NO", "will begin {0, 2}" }));
    EXPECT_TRUE(view->isEditing());
    EXPECT_EQ(view->swipedCellIndexPath(), item(2));

    view->swipeEnded(*second);
    // Cell 2 appears twice: first it is closed as the swiped cell, then it is told again with all
    // the visible cells as editing is turned off. The delegate is told last, when the cells have
    // already been closed.
    EXPECT_EQ(takeLog(), (Log { "cell 2 NO", "cell 0 NO", "cell 1 NO", "cell 2 NO", "did end {0, 2}" }));
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(view->swipedCellIndexPath(), std::nullopt);
    view->swipeEnded(*second);
    EXPECT_EQ(takeLog(), Log {}) << "nothing was swiped";
}

TEST_F(MTCollectionViewTest, ASwipeEndingAlsoEndsEditingTheOwnerStarted)
{
    view->setEditing(true);
    // Drops the entries made by turning editing on, which are not the subject here.
    takeLog();
    view->swipeBegan(*view->cellForItemAtIndexPath(item(1)));
    view->swipeEnded(*view->cellForItemAtIndexPath(item(1)));
    // The view does not remember that editing was on before the swipe, so an owner that wants it
    // to go on must turn it on again.
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(takeLog().back(), "did end {0, 1}");
}

TEST_F(MTCollectionViewTest, ASwipeOfACellOutsideTheViewChangesNothing)
{
    // This cell was never handed out by the view and so has no index path there; the swipe is
    // dropped before editing or the delegate is touched.
    view->swipeBegan(*std::make_shared<EditingCell>(items->log));
    EXPECT_EQ(view->swipedCellIndexPath(), std::nullopt);
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(takeLog(), Log {});
}

TEST_F(MTCollectionViewTest, TheSwipeRecognizerIsInstalledInPlaceOfTheOldOne)
{
    auto first = pf::PanGestureRecognizer::create();
    auto second = pf::PanGestureRecognizer::create();
    view->setSwipeGesture(first);
    // Setting the same recognizer again must not install it twice, hence the single entry expected
    // next.
    view->setSwipeGesture(first);
    EXPECT_EQ(view->gestureRecognizers(), (std::vector<std::shared_ptr<pf::GestureRecognizer>> { first }));
    view->setSwipeGesture(second);
    EXPECT_EQ(view->gestureRecognizers(), (std::vector<std::shared_ptr<pf::GestureRecognizer>> { second }));
    view->setSwipeGesture(nullptr);
    EXPECT_TRUE(view->gestureRecognizers().empty());
    EXPECT_EQ(view->swipeGesture(), nullptr);
}

TEST_F(MTCollectionViewTest, TheRefreshControlLeavesWhileEditingOnlyWhenAskedTo)
{
    auto control = RefreshControl::create();
    view->setRefreshControl(control);
    view->setEditing(true);
    EXPECT_EQ(view->refreshControl(), control) << "not disabled for editing";
    // The setting takes effect at once when editing is already on, without waiting for the next
    // change of editing.
    view->setDisableRefreshControlWhileEditing(true);
    EXPECT_EQ(view->refreshControl(), nullptr);
    EXPECT_EQ(control->superview(), nullptr);

    auto other = RefreshControl::create();
    view->setRefreshControl(other);
    EXPECT_EQ(view->refreshControl(), nullptr) << "only stored while editing";
    // Enabling pull to refresh does not override editing; the stored control has to wait until
    // editing ends.
    view->enablePullToRefresh();
    EXPECT_EQ(view->refreshControl(), nullptr);

    view->setEditing(false);
    EXPECT_EQ(view->refreshControl(), other);
    EXPECT_EQ(other->superview(), view);
    view->setEditing(true);
    view->setEditing(false);
    EXPECT_EQ(view->refreshControl(), other) << "the same control comes back";
    // Disabling takes the control off the view but keeps it stored, so enabling can put the same
    // one back.
    view->disablePullToRefresh();
    EXPECT_EQ(view->refreshControl(), nullptr);
    view->enablePullToRefresh();
    EXPECT_EQ(view->refreshControl(), other);
}

TEST_F(MTCollectionViewTest, TheRefreshControlIsSentBehindTheCellsAtEachLayoutPass)
{
    auto control = RefreshControl::create();
    view->setRefreshControl(control);
    auto cover = pf::View::create();
    // Index 0 puts the cover behind the control, so the layout pass has something to correct.
    view->insertSubviewAt(cover, 0);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->subviews().front(), control);
}

TEST_F(MTCollectionViewTest, BothOffsetSettersAreIgnoredWhileLocked)
{
    view->setLockContentOffset(true);
    view->setContentOffset({ 0, 40 });
    view->setContentOffsetAnimated({ 0, 60 }, false);
    // The animated form is tried as well, since an animation that slipped through would move the
    // content later.
    view->setContentOffsetAnimated({ 0, 80 }, true);
    EXPECT_EQ(view->contentOffset(), Point(0, 0));
    view->setLockContentOffset(false);
    view->setContentOffset({ 0, 40 });
    EXPECT_EQ(view->contentOffset(), Point(0, 40));
    view->setContentOffsetAnimated({ 0, 60 }, false);
    EXPECT_EQ(view->contentOffset(), Point(0, 60));
}

TEST_F(MTCollectionViewTest, AnUnchangedContentInsetDoesNotReachThePlatform)
{
    view->setContentInset({ 10, 0, 0, 0 });
    // The first inset asks for a layout; this pass settles it, so that a request seen afterwards
    // can only come from the next setter.
    view->layoutIfNeeded();
    view->setContentInset({ 10, 0, 0, 0 });
    EXPECT_FALSE(view->needsLayout());
    // One differing side is enough to count as a change.
    view->setContentInset({ 10, 0, 0, 1 });
    EXPECT_TRUE(view->needsLayout());
}

TEST_F(MTCollectionViewTest, AppliedValuesLeaveOutWhatTheRefreshControlAdds)
{
    view->setContentInset({ 10, 2, 3, 4 });
    EXPECT_EQ(view->appliedInsets(), (EdgeInsets { 10, 2, 3, 4 })) << "no control";
    auto control = RefreshControl::create();
    view->setRefreshControl(control);
    control->beginRefreshing();
    // The platform's inset grows by the control's height while refreshing, whereas the applied
    // insets stay at the 10 the owner set.
    EXPECT_EQ(view->contentInset().top, 10 + RefreshControl::height);
    EXPECT_EQ(view->appliedInsets(), (EdgeInsets { 10, 2, 3, 4 }));
    view->setContentOffset({ 0, -70 });
    EXPECT_EQ(view->appliedContentOffset(), Point(0, -60));
    control->endRefreshing();
    EXPECT_EQ(view->appliedInsets(), (EdgeInsets { 10, 2, 3, 4 }));
}

TEST_F(MTCollectionViewTest, TurningMultipleSelectionOnClearsTheSelectionFirst)
{
    view->selectItemAtIndexPath(item(1), false, 0);
    // Setting the value to off leaves the selection alone; it is the step from off to on that
    // clears it.
    view->setAllowsMultipleSelection(false);
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { item(1) }));
    view->setAllowsMultipleSelection(true);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    view->selectItemAtIndexPath(item(2), false, 0);
    view->setAllowsMultipleSelection(true);
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { item(2) })) << "already on";
}

TEST_F(MTCollectionViewTest, ALookUpThePlatformRefusesAnswersNilWithALogLine)
{
    testsupport::TemporaryFolder folder;
    pf::String logPath(folder.file("collection.log"));
    // The logger is shared by the whole process, so its path is changed just around the two
    // look-ups and put back before the assertions, one of which can leave the test early.
    GVLogger::sharedLogger()->setAuxPath(logPath);
    auto cell = view->cellForItemAtIndexPath(item(10));
    auto shown = view->cellForItemAtIndexPath(item(2));
    GVLogger::sharedLogger()->setAuxPath(pf::String());
    EXPECT_EQ(cell, nullptr);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tag(), 2);
    std::ifstream in(logPath.utf8());
    std::string log((std::istreambuf_iterator<char>(in)), {});
    // The full text is compared, bracketed prefix included, so any change to the message fails
    // here.
    EXPECT_NE(log.find("[MTCollectionView:248] Exception occured: InvalidArgumentException - attempt to get the cell "
                       "of an index path that names no item: {0, 10}"),
        std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "only the refused look-up logs";
}

} // namespace
