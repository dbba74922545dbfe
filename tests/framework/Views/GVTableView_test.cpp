/*
 * Tests a table view that can show a quick scroller along its right edge, and that scroller on its
 * own. The table decides at reload, and when editing changes, whether the scroller belongs on
 * screen, and it places the scroller between its header and footer. A touch on the scroller
 * becomes a fraction of its height less a dead zone at each end, and the table turns that fraction
 * into a content offset. The tests send touches in window coordinates and read the offset, the
 * scroller's value or the recorded actions.
 */
#include "framework/Views/GVTableView.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/ScopedImageManifest.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::IndexPath;
using pf::Rect;

// Rows of one section, 20 points high by default; records selections.
class Rows : public pf::TableViewDataSource, public pf::TableViewDelegate {
public:
    // One entry of perSection is one section, so an empty list gives a table without sections and
    // a zero gives an empty section.
    int64_t numberOfSectionsInTableView(pf::TableView&) override { return int64_t(perSection.size()); }
    int64_t numberOfRowsInSection(pf::TableView&, int64_t section) override { return perSection[size_t(section)]; }
    std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(pf::TableView& table, const IndexPath&) override
    {
        // The table has no cell to hand back until one has been used and released, so a null
        // result means a new one is made under the same identifier.
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        return cell ? cell : pf::TableViewCell::create("row");
    }
    void didSelectRowAtIndexPath(pf::TableView&, const IndexPath& path) override
    {
        selected.push_back(int64_t(path.row()));
    }
    std::vector<int64_t> perSection { 50 };
    std::vector<int64_t> selected;
};

// SetUp replaces the window and table but not the rows object, which lives as long as the fixture.
// Tests that call SetUp again for each case must therefore set the row counts themselves.
class GVTableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        ActionRecorder::journal().clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        table = GVTableView::create(Rect(0, 0, 320, 400));
        table->setRowHeight(20);
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
    }
    void TearDown() override
    {
        // A second of virtual time passes first, so that delayed work due within it can run here
        // rather than after the clock is real again.
        pf::Clock::advance(1);
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    bool showsScroller() const
    {
        // The existence check comes first and short-circuits, so the scroller is not asked for
        // when the table has not made one.
        return table->hasQuickScroller() && table->quickScroller()->superview().get() == table.get();
    }

    ScopedMainScreen screen;
    ScopedImageManifest images;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVTableView> table;
};

TEST_F(GVTableViewTest, TheScrollerShowsFromTheMinimumRowCountUnlessEditingOrTheIndexWouldShow)
{
    struct Case {
        const char* name;
        std::vector<int64_t> rows;
        int64_t minimum;
        bool editing;
        int64_t indexThreshold;
        // The scroller needs at least the minimum number of rows, summed over the sections: 20 + 0
        // + 30 reaches 50. The index wins when the count is above its threshold, so 50 rows hide
        // the scroller at 49 but not at 50. With no sections the sum is 0, which meets a minimum
        // of 0.
        bool shows;
    } cases[] = {
        { "a new table, many rows", { 1000 }, GVTableView::never, false, INT64_MAX, false },
        { "one short", { 49 }, 50, false, INT64_MAX, false },
        { "at the minimum", { 50 }, 50, false, INT64_MAX, true },
        { "over sections", { 20, 0, 30 }, 50, false, INT64_MAX, true },
        { "editing", { 50 }, 50, true, INT64_MAX, false },
        { "the index shows below it", { 50 }, 50, false, 49, false },
        { "the index threshold at the count", { 50 }, 50, false, 50, true },
        { "no sections", {}, 0, false, INT64_MAX, true },
    };
    for (const Case& c : cases) {
        SetUp();
        rows->perSection = c.rows;
        table->setQuickScrollerMinimumDisplayRowCount(c.minimum);
        table->setSectionIndexMinimumDisplayRowCount(c.indexThreshold);
        table->setEditing(c.editing, false);
        table->reloadData();
        EXPECT_EQ(showsScroller(), c.shows) << c.name;
        EXPECT_EQ(table->hasQuickScroller(), c.shows) << c.name << ": made only when first shown";
        TearDown();
    }
}

TEST_F(GVTableViewTest, EditingTakesTheScrollerAwayAndLeavingEditingBringsItBack)
{
    table->setQuickScrollerMinimumDisplayRowCount(50);
    table->reloadData();
    ASSERT_TRUE(showsScroller());
    // Kept to show that leaving editing brings back the same object rather than a new one.
    auto scroller = table->quickScroller();
    table->setEditing(true, true);
    EXPECT_FALSE(showsScroller());
    table->setEditing(false, true);
    EXPECT_TRUE(showsScroller());
    EXPECT_EQ(table->quickScroller(), scroller) << "made once, kept for the table's life";
}

TEST_F(GVTableViewTest, TheScrollerStaysOnScreenBetweenTheHeaderAndTheFooter)
{
    table->setQuickScrollerMinimumDisplayRowCount(1);
    table->setTableHeaderView(pf::View::create(Rect(0, 0, 320, 30)));
    table->setTableFooterView(pf::View::create(Rect(0, 0, 320, 20)));
    table->setContentInset({ 10, 0, 0, 0 });
    table->reloadData();
    for (double offset : { -10.0, 0.0, 250.0 }) {
        table->setContentOffset({ 0, offset });
        table->layoutIfNeeded();
        // The inset and header take 10 + 30 = 40 points at the top and the footer 20 at the
        // bottom, so 400 - 40 - 20 = 340 remain. The frame is in content coordinates, and adding
        // the offset holds the scroller still on screen: at 250 it lies at y 290, still 40 below
        // the table's top.
        EXPECT_EQ(table->quickScroller()->frame(), Rect(288, 40 + offset, 32, 340)) << offset;
        EXPECT_EQ(table->subviews().back(), table->quickScroller()) << "in front of the rows";
    }
}

// A scroller of the given height alone in the window, its value changes recorded.
class GVQuickScrollerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        ActionRecorder::journal().clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    // The scroller sits at (100, 50), so a touch at height y inside it is sent to the window at 50
    // + y.
    std::shared_ptr<GVQuickScroller> scrollerOfHeight(double height)
    {
        auto scroller = GVQuickScroller::create(Rect(100, 50, 32, height));
        scroller->addTarget(target, "changed:", pf::ControlEventValueChanged);
        window->addSubview(scroller);
        return scroller;
    }

    ScopedMainScreen screen;
    ScopedImageManifest images;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<ActionRecorder> target = ActionRecorder::create("t");
};

TEST_F(GVQuickScrollerTest, TouchesMapToAFractionOfTheSpanBetweenTheDeadZones)
{
    struct Case {
        double height;
        double y; // in the scroller
        float value;
        // The dead zones are 20 points each, so a height of 400 leaves a span of 360, and y 200
        // gives (200 - 20) / 360 = 0.5. Results are held between 0 and 1. Heights of 40 and 30
        // leave no positive span, so the value stays 0 and no action is sent.
        bool sends;
    } cases[] = {
        { 400, 20, 0, true },
        { 400, 10, 0, true },
        { 400, 200, 0.5f, true },
        { 400, 380, 1, true },
        { 400, 600, 1, true },
        { 400, -5, 0, false }, // above the control
        { 40, 30, 0, false }, // no span between the dead zones
        { 30, 10, 0, false },
        { 30, -5, 0, false },
    };
    for (const Case& c : cases) {
        SetUp();
        auto scroller = scrollerOfHeight(c.height);
        pf::testing::TouchDriver driver(window);
        driver.down(0, { 116, 50 + c.height / 2 });
        EXPECT_TRUE(scroller->userScrolling());
        EXPECT_FALSE(scroller->background()->isHidden());
        // The touch down may already have sent a value change; emptying the journal leaves only
        // what the move sends.
        ActionRecorder::journal().clear();
        driver.move(0, { 116, 50 + c.y });
        EXPECT_EQ(scroller->value(), c.value) << c.height << " at " << c.y;
        EXPECT_EQ(ActionRecorder::journal().size(), c.sends ? 1u : 0u) << c.height << " at " << c.y;
        driver.up(0);
        // An ended touch leaves -1, which lies outside the 0 to 1 range, so an idle scroller can
        // be told from one held at the top.
        EXPECT_EQ(scroller->value(), -1);
        EXPECT_FALSE(scroller->userScrolling());
        EXPECT_TRUE(scroller->background()->isHidden());
        EXPECT_EQ(ActionRecorder::journal().size(), c.sends ? 1u : 0u) << "the end sends nothing";
        TearDown();
    }
}

TEST_F(GVQuickScrollerTest, ACancelledTouchEndsTheScrollAsAnEndDoes)
{
    auto scroller = scrollerOfHeight(400);
    // Before its first touch the value is 0; the -1 appears only once a touch has ended or been
    // cancelled.
    EXPECT_EQ(scroller->value(), 0);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 116, 250 });
    EXPECT_FLOAT_EQ(scroller->value(), 0.5f);
    driver.cancel(0);
    EXPECT_EQ(scroller->value(), -1);
    EXPECT_TRUE(scroller->background()->isHidden());
    EXPECT_FALSE(scroller->userScrolling());
}

TEST_F(GVQuickScrollerTest, TheDottedTrackIsDrawnOncePerSizeAndNotForNoSize)
{
    auto first = GVQuickScroller::foregroundForSize({ 32, 300 });
    ASSERT_TRUE(first);
    // Pointers are compared: the same size must return the very same image, and one point of
    // difference a new one.
    EXPECT_EQ(GVQuickScroller::foregroundForSize({ 32, 300 }), first);
    EXPECT_NE(GVQuickScroller::foregroundForSize({ 32, 301 }), first);
    EXPECT_EQ(first->size(), (pf::Size { 32, 300 }));
    EXPECT_EQ(GVQuickScroller::foregroundForSize({ 0, 0 }), nullptr);

    auto scroller = scrollerOfHeight(300);
    scroller->layoutIfNeeded();
    // The scroller measures 32 x 300, so its own track is the image already drawn for that size.
    EXPECT_EQ(scroller->foreground()->image(), first);
    EXPECT_EQ(scroller->background()->frame(), Rect(5, 6, 23, 288));
    auto track = GVQuickScroller::backgroundForSize({});
    ASSERT_TRUE(track);
    EXPECT_EQ(track->capInsets().top, 13);
}

TEST_F(GVTableViewTest, ADragOnTheScrollerScrollsTheContentToTheSameFraction)
{
    table->setQuickScrollerMinimumDisplayRowCount(50);
    table->reloadData(); // 50 rows of 20: 1000 points in a 400-point table
    ASSERT_TRUE(showsScroller());
    table->layoutIfNeeded();
    pf::testing::TouchDriver driver(window);
    // The scroller is 400 high with a span of 360, so y 110 gives 90 / 360 = 0.25. The content can
    // travel 1000 - 400 = 600 points, a quarter of which is 150.
    driver.down(0, { 310, 110 }); // a quarter of the way between the dead zones
    EXPECT_FALSE(table->delaysContentTouches()) << "the scroller takes the touch at once";
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 150);
    driver.move(0, { 310, 200 });
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 300);
    driver.move(0, { 310, 380 });
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 600);
    EXPECT_FALSE(table->isDragging()) << "the scroller keeps its touch from the table";
    driver.up(0);
    EXPECT_TRUE(rows->selected.empty());
    // A touch on the rows gets the table's delay back.
    driver.tap({ 100, 100 });
    EXPECT_TRUE(table->delaysContentTouches());
}

TEST_F(GVTableViewTest, TheJumpStaysAtTheTopInsetWhenTheContentIsShorterThanTheTable)
{
    struct Case {
        std::vector<int64_t> rows;
        double topInset;
        double footer;
        double touchY; // window
        double offset;
    } cases[] = {
        // The touch lies half way between the dead zones, or at the bottom one for the short list.
        { { 50 }, 0, 0, 200, 300 }, { { 50 }, 20, 0, 210, (1000 - 380) * 0.5 - 20 },
        { { 50 }, 0, 40, 180, (1040 - 360) * 0.5 },
        { { 5 }, 20, 0, 380, -20 }, // 100 points of rows: without the floor, (100 - 380) - 20
    };
    // The visible height leaves out the top inset and the footer. With an inset of 20 the scroller
    // runs from 20 to 400, its middle is 210, and the jump is 620 x 0.5 - 20 = 290. With a footer
    // of 40 its middle is 180, and the content of 1040 gives 680 x 0.5 = 340.
    for (const Case& c : cases) {
        SetUp();
        rows->perSection = c.rows;
        table->setQuickScrollerMinimumDisplayRowCount(1);
        table->setContentInset({ c.topInset, 0, 0, 0 });
        if (c.footer > 0)
            table->setTableFooterView(pf::View::create(Rect(0, 0, 320, c.footer)));
        table->reloadData();
        table->setContentOffset({ 0, -c.topInset });
        table->layoutIfNeeded();
        pf::testing::TouchDriver driver(window);
        driver.down(0, { 310, c.touchY });
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.offset) << c.rows[0] << " rows, inset " << c.topInset;
        driver.up(0);
        TearDown();
    }
}

TEST_F(GVTableViewTest, AScrollerTooShortToMapNeverMovesTheList)
{
    table->setFrame(Rect(0, 0, 320, 70));
    table->setQuickScrollerMinimumDisplayRowCount(1);
    table->setTableHeaderView(pf::View::create(Rect(0, 0, 320, 35))); // leaves the scroller 35 points
    table->reloadData();
    // The list starts away from the top, so a jump to fraction 0 would show as a change. At 35
    // points the scroller is shorter than its two dead zones together.
    table->setContentOffset({ 0, 200 });
    table->layoutIfNeeded();
    ASSERT_EQ(table->quickScroller()->frame().size.height, 35);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 310, 50 });
    driver.move(0, { 310, 60 });
    EXPECT_EQ(table->contentOffset().y, 200);
    EXPECT_EQ(table->quickScroller()->value(), 0);
    driver.up(0);
}

TEST_F(GVTableViewTest, ATapAtTheRightEdgeSelectsTheRowOnceTheScrollerIsGone)
{
    table->setQuickScrollerMinimumDisplayRowCount(50);
    table->reloadData();
    ASSERT_TRUE(showsScroller());
    pf::testing::TouchDriver driver(window);
    driver.tap({ 310, 50 });
    EXPECT_TRUE(rows->selected.empty()) << "the scroller took it";
    // One row fewer than the minimum makes the reload take the scroller away.
    rows->perSection = { 49 };
    table->reloadData();
    // The first tap scrolled the list to (50 - 20) / 360 x 600 = 50 points. Back at offset 0, the
    // tap at y 50 falls in row 2, which covers 40 to 60; at offset 50 it would have fallen at 100,
    // the start of row 5.
    table->setContentOffset({ 0, 0 });
    table->layoutIfNeeded();
    ASSERT_FALSE(showsScroller());
    pf::Clock::advance(1);
    driver.tap({ 310, 50 });
    EXPECT_EQ(rows->selected, (std::vector<int64_t> { 2 }));
}

} // namespace
