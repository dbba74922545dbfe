/*
 * Drives simulated fingers at a window and checks which view receives them, in which phase and at
 * which point. The fixture nests inner in outer inside a window, and both views write to one
 * journal that the tests compare with expected lines. Touches enter through a TouchDriver, go
 * through the window's hit test and come out in the view overrides. Time is virtual, so timestamps
 * and the gaps between taps are exact.
 */
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using pf::Point;
using pf::Rect;
using pf::TouchSet;

// Writes "<name> <phase> <x>,<y> t=<seconds>" for each touch it is handed, its location in its own space.
class TouchLogView : public pf::View {
public:
    TouchLogView(std::vector<std::string>& journal, std::string name, const Rect& frame)
        : pf::View(frame)
        , m_journal(journal)
        , m_name(std::move(name))
    {
    }
    void touchesBegan(const TouchSet& touches, const pf::Event&) override { write("began", touches); }
    void touchesMoved(const TouchSet& touches, const pf::Event&) override { write("moved", touches); }
    void touchesEnded(const TouchSet& touches, const pf::Event&) override { write("ended", touches); }
    void touchesCancelled(const TouchSet& touches, const pf::Event&) override { write("cancelled", touches); }

    // Lets a test refuse points that the bounds contain, while the view stays visible and
    // interactive.
    bool refusesPoints { false };
    bool pointInside(Point point) override { return !refusesPoints && pf::View::pointInside(point); }

private:
    // The stream drops trailing zeros, so a whole coordinate reads 10 and a quarter of a second
    // 0.25. The expected strings depend on that format.
    void write(const char* phase, const TouchSet& touches)
    {
        for (const auto& touch : touches) {
            // The point is relative to this view even when the finger is far outside its bounds,
            // so it can exceed the view's size.
            Point p = touch->locationInView(this);
            std::ostringstream line;
            line << m_name << " " << phase << " " << p.x << "," << p.y << " t=" << touch->timestamp();
            m_journal.push_back(line.str());
        }
    }
    // Held by reference, so the vector must outlive the view.
    std::vector<std::string>& m_journal;
    std::string m_name;
};

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected lines count time from 0, so the clock has to be virtual before the first
        // touch is sent.
        pf::Clock::setVirtual();
        journal.clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        outer = std::make_shared<TouchLogView>(journal, "outer", Rect(10, 10, 200, 200));
        // The origin is relative to outer, which starts at (10, 10), so inner covers (60, 60) to
        // (110, 110) in the window.
        inner = std::make_shared<TouchLogView>(journal, "inner", Rect(50, 50, 50, 50));
        window->addSubview(outer);
        outer->addSubview(inner);
    }
    void TearDown() override
    {
        // Work still queued on the main loop runs out under virtual time; only then does the real
        // clock return.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }

    // Declared first, so it is in place before the views are made and is destroyed after the
    // fixture lets go of them.
    ScopedMainScreen screen;
    std::vector<std::string> journal;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<TouchLogView> outer;
    std::shared_ptr<TouchLogView> inner;
};

TEST_F(TouchTest, TheViewHitAtTouchDownKeepsTheTouchWhereverItGoes)
{
    pf::testing::TouchDriver driver(window);
    // Window (70, 70) is inner's (10, 10); the drag leaves inner and outer both.
    driver.drag({ 70, 70 }, { 270, 370 }, 2, 0.5);
    // Two steps in half a second: the midpoint (170, 220) comes at 0.25, and taking off inner's
    // window origin of (60, 60) gives 110,160.
    std::vector<std::string> expected = {
        "inner began 10,10 t=0",
        "inner moved 110,160 t=0.25",
        "inner moved 210,310 t=0.5",
        "inner ended 210,310 t=0.5",
    };
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(window->activeTouches().empty());
}

TEST_F(TouchTest, TheHitTestPassesOverViewsThatCannotBeTouched)
{
    struct Case {
        const char* name;
        std::function<void(TouchLogView&)> change;
        const char* receiver;
    } cases[] = {
        { "plain", [](TouchLogView&) {}, "inner" },
        { "hidden", [](TouchLogView& view) { view.setHidden(true); }, "outer" },
        { "nearly transparent", [](TouchLogView& view) { view.setAlpha(0.009); }, "outer" },
        { "just visible", [](TouchLogView& view) { view.setAlpha(0.01); }, "inner" },
        { "not interactive", [](TouchLogView& view) { view.setUserInteractionEnabled(false); }, "outer" },
        { "point refused", [](TouchLogView& view) { view.refusesPoints = true; }, "outer" },
    };
    for (const Case& c : cases) {
        // The fixture has already run this once. Running it again gives the case new views and an
        // empty journal, so a change made to one inner does not carry over to the next.
        SetUp();
        c.change(*inner);
        pf::testing::TouchDriver(window).tap({ 70, 70 });
        // A tap leaves two lines, began and ended. The assertion ends the test before the indexing
        // below could run past a shorter journal.
        ASSERT_EQ(journal.size(), 2u) << c.name;
        EXPECT_EQ(journal[0].substr(0, journal[0].find(' ')), c.receiver) << c.name;
        EXPECT_EQ(journal[1].substr(0, journal[1].find(' ')), c.receiver) << c.name;
        TearDown();
    }
}

TEST_F(TouchTest, PhasesAViewDoesNotHandleTravelUpTheResponderChain)
{
    // Placed at inner's own corner, so window (65, 65) is (5, 5) in both views.
    auto plain = pf::View::create(Rect(0, 0, 20, 20));
    inner->addSubview(plain);
    pf::testing::TouchDriver(window).tap({ 65, 65 });
    // inner gets the phases its plain subview hands on, in inner's own space.
    std::vector<std::string> expected = { "inner began 5,5 t=0", "inner ended 5,5 t=0.1" };
    EXPECT_EQ(journal, expected);
}

TEST_F(TouchTest, ATouchIsCancelledWhenItsViewLeavesTheWindow)
{
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 70, 70 });
    inner->removeFromSuperview();
    ASSERT_EQ(journal.size(), 2u);
    // With position 0, rfind matches only at the start, so this checks the prefix and leaves point
    // and time open.
    EXPECT_EQ(journal[1].rfind("inner cancelled", 0), 0u) << journal[1];
    EXPECT_TRUE(window->activeTouches().empty());
    driver.move(0, { 80, 80 });
    driver.up(0);
    EXPECT_EQ(journal.size(), 2u) << "a cancelled touch is not delivered again";

    // Leaving with an ancestor cancels too; a move inside the same window does not.
    journal.clear();
    outer->addSubview(inner);
    driver.down(0, { 70, 70 });
    // Adding inner to the parent it already has goes through the same call as a real move, but the
    // window stays the same.
    outer->addSubview(inner);
    EXPECT_EQ(journal.size(), 1u) << "moving within the window keeps the touch";
    outer->removeFromSuperview();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].rfind("inner cancelled", 0), 0u);
}

TEST_F(TouchTest, NothingArrivesWhileInteractionIsIgnored)
{
    auto application = pf::Application::sharedApplication();
    application->beginIgnoringInteractionEvents();
    pf::testing::TouchDriver(window).tap({ 70, 70 });
    EXPECT_TRUE(journal.empty());
    // The application object is shared, so ignoring must end here or it would last beyond this
    // test.
    application->endIgnoringInteractionEvents();
    pf::testing::TouchDriver(window).tap({ 70, 70 });
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(TouchTest, EachFingerBelongsToItsOwnViewAndEveryEventCarriesAllFingers)
{
    struct Counter : pf::View {
        explicit Counter(const Rect& frame)
            : pf::View(frame)
        {
        }
        void touchesMoved(const TouchSet& touches, const pf::Event& event) override
        {
            // The set holds this view's moved fingers, while the event also counts the finger
            // resting on the other view.
            moved += touches.size();
            lastEventSize = event.allTouches().size();
        }
        // Even an empty override handles the phase, which keeps it from travelling on to the
        // superview.
        void touchesBegan(const TouchSet&, const pf::Event&) override { }
        void touchesEnded(const TouchSet& touches, const pf::Event&) override { ended += touches.size(); }
        size_t moved { 0 }, ended { 0 }, lastEventSize { 0 };
    };
    auto left = std::make_shared<Counter>(Rect(0, 300, 100, 100));
    auto right = std::make_shared<Counter>(Rect(200, 300, 100, 100));
    window->addSubview(left);
    window->addSubview(right);
    pf::testing::TouchDriver driver(window);
    driver.down(1, { 50, 350 });
    driver.down(2, { 250, 350 });
    driver.move(1, { 60, 350 });
    EXPECT_EQ(left->moved, 1u);
    EXPECT_EQ(right->moved, 0u) << "a stationary finger is not delivered";
    EXPECT_EQ(left->lastEventSize, 2u);
    driver.up(2);
    driver.up(1);
    EXPECT_EQ(left->ended, 1u);
    EXPECT_EQ(right->ended, 1u);
}

TEST_F(TouchTest, AnExclusiveTouchViewTakesTouchesOnlyAlone)
{
    auto other = std::make_shared<TouchLogView>(journal, "other", Rect(0, 300, 100, 100));
    window->addSubview(other);
    inner->setExclusiveTouch(true);
    pf::testing::TouchDriver driver(window);
    driver.down(1, { 70, 70 });
    // This point lies in other, which would take the touch if inner did not hold one; the journal
    // gets only inner's began and ended.
    driver.down(2, { 50, 350 });
    driver.up(2);
    driver.up(1);
    EXPECT_EQ(journal.size(), 2u) << "no other touch begins while the exclusive view holds one";

    journal.clear();
    driver.down(2, { 50, 350 });
    driver.down(1, { 70, 70 });
    driver.up(1);
    driver.up(2);
    ASSERT_EQ(journal.size(), 2u) << "nor does one begin on it while another is down";
    EXPECT_EQ(journal[0].rfind("other", 0), 0u);
}

TEST_F(TouchTest, QuickTapsAtOnePlaceCountUp)
{
    pf::testing::TouchDriver driver(window);
    std::vector<uint64_t> counts;
    for (int i = 0; i < 3; ++i) {
        // The downs come at 0, 0.2 and 0.4 seconds. The count is read while the finger is still
        // down.
        driver.down(0, { 70, 70 });
        counts.push_back(driver.touch(0)->tapCount());
        pf::Clock::advance(0.1);
        driver.up(0);
        pf::Clock::advance(0.1);
    }
    // The last lift was at 0.5 and the next down comes at 1.6, a gap long enough for the count to
    // start again at 1.
    pf::Clock::advance(1);
    driver.down(0, { 70, 70 });
    counts.push_back(driver.touch(0)->tapCount());
    driver.up(0);
    EXPECT_EQ(counts, (std::vector<uint64_t> { 1, 2, 3, 1 }));
}

} // namespace
