/*
 * Drives a scroll view with simulated touches on a virtual clock and checks dragging, touch
 * delivery, settling and animated offsets. The fixture puts a 1000-point-high content view in a
 * 400-point-high scroll view inside a window. The content view writes the touches it gets to a
 * journal, and the delegate logs its calls and can change the target or insets at release. Time
 * moves through the touch driver or explicit clock advances, so offsets and timestamps can be
 * compared exactly. Table-driven tests rebuild the fixture for each case.
 */
#include "platform/ui/ScrollView.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/Control.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using pf::EdgeInsets;
using pf::Point;
using pf::Rect;
using pf::TouchSet;

// Writes "<phase> t=<clock>" for each touch it is handed, with the instant it was handed over.
class ContentLog : public pf::View {
public:
    ContentLog(std::vector<std::string>& journal, const Rect& frame)
        : pf::View(frame)
        , m_journal(journal)
    {
    }
    void touchesBegan(const TouchSet& touches, const pf::Event&) override { write("began", touches); }
    void touchesMoved(const TouchSet& touches, const pf::Event&) override { write("moved", touches); }
    void touchesEnded(const TouchSet& touches, const pf::Event&) override { write("ended", touches); }
    void touchesCancelled(const TouchSet& touches, const pf::Event&) override { write("cancelled", touches); }

private:
    void write(const char* phase, const TouchSet& touches)
    {
        std::ostringstream line;
        line << phase << " t=" << pf::Clock::monotonic();
        // Adds one copy of the line for each touch in the set, so two touches in one call give two
        // equal entries and an empty set gives none.
        m_journal.insert(m_journal.end(), touches.size(), line.str());
    }
    // A reference to the fixture's journal, which must outlive this view. The fixture declares the
    // journal first, so it is destroyed after its own handle to the view.
    std::vector<std::string>& m_journal;
};

// Writes each delegate call but did-scroll (counted), and may move the target or the insets at the release.
class DelegateLog : public pf::ScrollViewDelegate {
public:
    void scrollViewDidScroll(pf::ScrollView&) override { scrolls += 1; }
    void scrollViewWillBeginDragging(pf::ScrollView&) override { calls.push_back("willBeginDragging"); }
    // Logs the proposed target before changing anything, so the log shows what the scroll view
    // worked out by itself. An inset change alone leaves the target untouched, which is a case of
    // its own for the scroll view.
    void scrollViewWillEndDragging(pf::ScrollView& view, Point velocity, Point* target) override
    {
        std::ostringstream line;
        line << "willEndDragging v=" << velocity.y << " target=" << target->y;
        calls.push_back(line.str());
        if (newTarget)
            *target = *newTarget;
        if (newInset)
            view.setContentInset(*newInset);
    }
    void scrollViewDidEndDragging(pf::ScrollView&, bool decelerate) override
    {
        calls.push_back(std::string("didEndDragging decelerate=") + (decelerate ? "1" : "0"));
    }
    void scrollViewWillBeginDecelerating(pf::ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(pf::ScrollView& view) override
    {
        std::ostringstream line;
        line << "didEndDecelerating at " << view.contentOffset().y;
        calls.push_back(line.str());
    }
    void scrollViewDidEndScrollingAnimation(pf::ScrollView& view) override
    {
        std::ostringstream line;
        line << "didEndScrollingAnimation at " << view.contentOffset().y;
        calls.push_back(line.str());
    }

    std::vector<std::string> calls;
    // Counted and not logged, since the number of steps in a movement would make the expected call
    // lists depend on the frame rate.
    size_t scrolls { 0 };
    // Empty means the proposed target is left as it is; the same goes for the inset below.
    std::optional<Point> newTarget;
    std::optional<EdgeInsets> newInset;
};

class ScrollViewTest : public ::testing::Test {
protected:
    // Also called by hand inside loops, so it must rebuild everything a case can change. The
    // virtual clock comes first, because expected times such as "began t=0.15" count from zero
    // after each call.
    void SetUp() override
    {
        pf::Clock::setVirtual();
        journal.clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        scroll = pf::ScrollView::create(Rect(0, 0, 320, 400));
        scroll->setContentSize({ 320, 1000 });
        content = std::make_shared<ContentLog>(journal, Rect(0, 0, 320, 1000));
        scroll->addSubview(content);
        window->addSubview(scroll);
        delegate = std::make_shared<DelegateLog>();
        scroll->setScrollDelegate(delegate);
    }
    void TearDown() override
    {
        // Work still queued on the main thread is run while the clock is virtual, before real time
        // returns.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    // Lets any settle run out.
    void settle() { pf::Clock::advance(pf::ScrollView::settleDuration + 0.1); }
    double offsetY() { return scroll->contentOffset().y; }

    ScopedMainScreen screen;
    std::vector<std::string> journal;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ScrollView> scroll;
    std::shared_ptr<ContentLog> content;
    std::shared_ptr<DelegateLog> delegate;
};

TEST_F(ScrollViewTest, ADragStartsOnlyPastTenPointsOnAnAxisThatScrolls)
{
    // The finger starts at (100, 200). Moving to y = 210 is exactly ten points and does not drag,
    // while 210.5 does. The sideways case moves 40 points, but along an axis with nothing to
    // scroll.
    struct Case {
        Point to;
        bool drags;
    } cases[] = {
        { { 100, 210 }, false }, // exactly the slop
        { { 100, 210.5 }, true }, { { 100, 189 }, true },
        { { 140, 200 }, false }, // sideways: the content is no wider than the view
    };
    for (const Case& c : cases) {
        // The framework's own setup ran once for the whole test; this one gives the case a scroll
        // view at offset 0 with no earlier gesture.
        SetUp();
        pf::testing::TouchDriver driver(window);
        driver.down(0, { 100, 200 });
        driver.move(0, c.to);
        EXPECT_EQ(scroll->isDragging(), c.drags) << c.to.x << "," << c.to.y;
        // The whole distance counts once the drag starts, with the first ten points included: a
        // move to 210.5 gives 200 - 210.5 = -10.5.
        EXPECT_EQ(offsetY(), c.drags ? 200 - c.to.y : 0) << c.to.y;
        driver.up(0);
        settle();
        TearDown();
    }
}

TEST_F(ScrollViewTest, ContentTouchesAreHeldBackThenCancelledByADrag)
{
    struct Case {
        const char* name;
        bool delays;
        std::function<void(pf::testing::TouchDriver&)> gesture;
        std::vector<std::string> expected;
        // Placed last with a default, so that the cases with scrolling on can leave it out.
        bool scrollEnabled { true };
    } cases[] = {
        { "tap shorter than the delay", true,
            [](auto& d) {
                // The finger lifts at 0.1, before the delay of 0.15 is over. The held touch is
                // then handed over together with its end, so both lines carry the same time.
                d.tap({ 100, 200 });
            },
            { "began t=0.1", "ended t=0.1" } },
        { "hold past the delay", true,
            [](auto& d) {
                d.down(0, { 100, 200 });
                // The delay runs out during this advance, so the content hears of the touch at
                // 0.15 while the finger is still down.
                pf::Clock::advance(0.2);
                d.up(0);
            },
            { "began t=0.15", "ended t=0.2" } },
        { "drag before the delay", true,
            [](auto& d) {
                // Each of the four steps is 25 points and 0.1 long. The first one already passes
                // the slop at 0.1, before the delay is over, so the content never sees this touch.
                d.drag({ 100, 300 }, { 100, 200 }, 4, 0.4);
            },
            {} },
        { "hold, then drag", true,
            [](auto& d) {
                d.down(0, { 100, 300 });
                pf::Clock::advance(0.2);
                // Five points is within the slop, so the content still gets this move. The next
                // one is 50 points from the start, begins the drag and takes the touch away. The
                // clock stands still between them, hence 0.2 twice.
                d.move(0, { 100, 295 });
                d.move(0, { 100, 250 });
                d.up(0);
            },
            { "began t=0.15", "moved t=0.2", "cancelled t=0.2" } },
        { "no delay, drag", false,
            [](auto& d) {
                // Without a delay the content has the touch at 0, and the first step of 50 points
                // cancels it at 0.1.
                d.drag({ 100, 300 }, { 100, 200 }, 2, 0.2);
            },
            { "began t=0", "cancelled t=0.1" } },
        // A view that does not scroll neither holds touches back nor takes them away, nor moves.
        { "scrolling off, drag", true,
            [](auto& d) {
                d.drag({ 100, 300 }, { 100, 200 }, 2, 0.2);
            },
            { "began t=0", "moved t=0.1", "moved t=0.2", "ended t=0.2" }, false },
    };
    for (const Case& c : cases) {
        SetUp();
        scroll->setDelaysContentTouches(c.delays);
        scroll->setScrollEnabled(c.scrollEnabled);
        pf::testing::TouchDriver driver(window);
        c.gesture(driver);
        // Compared before the cleanup below, so the lines come from the gesture alone.
        EXPECT_EQ(journal, c.expected) << c.name;
        EXPECT_FALSE(scroll->isTracking()) << c.name;
        if (!c.scrollEnabled)
            EXPECT_EQ(offsetY(), 0) << c.name;
        settle();
        TearDown();
    }
}

TEST_F(ScrollViewTest, ADragLeavesAControlThatHasTheTouchAlone)
{
    auto control = std::make_shared<pf::Control>(Rect(0, 100, 320, 200));
    content->addSubview(control);
    // The control has to own the touch before the finger moves; with the delay on, the drag would
    // win first, as in the cases above.
    scroll->setDelaysContentTouches(false);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 100, 250 });
    // Two moves of 50 points, each far past the slop. The finger stays over the control, which
    // covers y from 100 to 300, so nothing but the control's claim keeps the view from scrolling.
    driver.move(0, { 100, 200 });
    driver.move(0, { 100, 150 });
    EXPECT_TRUE(control->isTracking());
    EXPECT_FALSE(scroll->isTracking());
    driver.up(0);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(ScrollViewTest, AReleasePastTheEdgeSettlesAtTheInsetEdge)
{
    struct Case {
        const char* name;
        EdgeInsets inset;
        double start;
        double fromY;
        double toY;
        // The offset at release, which is the start less the finger's travel: -108 - (112 - 100) =
        // -120, or 630 + 250 = 880. A pull past the edge is followed at full distance, with no
        // resistance.
        double pulled;
        double settles;
    } cases[] = {
        { "past the top, with a top inset", { 108, 0, 0, 0 }, -108, 100, 112, -120, -108 },
        { "past the top, no inset", {}, 0, 100, 150, -50, 0 },
        // 1000 points of content, 30 of bottom inset, 400 of view: the far end is 630.
        { "past the bottom", { 0, 0, 30, 0 }, 630, 300, 50, 880, 630 },
        { "within the range", {}, 0, 300, 200, 100, 100 },
    };
    for (const Case& c : cases) {
        SetUp();
        scroll->setContentInset(c.inset);
        scroll->setContentOffset({ 0, c.start });
        pf::testing::TouchDriver driver(window);
        // With zero release velocity nothing carries the content on, so any later movement is the
        // return to the nearest edge.
        driver.dragWithReleaseVelocity({ 100, c.fromY }, { 100, c.toY }, 3, 0.3, { 0, 0 });
        EXPECT_EQ(offsetY(), c.pulled) << c.name;
        // An offset already in range has nowhere to go, so no deceleration may start for it.
        EXPECT_EQ(scroll->isDecelerating(), c.pulled != c.settles) << c.name;
        settle();
        EXPECT_EQ(offsetY(), c.settles) << c.name;
        EXPECT_FALSE(scroll->isDecelerating()) << c.name;
        TearDown();
    }
}

TEST_F(ScrollViewTest, TheSettleRunsOnTheClockTheSameWayEachTimeAndEndsOnce)
{
    // Runs the whole gesture on a fresh fixture and samples the offset at the release and then at
    // six steps of 0.1. TearDown comes after the last sample, since it puts the real clock back.
    auto run = [&] {
        SetUp();
        pf::testing::TouchDriver driver(window);
        // The finger leaves upwards at 800 points a second: the offset carries on by 800 × 0.5 / 2.
        driver.dragWithReleaseVelocity({ 100, 300 }, { 100, 200 }, 2, 0.2, { 0, -800 });
        std::vector<double> path { offsetY() };
        for (int step = 0; step < 6; ++step) {
            pf::Clock::advance(0.1);
            path.push_back(offsetY());
        }
        TearDown();
        return path;
    };
    auto first = run();
    // Copied now, because the second run replaces the delegate and its log with new ones.
    auto calls = delegate->calls;
    auto second = run();
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), 7u);
    // The release adds a sixtieth of a second at 800 points a second to the 100 points dragged,
    // about 13.33. The settle therefore starts near 113.33 and ends near 313.33.
    double released = 100 + 800.0 / 60;
    EXPECT_DOUBLE_EQ(first[0], released);
    // Strict growth is checked up to the sample at 0.5; the last one, at 0.6, is compared with the
    // exact resting place instead.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_GT(first[i], first[i - 1]) << i;
    EXPECT_DOUBLE_EQ(first[6], released + 200);
    // Built with a stream, as the delegate log does, so that the fraction is rounded to the same
    // digits in both strings.
    std::ostringstream willEnd;
    willEnd << "willEndDragging v=800 target=" << released + 200;
    std::ostringstream end;
    end << "didEndDecelerating at " << released + 200;
    EXPECT_EQ(calls,
        (std::vector<std::string> {
            "willBeginDragging", willEnd.str(), "didEndDragging decelerate=1", "willBeginDecelerating", end.str() }));
}

TEST_F(ScrollViewTest, TheSettleGoesWhereTheDelegateMovesTheTarget)
{
    delegate->newTarget = Point { 0, 250 };
    pf::testing::TouchDriver driver(window);
    // Released at 100 with no velocity, well inside the range, so without the delegate there would
    // be no settle at all.
    driver.dragWithReleaseVelocity({ 100, 300 }, { 100, 200 }, 2, 0.2, { 0, 0 });
    EXPECT_TRUE(scroll->isDecelerating());
    settle();
    EXPECT_EQ(offsetY(), 250);
    EXPECT_EQ(delegate->calls.back(), "didEndDecelerating at 250");
}

TEST_F(ScrollViewTest, InsetsTheDelegateChangesAtTheReleaseCountForAnUntouchedTarget)
{
    // A list whose header is revealed at the end of a pull: 64 points of bars, then 44 more of header.
    scroll->setContentInset({ 64, 0, 0, 0 });
    scroll->setContentOffset({ 0, -64 });
    delegate->newInset = EdgeInsets { 108, 0, 0, 0 };
    pf::testing::TouchDriver driver(window);
    // The pull is 56 points, from -64 to -120. The proposed target is the old edge at -64; the
    // delegate then raises the top inset to 108 without touching the target, and the view must
    // rest at -108 instead.
    driver.dragWithReleaseVelocity({ 100, 100 }, { 100, 156 }, 4, 0.4, { 0, 0 });
    // Entry 0 is the start of the drag, so the release is entry 1.
    EXPECT_EQ(delegate->calls[1], "willEndDragging v=0 target=-64");
    settle();
    EXPECT_EQ(offsetY(), -108);
}

TEST_F(ScrollViewTest, AFingerThatComesDownStopsTheSettleWhereItStands)
{
    pf::testing::TouchDriver driver(window);
    driver.dragWithReleaseVelocity({ 100, 300 }, { 100, 200 }, 2, 0.2, { 0, -800 });
    // Less than half of the settle, so the content is caught while still moving.
    pf::Clock::advance(0.2);
    double stopped = offsetY();
    driver.down(0, { 100, 200 });
    EXPECT_FALSE(scroll->isDecelerating());
    // Gives a settle that was merely paused enough time to show itself.
    settle();
    EXPECT_EQ(offsetY(), stopped);
    driver.up(0);
    // The interrupted settle must report its end exactly once, and lifting a finger that did not
    // move must not add another report.
    auto ends = std::count_if(delegate->calls.begin(), delegate->calls.end(),
        [](const std::string& call) { return call.rfind("didEndDecelerating", 0) == 0; });
    EXPECT_EQ(ends, 1);
}

TEST_F(ScrollViewTest, WithoutBounceTheDragStopsAtTheEdges)
{
    scroll->setBounces(false);
    pf::testing::TouchDriver driver(window);
    // The finger pulls down 200 points from the top edge, which would give an offset of -200 if
    // bouncing were on.
    driver.drag({ 100, 100 }, { 100, 300 }, 2, 0.2);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, AnAnimatedOffsetMovesOnTheClockAndIsAnnounced)
{
    // Counts change notices for the observed property, to be compared with the delegate's own
    // count.
    struct Counter : pf::KeyValueObserver {
        void observeValueForKeyPath(const pf::String&, pf::Object&, const pf::Dictionary&, void*) override
        {
            count += 1;
        }
        int count { 0 };
    };
    auto counter = std::make_shared<Counter>();
    pf::addObserver(*scroll, counter, "contentOffset", 0);
    scroll->setContentOffsetAnimated({ 0, 300 }, true);
    // The animated call leaves the offset alone until the clock moves.
    EXPECT_EQ(offsetY(), 0);
    pf::Clock::advance(pf::ScrollView::scrollAnimationDuration / 2);
    EXPECT_GT(offsetY(), 150); // eased out: past half way at half time
    EXPECT_LT(offsetY(), 300);
    pf::Clock::advance(pf::ScrollView::scrollAnimationDuration);
    EXPECT_EQ(offsetY(), 300);
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "didEndScrollingAnimation at 300" }));
    // More than two notices show that the offset passed through intermediate values and did not
    // jump to the end.
    EXPECT_GT(counter->count, 2);
    // Each offset change has to reach observers and delegate equally often.
    EXPECT_EQ(size_t(counter->count), delegate->scrolls);
    pf::removeObserver(*scroll, counter.get(), "contentOffset");
}

} // namespace
