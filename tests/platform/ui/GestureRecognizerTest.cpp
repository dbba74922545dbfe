/*
 * Drives gesture recognisers with made-up touches on a small tree of views and checks what they do
 * as lines of text. Recognisers, views and action targets all write to one shared journal, so
 * comparing it with an expected list checks the order between them as well as the content. Touches
 * come from a driver that works on the window, and some tests also force a state on a recogniser
 * directly. Time is virtual, so the tap, swipe and velocity checks depend on explicit clock steps
 * and not on how fast the machine runs.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Event.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sstream>

namespace {

using pf::GestureRecognizer;
using pf::Point;
using pf::Rect;
using State = pf::GestureRecognizerState;
using pf::TouchSet;

// One list for the whole process, so lines outlive a test. The fixture clears it before each test,
// and a test that checks several scripts clears it between them.
std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

// Recognized has no case here, yet the tests expect it to be written as "ended". They rely on the
// two being the same state by the time an action arrives.
const char* stateName(State state)
{
    switch (state) {
    case State::Possible:
        return "possible";
    case State::Began:
        return "began";
    case State::Changed:
        return "changed";
    case State::Ended:
        return "ended";
    case State::Cancelled:
        return "cancelled";
    case State::Failed:
        return "failed";
    }
    return "?";
}

// A target whose "handle:" writes "<name> <state of the sender>" and whose "plain" writes "<name> plain".
class GestureTarget : public pf::Object {
public:
    // Registers the class on the first call, so that "handle:" and "plain" can be found by name,
    // then makes the object. Later calls skip the registration, as the class registry is shared by
    // all the tests in the process.
    static std::shared_ptr<GestureTarget> create(std::string name)
    {
        static std::once_flag registered;
        std::call_once(registered, [] {
            pf::ClassRegistry::shared().registerClass<GestureTarget>(
                "GestureTarget", "", [](pf::ClassBuilder<GestureTarget>& builder) {
                    builder
                        .method("handle:", "v@:@",
                            [](GestureTarget& target, const pf::Arguments& arguments) {
                                // The state is read while the action runs, not when it was caused.
                                // A line such as "t ended" therefore also shows that the
                                // recogniser had not yet gone back to possible. A sender that is
                                // not a recogniser gives a null cast and is written as "none".
                                auto sender
                                    = std::dynamic_pointer_cast<GestureRecognizer>(arguments.at(0).objectValue());
                                journal().push_back(target.name + " " + (sender ? stateName(sender->state()) : "none"));
                                return pf::Value();
                            })
                        .method("plain", "v@:", [](GestureTarget& target, const pf::Arguments& arguments) {
                            // The count shows that an action without a colon is sent no arguments,
                            // hence "t plain 0" in the expectations.
                            journal().push_back(target.name + " plain " + std::to_string(arguments.size()));
                            return pf::Value();
                        });
                });
        });
        auto target = std::make_shared<GestureTarget>();
        target->name = std::move(name);
        return target;
    }
    std::string name;
};

// A recogniser that writes each hook it gets ("<name> began 1/2": its touches / the event's) and moves to the
// states its script gives for each hook.
class Probe : public GestureRecognizer {
public:
    explicit Probe(std::string name)
        : m_name(std::move(name))
    {
    }
    // The four touch hooks share one helper and do not call the base class, so a probe changes
    // state only through its script or when a test or the platform moves it.
    void touchesBegan(const TouchSet& touches, const pf::Event& event) override { hook("began", touches, event); }
    void touchesMoved(const TouchSet& touches, const pf::Event& event) override { hook("moved", touches, event); }
    void touchesEnded(const TouchSet& touches, const pf::Event& event) override { hook("ended", touches, event); }
    void touchesCancelled(const TouchSet& touches, const pf::Event& event) override
    {
        hook("cancelled", touches, event);
    }
    void reset() override { journal().push_back(m_name + " reset"); }

    // Keyed by the phase word that hook() is given: "began", "moved", "ended" or "cancelled". A
    // phase without an entry leaves the state alone, so a probe with an empty script stays
    // possible while it listens.
    std::map<std::string, State> onHook;

private:
    void hook(const std::string& phase, const TouchSet& touches, const pf::Event& event)
    {
        // Written before the state changes, so whatever the change causes, such as a cancelled
        // view touch or an action, appears after the hook that led to it.
        journal().push_back(m_name + " " + phase + " " + std::to_string(touches.size()) + "/"
            + std::to_string(event.allTouches().size()));
        if (auto next = onHook.find(phase); next != onHook.end())
            setState(next->second);
    }
    std::string m_name;
};

// A view that writes the phase and the number of touches it was given. It does not call the base
// class, so a touch on the inner view leaves no line for the outer one.
class LoggingView : public pf::View {
public:
    LoggingView(std::string name, const Rect& frame)
        : pf::View(frame)
        , m_name(std::move(name))
    {
    }
    void touchesBegan(const TouchSet& touches, const pf::Event&) override { write("began", touches); }
    void touchesMoved(const TouchSet& touches, const pf::Event&) override { write("moved", touches); }
    void touchesEnded(const TouchSet& touches, const pf::Event&) override { write("ended", touches); }
    void touchesCancelled(const TouchSet& touches, const pf::Event&) override { write("cancelled", touches); }

private:
    void write(const std::string& phase, const TouchSet& touches)
    {
        journal().push_back("view " + m_name + " " + phase + " " + std::to_string(touches.size()));
    }
    std::string m_name;
};

// Answers from two flags. By default it lets a recogniser begin but does not let two go together.
class Delegate : public pf::GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return shouldBegin; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWith(GestureRecognizer&, GestureRecognizer&) override
    {
        return simultaneous;
    }
    bool shouldBegin { true };
    bool simultaneous { false };
};

// Sets up a 320 × 480 window with one view inside another. The inner view sits at (40, 40) in an
// outer one at (10, 10), so it covers 50 to 250 on both axes in the window. A touch at (100, 100)
// is thus on both, while one at (20, 20) is on the outer view only.
class GestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any view, recogniser or touch exists, so that they all see the same virtual
        // time.
        pf::Clock::setVirtual();
        journal().clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        outer = std::make_shared<LoggingView>("outer", Rect(10, 10, 300, 300));
        inner = std::make_shared<LoggingView>("inner", Rect(40, 40, 200, 200));
        window->addSubview(outer);
        outer->addSubview(inner);
        target = GestureTarget::create("t");
    }
    void TearDown() override
    {
        // Work still waiting on the main queue is run while the clock is virtual, so it is not
        // left for the next test to find.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    // Adds the target as well as the recogniser, which is what puts "t ..." lines in the journal.
    // Recognisers added to a view directly, without a target, show only their hooks.
    template <typename T> std::shared_ptr<T> attach(const std::shared_ptr<T>& recognizer, pf::View& view)
    {
        recognizer->addTarget(target, "handle:");
        view.addGestureRecognizer(recognizer);
        return recognizer;
    }
    std::vector<std::string> lines() const { return journal(); }
    // What the target was sent, without the hooks and the views.
    std::vector<std::string> actionsSent() const
    {
        std::vector<std::string> actions;
        for (const auto& line : journal()) {
            // Matches at position 0 only, so this is a prefix test. The view lines start with
            // "view " and the probe lines with the probe's name, so neither gets through.
            if (line.rfind("t ", 0) == 0)
                actions.push_back(line);
        }
        return actions;
    }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<LoggingView> outer;
    std::shared_ptr<LoggingView> inner;
    std::shared_ptr<GestureTarget> target;
};

// Sets states by hand with no finger down, so only the state machine and the delegate decide the
// result. A refused step must leave no line: in the last case the delegate stops Began, and the
// Changed and Ended that follow then have nothing to continue.
TEST_F(GestureTest, StateMachineTakesOnlyTheAllowedStepsAndSendsActionsForThem)
{
    struct Case {
        const char* name;
        bool shouldBegin;
        std::vector<State> steps;
        std::vector<std::string> actions;
    } cases[] = {
        { "continuous", true, { State::Began, State::Changed, State::Changed, State::Ended },
            { "t began", "t changed", "t changed", "t ended" } },
        { "discrete", true, { State::Recognized }, { "t ended" } },
        { "began again reads as changed", true, { State::Began, State::Began, State::Cancelled },
            { "t began", "t changed", "t cancelled" } },
        { "failing after beginning cancels", true, { State::Began, State::Failed }, { "t began", "t cancelled" } },
        { "changed or cancelled from possible", true, { State::Changed, State::Cancelled }, {} },
        { "the delegate says no", false, { State::Began, State::Changed, State::Ended }, {} },
    };
    for (const auto& c : cases) {
        journal().clear();
        auto delegate = std::make_shared<Delegate>();
        delegate->shouldBegin = c.shouldBegin;
        auto recognizer = GestureRecognizer::create(target, "handle:");
        recognizer->setDelegate(delegate);
        for (State step : c.steps)
            recognizer->setState(step);
        // The action lines still name the final state although the recogniser reads possible just
        // below, so the action has to go out before the reset.
        EXPECT_EQ(lines(), c.actions) << c.name;
        EXPECT_EQ(recognizer->state(), State::Possible) << c.name << ": with no touch down it is reset at once";
    }
}

// Works through pairs of target and action. The same pair given to create() and again to
// addTarget() must send once, while the same target with another action is a separate entry. The
// expected list also fixes the order of sending as the order of adding.
TEST_F(GestureTest, TargetsAreKeptOnceAndRemovedByTargetOrAction)
{
    auto other = GestureTarget::create("o");
    auto recognizer = GestureRecognizer::create(target, "handle:");
    recognizer->addTarget(target, "handle:");
    recognizer->addTarget(target, "plain");
    recognizer->addTarget(other, "handle:");
    recognizer->setState(State::Recognized);
    EXPECT_EQ(lines(), (std::vector<std::string> { "t ended", "t plain 0", "o ended" }));

    journal().clear();
    // A null target matches them all, so this drops "handle:" from both t and o and leaves only
    // the "plain" entry of t.
    recognizer->removeTarget(nullptr, "handle:");
    recognizer->setState(State::Recognized);
    EXPECT_EQ(lines(), (std::vector<std::string> { "t plain 0" }));

    journal().clear();
    recognizer->addTarget(other, "plain");
    // Here the target alone selects, and its remaining "plain" entry goes. That leaves o with the
    // "plain" added just above.
    recognizer->removeTarget(target.get(), pf::String());
    // This is the test's only owning pointer to o. The recogniser must not keep its targets alive,
    // or "o plain 0" would still be written below.
    other.reset();
    recognizer->setState(State::Recognized);
    EXPECT_TRUE(lines().empty()) << "a removed target and a gone one are both left out";
}

// The far probe is added first but is heard second, so depth in the view tree decides and not the
// order of adding. Neither probe leaves the possible state, which is why the list holds no reset
// lines.
TEST_F(GestureTest, RecognisersSeeEachPhaseBeforeTheViewDeepestFirst)
{
    auto near = std::make_shared<Probe>("near");
    auto far = std::make_shared<Probe>("far");
    outer->addGestureRecognizer(far);
    inner->addGestureRecognizer(near);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 100, 100 });
    driver.down(1, { 20, 20 }); // on outer only
    driver.move(0, { 105, 100 });
    // A lifting finger still counts in its own event, giving "ended 1/2" here. It is gone from the
    // next one, so lifting the other finger gives "ended 1/1".
    driver.up(0);
    driver.up(1);
    EXPECT_EQ(lines(),
        (std::vector<std::string> {
            "near began 1/1",
            "far began 1/1",
            "view inner began 1",
            "far began 1/2",
            "view outer began 1", // the event holds the finger already down
            "near moved 1/2",
            "far moved 1/2",
            "view inner moved 1",
            "near ended 1/2",
            "far ended 1/2",
            "view inner ended 1",
            "far ended 1/1",
            "view outer ended 1",
        }));
}

// Runs the same drag twice and compares where the view's lines fall. When touches are taken, the
// view is cancelled before the action for beginning is sent and hears nothing later. When they are
// left, the view gets each phase after the recogniser, and the closing "t cancelled" comes after
// the view's own "ended".
TEST_F(GestureTest, BeginningTakesItsTouchesFromTheViewsUnlessItLeavesThemThere)
{
    for (bool cancels : { true, false }) {
        journal().clear();
        auto probe = std::make_shared<Probe>("p");
        // The script asks for Began on each move. The second request, made when the probe has
        // already begun, is what produces "t changed".
        probe->onHook = { { "moved", State::Began } };
        probe->setCancelsTouchesInView(cancels);
        attach(probe, *inner);
        pf::testing::TouchDriver driver(window);
        driver.down(0, { 100, 100 });
        driver.move(0, { 120, 100 });
        driver.move(0, { 140, 100 });
        driver.up(0);
        std::vector<std::string> expected = cancels
            ? std::vector<std::string> { "p began 1/1", "view inner began 1", "p moved 1/1", "view inner cancelled 1",
                  "t began", "p moved 1/1", "t changed", "p ended 1/1", "t cancelled", "p reset" }
            : std::vector<std::string> { "p began 1/1", "view inner began 1", "p moved 1/1", "t began",
                  "view inner moved 1", "p moved 1/1", "t changed", "view inner moved 1", "p ended 1/1",
                  "view inner ended 1", "t cancelled", "p reset" };
        EXPECT_EQ(lines(), expected) << "cancels touches in view: " << cancels
                                     << "; still going when the last finger lifts, so it is cancelled";
        EXPECT_EQ(probe->state(), State::Possible);
        // Without this the next round would have two probes on the inner view and a doubled
        // journal.
        inner->removeGestureRecognizer(probe.get());
    }
}

// The probe fails on the first finger, so the second one and both lifts reach the view alone.
// Failing from possible sends no action and takes no touch from the view. The reset is expected
// after the view's last "ended", not when the first finger lifts.
TEST_F(GestureTest, ARecogniserThatFinishesIsResetOnlyWhenTheLastFingerLifts)
{
    auto probe = attach(std::make_shared<Probe>("p"), *inner);
    probe->onHook = { { "began", State::Failed } };
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 100, 100 });
    driver.down(1, { 110, 110 });
    EXPECT_EQ(probe->state(), State::Failed);
    driver.up(0);
    EXPECT_EQ(probe->state(), State::Failed) << "a finger is still down";
    driver.up(1);
    EXPECT_EQ(probe->state(), State::Possible);
    EXPECT_EQ(lines(),
        (std::vector<std::string> { "p began 1/1", "view inner began 1", "view inner began 1", "view inner ended 1",
            "view inner ended 1", "p reset" }))
        << "a failed recogniser hears nothing more of its touches";
}

// The delegate is set on a alone, yet its answer has to count both when a begins and when b tries
// to begin while a is going. The recogniser on the outer view also follows touches on the inner
// one, which is how a and b come to share a finger.
TEST_F(GestureTest, RecognisingFailsTheOthersOnTheSameTouchesUnlessTheyGoTogether)
{
    for (bool together : { false, true }) {
        auto delegate = std::make_shared<Delegate>();
        delegate->simultaneous = together;
        auto a = std::make_shared<GestureRecognizer>(target, "handle:");
        auto b = std::make_shared<Probe>("b");
        auto elsewhere = std::make_shared<Probe>("elsewhere");
        a->setDelegate(delegate);
        outer->addGestureRecognizer(a);
        inner->addGestureRecognizer(b);
        // Starts at y = 400, below the outer view, which ends at 310. The finger at (20, 420) is
        // therefore followed by neither a nor b.
        auto side = std::make_shared<LoggingView>("side", Rect(0, 400, 100, 50));
        window->addSubview(side);
        side->addGestureRecognizer(elsewhere);
        pf::testing::TouchDriver driver(window);

        // a begins: b shares its touch, the recogniser on the other finger does not.
        driver.down(0, { 100, 100 });
        driver.down(1, { 20, 420 });
        a->setState(State::Began);
        EXPECT_EQ(b->state(), together ? State::Possible : State::Failed) << together;
        EXPECT_EQ(elsewhere->state(), State::Possible) << together;
        // Lifting both fingers resets a and b, so the second half starts from possible even in the
        // round where b had failed.
        driver.up(0);
        driver.up(1);
        EXPECT_EQ(a->state(), State::Possible);
        EXPECT_EQ(b->state(), State::Possible);

        // a has begun on one finger; a second comes down on b's view, which a follows as well.
        driver.down(0, { 20, 20 });
        a->setState(State::Began);
        driver.down(1, { 100, 100 });
        b->setState(State::Began);
        EXPECT_EQ(b->state(), together ? State::Began : State::Failed)
            << together << ": one that has begun keeps another on the same touch from beginning";
        driver.up(0);
        driver.up(1);
        // Both views last for the whole test, so this round's recognisers must go before the next
        // round adds its own.
        outer->removeGestureRecognizer(a.get());
        inner->removeGestureRecognizer(b.get());
        side->removeFromSuperview();
    }
}

// The finger stays down throughout the removal. The recogniser must still go straight to cancelled
// and reset, without waiting for the lift, and let go of its touch, so that the later move and
// lift add no lines.
TEST_F(GestureTest, RemovingABegunRecogniserCancelsItAndItFollowsNoTouchAfterwards)
{
    auto probe = attach(std::make_shared<Probe>("p"), *inner);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 100, 100 });
    probe->setState(State::Began);
    inner->removeGestureRecognizer(probe.get());
    EXPECT_EQ(probe->view(), nullptr);
    EXPECT_EQ(probe->state(), State::Possible);
    EXPECT_EQ(probe->numberOfTouches(), 0u);
    driver.move(0, { 120, 100 });
    driver.up(0);
    EXPECT_EQ(lines(),
        (std::vector<std::string> {
            "p began 1/1", "view inner began 1", "view inner cancelled 1", "t began", "t cancelled", "p reset" }))
        << "the view's touch was taken when it began, so the view hears nothing more either";

    // Added to another view, a recogniser leaves the first.
    outer->addGestureRecognizer(probe);
    inner->addGestureRecognizer(probe);
    EXPECT_TRUE(outer->gestureRecognizers().empty());
    EXPECT_EQ(inner->gestureRecognizers().size(), 1u);
    EXPECT_EQ(probe->view(), inner);
}

// A null view means window coordinates. The centre of (100, 100) and (140, 120) is (120, 110), and
// taking off the inner view's origin gives (70, 60). The single touch at (140, 120), less the
// outer view's origin of (10, 10), gives (130, 110).
TEST_F(GestureTest, LocationIsTheCentreOfTheFollowedTouchesInTheViewsSpace)
{
    auto probe = attach(std::make_shared<Probe>("p"), *inner);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 100, 100 });
    driver.down(1, { 140, 120 });
    EXPECT_EQ(probe->locationInView(nullptr), (Point { 120, 110 }));
    EXPECT_EQ(probe->locationInView(inner.get()), (Point { 70, 60 })) << "inner's origin is at (50, 50)";
    EXPECT_EQ(probe->locationOfTouch(1, outer.get()), (Point { 130, 110 }));
    driver.up(1);
    EXPECT_EQ(probe->locationInView(nullptr), (Point { 100, 100 }));
    // With no touches left there is nothing to average, so the last location has to be kept. An
    // action sent on the final lift can then still ask where the gesture was.
    driver.up(0);
    EXPECT_EQ(probe->locationInView(nullptr), (Point { 100, 100 })) << "where the touches last were";
}

// Disabling is checked at two moments: before any touch, when the view must be served as if no
// recogniser were there, and after beginning, when it must end like a removal with a cancel and a
// reset. The view does not get its touch back in that second case.
TEST_F(GestureTest, DisabledRecognisersHearNothingAndDisablingABegunOneCancelsIt)
{
    auto probe = attach(std::make_shared<Probe>("p"), *inner);
    probe->setEnabled(false);
    pf::testing::TouchDriver driver(window);
    driver.tap({ 100, 100 });
    EXPECT_EQ(lines(), (std::vector<std::string> { "view inner began 1", "view inner ended 1" }));

    journal().clear();
    probe->setEnabled(true);
    driver.down(0, { 100, 100 });
    probe->setState(State::Began);
    probe->setEnabled(false);
    driver.up(0);
    EXPECT_EQ(lines(),
        (std::vector<std::string> {
            "p began 1/1", "view inner began 1", "view inner cancelled 1", "t began", "t cancelled", "p reset" }));
}

TEST_F(GestureTest, TapsCountTapsAndFingers)
{
    // Each script runs from a clean recogniser; a step is a tap of `fingers` at (100 + dx, 100), `gap` seconds
    // after the one before.
    struct Tap {
        int fingers;
        double dx;
        double gap;
    };
    struct Case {
        const char* name;
        uint64_t taps, touches;
        std::vector<Tap> script;
        bool recognised;
    } cases[] = {
        { "one tap", 1, 1, { { 1, 0, 0 } }, true },
        { "double tap", 2, 1, { { 1, 0, 0 }, { 1, 2, 0.2 } }, true },
        { "second tap too late", 2, 1, { { 1, 0, 0 }, { 1, 0, 0.5 } }, false },
        { "one tap of two", 2, 1, { { 1, 0, 0 } }, false },
        { "two fingers", 1, 2, { { 2, 0, 0 } }, true },
        { "one finger of two", 1, 2, { { 1, 0, 0 } }, false },
        { "two fingers of one", 1, 1, { { 2, 0, 0 } }, false },
    };
    for (const auto& c : cases) {
        journal().clear();
        auto tap = attach(pf::TapGestureRecognizer::create(), *inner);
        tap->setNumberOfTapsRequired(c.taps);
        tap->setNumberOfTouchesRequired(c.touches);
        pf::testing::TouchDriver driver(window);
        for (const auto& step : c.script) {
            // The gap runs from the lift of one tap to the press of the next. As each press lasts
            // 0.1 seconds, the accepted double tap has its presses 0.3 seconds apart and the late
            // one 0.6.
            pf::Clock::advance(step.gap);
            // Fingers go down one by one, 20 points apart, at the same virtual time. Two fingers
            // therefore arrive as two separate touches that the recogniser must count together.
            for (int finger = 0; finger < step.fingers; ++finger)
                driver.down(finger, { 100 + step.dx + finger * 20, 100 });
            pf::Clock::advance(0.1);
            for (int finger = 0; finger < step.fingers; ++finger)
                driver.up(finger);
        }
        // Lets a half-finished script run out of time. After one tap of two the recogniser is
        // still waiting, and it must give up by itself to read possible below.
        pf::Clock::advance(1);
        EXPECT_EQ(actionsSent(), c.recognised ? std::vector<std::string> { "t ended" } : std::vector<std::string> {})
            << c.name;
        EXPECT_EQ(tap->state(), State::Possible) << c.name;
        inner->removeGestureRecognizer(tap.get());
    }
}

// The lift that completes the tap reaches the view as "cancelled" and not "ended", ahead of the
// action. The location must outlast the touch: (100, 100) in the window is (50, 50) in the inner
// view.
TEST_F(GestureTest, ATapThatRecognisesCancelsTheViewsTouchAndAMoveFailsIt)
{
    auto tap = attach(pf::TapGestureRecognizer::create(), *inner);
    pf::testing::TouchDriver driver(window);
    driver.tap({ 100, 100 });
    EXPECT_EQ(lines(), (std::vector<std::string> { "view inner began 1", "view inner cancelled 1", "t ended" }));
    EXPECT_EQ(tap->locationInView(inner.get()), (Point { 50, 50 }));

    journal().clear();
    pf::Clock::advance(1);
    // Two moves over 12 points. The view sees both of them and a normal end, which shows that the
    // failed tap took nothing from it.
    driver.drag({ 100, 100 }, { 112, 100 }, 2, 0.1);
    EXPECT_EQ(lines(),
        (std::vector<std::string> {
            "view inner began 1", "view inner moved 1", "view inner moved 1", "view inner ended 1" }))
        << "12 points is more than a tap allows";
}

// The cases lie on either side of each limit: 60 points across passes and 45 does not, 25 points
// of drift passes and 50 does not, 0.3 seconds passes and 0.8 does not. Directions are bits that
// can be combined, and a swipe along one of those given is enough.
TEST_F(GestureTest, SwipesNeedDistanceInAPermittedDirectionLittleDriftAndLittleTime)
{
    struct Case {
        const char* name;
        uint64_t direction;
        Point to; // from (60, 150)
        double seconds;
        bool recognised;
    } cases[] = {
        { "right", pf::SwipeGestureRecognizerDirectionRight, { 120, 150 }, 0.3, true },
        { "right with some drift", pf::SwipeGestureRecognizerDirectionRight, { 120, 175 }, 0.3, true },
        { "too short", pf::SwipeGestureRecognizerDirectionRight, { 105, 150 }, 0.3, false },
        { "drifts too far", pf::SwipeGestureRecognizerDirectionRight, { 120, 200 }, 0.3, false },
        { "too slow", pf::SwipeGestureRecognizerDirectionRight, { 120, 150 }, 0.8, false },
        { "the other way", pf::SwipeGestureRecognizerDirectionRight, { 0, 150 }, 0.3, false },
        { "left", pf::SwipeGestureRecognizerDirectionLeft | pf::SwipeGestureRecognizerDirectionRight, { 0, 150 }, 0.3,
            true },
        { "down", pf::SwipeGestureRecognizerDirectionUp | pf::SwipeGestureRecognizerDirectionDown, { 60, 210 }, 0.3,
            true },
    };
    for (const auto& c : cases) {
        journal().clear();
        auto swipe = attach(pf::SwipeGestureRecognizer::create(), *outer);
        swipe->setDirection(c.direction);
        pf::testing::TouchDriver driver(window);
        driver.drag({ 60, 150 }, c.to, 6, c.seconds);
        pf::Clock::advance(1);
        EXPECT_EQ(actionsSent(), c.recognised ? std::vector<std::string> { "t ended" } : std::vector<std::string> {})
            << c.name;
        EXPECT_EQ(swipe->state(), State::Possible) << c.name;
        outer->removeGestureRecognizer(swipe.get());
    }
}

// Follows one pan through its life. The view gets the first small move, then loses its touch when
// the pan begins, and a finger that lands later never reaches it.
TEST_F(GestureTest, APanBeginsPastItsHysteresisAndTracksTheTranslation)
{
    auto pan = attach(pf::PanGestureRecognizer::create(), *inner);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 100, 100 });
    driver.move(0, { 106, 100 });
    EXPECT_EQ(pan->state(), State::Possible) << "6 points is within the hysteresis";
    driver.move(0, { 115, 100 });
    EXPECT_EQ(pan->state(), State::Began);
    // Counted from where the finger went down, so the points used up by the hysteresis are
    // included: 115 - 100 = 15, not 9.
    EXPECT_EQ(pan->translationInView(inner.get()), (Point { 15, 0 }));
    pf::Clock::advance(0.5);
    driver.move(0, { 125, 90 });
    EXPECT_EQ(pan->state(), State::Changed);
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 25, -10 }));
    // From (115, 100) to (125, 90) in 0.5 seconds is 10 / 0.5 = 20 across and -10 / 0.5 = -20
    // down.
    EXPECT_EQ(pan->velocityInView(nullptr), (Point { 20, -20 }));

    pan->setTranslation({ 0, 0 }, inner.get());
    driver.down(1, { 225, 90 }); // a second finger moves the centre, not the translation
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 0, 0 }));
    // The centre was at (125 + 225) / 2 = 175 and moves to (125 + 245) / 2 = 185, so one finger
    // going 20 points adds 10 to the translation.
    driver.move(1, { 245, 90 });
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 10, 0 }));
    // Lifting one of two fingers neither ends the pan nor sends an action. Only the last lift
    // gives "t ended".
    driver.up(1);
    driver.up(0);
    EXPECT_EQ(lines(),
        (std::vector<std::string> { "view inner began 1", "view inner moved 1", "view inner cancelled 1", "t began",
            "t changed", "t changed", "t ended" }));
    EXPECT_EQ(pan->state(), State::Possible);
}

// The finger travels (40, 20) in the window. Seen from a view drawn at twice its size that is (20,
// 10), so the translation has to pass through the view's transform and not merely be shifted by
// its origin.
TEST_F(GestureTest, APanTranslatesIntoAScaledViewsSpaceAndFailsWhenItNeverMoved)
{
    auto pan = attach(pf::PanGestureRecognizer::create(), *inner);
    inner->setTransform(pf::AffineTransform::makeScale(2, 2));
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 100, 100 });
    driver.move(0, { 120, 110 });
    driver.move(0, { 140, 120 });
    EXPECT_EQ(pan->state(), State::Changed);
    EXPECT_EQ(pan->translationInView(inner.get()), (Point { 20, 10 })) << "half as far in a view drawn twice as big";
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 40, 20 }));
    driver.up(0);
    EXPECT_EQ(pan->state(), State::Possible);

    journal().clear();
    // A press and lift without a move never begins the pan, so the view's touch ends normally and
    // is not cancelled.
    driver.tap({ 100, 100 });
    EXPECT_EQ(lines(), (std::vector<std::string> { "view inner began 1", "view inner ended 1" }))
        << "no actions: it failed";
}

} // namespace
