/*
 * Tests how a control turns touches into tracking calls, highlight changes and target actions. The
 * fixture puts a logging control in a window; a touch driver plays the fingers, and an action
 * recorder notes the actions sent in a journal that the tests compare. Most touch tests check two
 * sequences: the control's own calls, with its flags at that moment, and the actions its target
 * received. Others work without touches, on the target table, sending through the application and
 * key-value observing.
 */
#include "platform/ui/Control.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::Point;
using pf::Rect;

// Records the tracking calls it gets and what the control's flags were at each; its end does not call the base.
class TrackingLog : public pf::Control {
public:
    explicit TrackingLog(const Rect& frame)
        : pf::Control(frame)
    {
    }
    bool beginTrackingWithTouch(pf::Touch&, const pf::Event&) override
    {
        // Logs 0 for a new touch: the tracking flag is not yet set while the control is still
        // asking whether to track.
        calls.push_back(std::string("begin tracking=") + (isTracking() ? "1" : "0"));
        return tracks;
    }
    bool continueTrackingWithTouch(pf::Touch&, const pf::Event&) override
    {
        // The inside flag is already updated for the new position when this is called.
        calls.push_back(std::string("continue inside=") + (isTouchInside() ? "1" : "0"));
        return keepsTracking;
    }
    void endTrackingWithTouch(pf::Touch&, const pf::Event&) override
    {
        // Logs 1, since the flag is still set during this call. As the base is not called, the
        // tests also show that the control resets its state without an override's help.
        calls.push_back(std::string("end tracking=") + (isTracking() ? "1" : "0"));
    }
    void cancelTrackingWithEvent(const pf::Event&) override { calls.push_back("cancel"); }
    void setHighlighted(bool highlighted) override
    {
        // Compared before the base stores the new value, so repeated calls with the same value
        // leave no entry and the sequences show real changes.
        if (highlighted != isHighlighted())
            calls.push_back(highlighted ? "highlighted" : "unhighlighted");
        pf::Control::setHighlighted(highlighted);
    }

    // Answers the two tracking questions; a test sets one to false to decline at the start or
    // part-way through.
    bool tracks { true };
    bool keepsTracking { true };
    std::vector<std::string> calls;
};

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        // The journal is reached through the class and shared by all recorders, so entries of an
        // earlier test have to go first.
        ActionRecorder::journal().clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        // Covers 100 to 200 across and 100 to 144 down; the touch points in the tests are chosen
        // against these edges.
        control = std::make_shared<TrackingLog>(Rect(100, 100, 100, 44));
        window->addSubview(control);
        target = ActionRecorder::create("t");
    }
    void TearDown() override
    {
        // Runs what is still queued on the main queue before the real clock returns.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    const std::vector<std::string>& actions() const { return ActionRecorder::journal(); }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<TrackingLog> control;
    std::shared_ptr<ActionRecorder> target;
};

TEST_F(ControlTest, ATapTracksHighlightsAndSendsDownThenUpInside)
{
    control->addTarget(target, "down:", pf::ControlEventTouchDown);
    control->addTarget(target, "upInside:", pf::ControlEventTouchUpInside);
    // One entry for two events. That "cancelled:" is missing from the actions below shows that
    // neither was sent.
    control->addTarget(target, "cancelled:", pf::ControlEventTouchUpOutside | pf::ControlEventTouchCancel);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 150, 120 });
    EXPECT_TRUE(control->isTracking());
    EXPECT_TRUE(control->isHighlighted());
    EXPECT_TRUE(control->isTouchInside());
    driver.move(0, { 160, 125 });
    driver.up(0);
    EXPECT_FALSE(control->isTracking());
    EXPECT_FALSE(control->isHighlighted());
    // The highlight comes on after tracking is accepted and goes off after the end call.
    std::vector<std::string> calls
        = { "begin tracking=0", "highlighted", "continue inside=1", "end tracking=1", "unhighlighted" };
    EXPECT_EQ(control->calls, calls);
    EXPECT_EQ(actions(), (std::vector<std::string> { "t down:", "t upInside:" }));
    ASSERT_EQ(target->senders().size(), 2u);
    // The control passes itself as the sender to an action that takes an argument.
    EXPECT_EQ(target->senders()[0], control);
}

TEST_F(ControlTest, DraggingOutsideAndBackFollowsWithTheHighlightAndTheDragEvents)
{
    // x 250 and 260 lie beyond the right edge at 200, so the second step leaves the control, the
    // third moves outside it and the fourth returns.
    struct Step {
        Point to;
        bool highlighted;
        const char* action;
    } steps[] = {
        { { 150, 130 }, true, "t plain" }, // drag inside
        { { 250, 130 }, false, "t changed:" }, // exit: drag outside and drag exit
        { { 260, 130 }, false, "t tapped:" }, // drag outside alone
        { { 150, 130 }, true, "t changed:" }, // enter
    };
    control->addTarget(target, "plain", pf::ControlEventTouchDragInside);
    control->addTarget(target, "tapped:", pf::ControlEventTouchDragOutside);
    // Exit and enter share an action because they never come from the same move; each step clears
    // the journal, so they cannot be confused.
    control->addTarget(target, "changed:", pf::ControlEventTouchDragExit | pf::ControlEventTouchDragEnter);
    control->addTarget(target, "upInside:", pf::ControlEventTouchUpInside);
    control->addTarget(target, "cancelled:", pf::ControlEventTouchUpOutside);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 150, 120 });
    for (const Step& step : steps) {
        ActionRecorder::journal().clear();
        driver.move(0, step.to);
        EXPECT_EQ(control->isHighlighted(), step.highlighted) << step.to.x;
        ASSERT_FALSE(actions().empty()) << step.to.x;
        // Crossing the edge sends two events, a plain drag event and then exit or enter. Looking
        // at the last action therefore pins that order as well.
        EXPECT_EQ(actions().back(), step.action) << step.to.x;
    }
    // The last step ended inside, so the finger goes out again before it lifts. "upInside:" is
    // registered too and must not appear.
    driver.move(0, { 250, 130 });
    ActionRecorder::journal().clear();
    driver.up(0);
    EXPECT_EQ(actions(), (std::vector<std::string> { "t cancelled:" })) << "released outside";
    EXPECT_FALSE(control->isTracking());
}

TEST_F(ControlTest, DeclinedTrackingGetsNoFurtherTrackingCallsButStillItsEvents)
{
    // Declined at the start: neither continue nor end is called, yet the highlight comes and goes
    // and the action is sent.
    control->tracks = false;
    control->addTarget(target, "upInside:", pf::ControlEventTouchUpInside);
    pf::testing::TouchDriver(window).drag({ 150, 120 }, { 160, 120 }, 2, 0.2);
    EXPECT_EQ(control->calls, (std::vector<std::string> { "begin tracking=0", "highlighted", "unhighlighted" }));
    EXPECT_EQ(actions(), (std::vector<std::string> { "t upInside:" }));

    // Declining later stops the steps but the end still resets everything.
    control->calls.clear();
    control->tracks = true;
    control->keepsTracking = false;
    pf::testing::TouchDriver(window).drag({ 150, 120 }, { 160, 120 }, 3, 0.3);
    // Once continue has returned false it is not called again for the same touch, and the end call
    // is left out as well.
    EXPECT_EQ(control->calls,
        (std::vector<std::string> { "begin tracking=0", "highlighted", "continue inside=1", "unhighlighted" }));
    EXPECT_FALSE(control->isTracking());
}

TEST_F(ControlTest, ACancelledTouchCancelsTrackingAndSendsTouchCancel)
{
    control->addTarget(target, "cancelled:", pf::ControlEventTouchCancel);
    control->addTarget(target, "upInside:", pf::ControlEventTouchUpInside);
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 150, 120 });
    driver.cancel(0);
    // The cancel call comes before the highlight goes off, so these are the last two entries. The
    // touch down has already logged two, so counting back from the end is within range.
    EXPECT_EQ(control->calls.back(), "unhighlighted");
    EXPECT_EQ(control->calls[control->calls.size() - 2], "cancel");
    EXPECT_FALSE(control->isTracking());
    EXPECT_EQ(actions(), (std::vector<std::string> { "t cancelled:" }));

    // The same when the control leaves the window mid-touch.
    ActionRecorder::journal().clear();
    driver.down(0, { 150, 120 });
    // Nobody cancels the touch here: leaving the window must do it. The fixture still holds the
    // control, so it can be checked afterwards.
    control->removeFromSuperview();
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_EQ(actions(), (std::vector<std::string> { "t cancelled:" }));
}

TEST_F(ControlTest, TouchesTheControlDoesNotTrackAreHandedOnInEveryPhase)
{
    // A superview that logs the touches its subview hands on, with how many came in each call.
    struct Catcher : pf::View {
        using pf::View::View;
        void touchesBegan(const pf::TouchSet& touches, const pf::Event&) override
        {
            log.push_back("began " + std::to_string(touches.size()));
        }
        void touchesMoved(const pf::TouchSet& touches, const pf::Event&) override
        {
            log.push_back("moved " + std::to_string(touches.size()));
        }
        void touchesEnded(const pf::TouchSet& touches, const pf::Event&) override
        {
            log.push_back("ended " + std::to_string(touches.size()));
        }
        std::vector<std::string> log;
    };
    auto catcher = std::make_shared<Catcher>(Rect(0, 0, 320, 480));
    window->addSubview(catcher);
    // Moves the control from the window into the catcher. The catcher starts at the origin, so the
    // control stays at the same place and the same points hit it.
    catcher->addSubview(control);
    control->setEnabled(false);
    pf::testing::TouchDriver(window).drag({ 150, 120 }, { 160, 120 }, 1, 0.1);
    EXPECT_EQ(catcher->log, (std::vector<std::string> { "began 1", "moved 1", "ended 1" }));
    EXPECT_TRUE(control->calls.empty()) << "a disabled control does not track";

    // A second finger while the first is tracked goes on as well; the first stays the control's.
    catcher->log.clear();
    control->setEnabled(true);
    pf::testing::TouchDriver driver(window);
    // Finger 1 is tracked; finger 2 lands on the same control but goes on to the catcher. The
    // count of 1 in each entry shows that finger 1 is not passed along with it.
    driver.down(1, { 150, 120 });
    driver.down(2, { 170, 130 });
    driver.move(2, { 175, 130 });
    driver.up(2);
    EXPECT_EQ(catcher->log, (std::vector<std::string> { "began 1", "moved 1", "ended 1" }));
    EXPECT_TRUE(control->isTracking());
    driver.up(1);
    EXPECT_FALSE(control->isTracking());
    // Lifting finger 1 adds nothing to the log: the end of a tracked touch stays with the control.
    EXPECT_EQ(catcher->log.size(), 3u);
}

TEST_F(ControlTest, TheTargetActionTableKeepsItsOrderAndMergesEvents)
{
    auto second = ActionRecorder::create("s");
    control->addTarget(target, "changed:", pf::ControlEventValueChanged);
    control->addTarget(second, "upInside:", pf::ControlEventTouchUpInside);
    control->addTarget(target, "upInside:", pf::ControlEventTouchUpInside);
    control->addTarget(target, "changed:", pf::ControlEventEditingChanged); // merges into the first entry
    // The target has two entries but is listed once, at the place where it was first added.
    EXPECT_EQ(control->allTargets(), (std::vector<pf::ObjectRef> { target, second }));
    // The union of the events of all entries, whichever target they belong to.
    EXPECT_EQ(control->allControlEvents(),
        uint64_t(pf::ControlEventValueChanged | pf::ControlEventTouchUpInside | pf::ControlEventEditingChanged));
    EXPECT_EQ(control->actionsForTarget(target.get(), pf::ControlEventEditingChanged),
        (std::vector<pf::String> { "changed:" }));
    EXPECT_EQ(control->actionsForTarget(target.get(), pf::ControlEventAllEvents),
        (std::vector<pf::String> { "changed:", "upInside:" }));

    // Actions go out in table order: "changed:" is first because it was added first, though the
    // call names its event second.
    control->sendActionsForControlEvents(pf::ControlEventTouchUpInside | pf::ControlEventValueChanged);
    EXPECT_EQ(actions(), (std::vector<std::string> { "t changed:", "s upInside:", "t upInside:" }));

    // Takes one event off the merged entry; the entry stays for the other.
    control->removeTarget(target.get(), "changed:", pf::ControlEventValueChanged);
    EXPECT_EQ(control->actionsForTarget(target.get(), pf::ControlEventValueChanged), std::vector<pf::String> {});
    EXPECT_EQ(control->actionsForTarget(target.get(), pf::ControlEventEditingChanged).size(), 1u);
    // A null target and a null action match any, so both "upInside:" entries go. The second
    // recorder had no other entry and is no longer a target.
    control->removeTarget(nullptr, pf::String(), pf::ControlEventTouchUpInside);
    EXPECT_EQ(control->allTargets(), (std::vector<pf::ObjectRef> { target }));

    // A target that goes is dropped, never sent to.
    second.reset();
    ActionRecorder::journal().clear();
    control->sendActionsForControlEvents(pf::ControlEventAllEvents);
    EXPECT_EQ(actions(), (std::vector<std::string> { "t changed:" }));
}

TEST_F(ControlTest, ActionsCarryAsManyArgumentsAsTheirSelectorNames)
{
    control->addTarget(target, "plain", pf::ControlEventTouchDown);
    control->addTarget(target, "tapped:", pf::ControlEventTouchDown);
    control->addTarget(target, "withEvent:event:", pf::ControlEventTouchDown);
    // A single touch down sends all three in the order added. The colons in the name give the
    // number of arguments: none, one for the sender, two for sender and event.
    pf::testing::TouchDriver(window).tap({ 150, 120 });
    EXPECT_EQ(target->argumentCounts(), (std::vector<size_t> { 0, 1, 2 }));
}

TEST_F(ControlTest, AnActionToNoTargetGoesToTheFirstResponderOfTheSenderChain)
{
    // A null target: the control itself and then its next responders are asked; none responds here.
    EXPECT_FALSE(pf::Application::sharedApplication()->sendAction("tapped:", nullptr, control, nullptr));
    // A named target is asked directly. The journal holds this one entry, so the attempt before it
    // reached nobody.
    EXPECT_TRUE(pf::Application::sharedApplication()->sendAction("tapped:", target, control, nullptr));
    EXPECT_EQ(actions(), (std::vector<std::string> { "t tapped:" }));
}

TEST_F(ControlTest, FlagChangesAreAnnouncedToKeyValueObservers)
{
    struct Observer : pf::KeyValueObserver {
        void observeValueForKeyPath(
            const pf::String& keyPath, pf::Object&, const pf::Dictionary& change, void*) override
        {
            // Writes the key and the new value as text, such as "selected=1"; asking for new
            // values when observing is what fills them in.
            seen.push_back(keyPath.utf8() + "=" + (change[pf::KeyValueChangeNewKey].boolValue() ? "1" : "0"));
        }
        std::vector<std::string> seen;
    };
    auto observer = std::make_shared<Observer>();
    for (const char* key : { "highlighted", "selected", "enabled" })
        pf::addObserver(*control, observer, key, pf::KeyValueObservingOptionNew);
    control->setHighlighted(true);
    // Setting the same value again is not a change, so "highlighted=1" appears once in the list.
    control->setHighlighted(true);
    control->setSelected(true);
    // Controls start out enabled, so false is the value that makes a change here.
    control->setEnabled(false);
    EXPECT_EQ(observer->seen, (std::vector<std::string> { "highlighted=1", "selected=1", "enabled=0" }));
    // The observer is local to this test while the control belongs to the fixture and outlives it,
    // so the observations are removed before the observer goes.
    for (const char* key : { "highlighted", "selected", "enabled" })
        pf::removeObserver(*control, observer.get(), key);
}

} // namespace
