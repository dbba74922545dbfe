/*
 * Checks how a parent controller queues and runs transitions between its children, and what
 * slides, crossfades and plain swaps do to the views while running and afterwards. Logging
 * subclasses of the child, the parent and the delegate write into one shared log, so a test can
 * compare the order of calls across objects. The fixture starts with child A adopted and in view,
 * and B, C and D waiting. Many tests pass a transition to the parent, move the virtual clock with
 * advanceTo and compare the log or the view tree; others set the parent on a transition and begin
 * it themselves.
 */
#include "framework/Transitions/GVCrossfadeTransition.h"
#include "framework/Transitions/GVFadeInTransition.h"
#include "framework/Transitions/GVSlideTransition.h"
#include "framework/View Controllers/GVViewController.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using pf::Clock;
using pf::Rect;
using pf::View;
using pf::ViewController;
namespace containing = ViewController_gv_ViewControllerContaining;

using Log = std::vector<std::string>;

// Cuts the six decimals of std::to_string to four characters: 0.300000 becomes 0.30. It cuts
// without rounding, and from 10 s on fewer decimals would be left, as in 10.3.
std::string at()
{
    return " @" + std::to_string(Clock::media()).substr(0, 4);
}

// A child controller that logs its appearance calls.
class LoggingController : public ViewController {
public:
    // The log is held by reference, so it has to outlive the controller. Several controllers can
    // share one log, which shows their calls in a single order.
    LoggingController(std::string name, Log& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    // Logs before calling the base, which may go on to call viewWillAppear or viewWillDisappear;
    // that way the begin line stands ahead of what it sets off, as the expected lists require.
    void beginAppearanceTransition(bool appearing, bool animated) override
    {
        m_log.push_back(m_name + " begin " + (appearing ? "appearing" : "disappearing"));
        ViewController::beginAppearanceTransition(appearing, animated);
    }
    void endAppearanceTransition() override
    {
        m_log.push_back(m_name + " end");
        ViewController::endAppearanceTransition();
    }
    void viewWillAppear(bool animated) override
    {
        m_log.push_back(m_name + " willAppear");
        ViewController::viewWillAppear(animated);
    }
    void viewDidAppear(bool animated) override
    {
        m_log.push_back(m_name + " didAppear");
        ViewController::viewDidAppear(animated);
    }
    void viewWillDisappear(bool animated) override
    {
        m_log.push_back(m_name + " willDisappear");
        ViewController::viewWillDisappear(animated);
    }
    void viewDidDisappear(bool animated) override
    {
        m_log.push_back(m_name + " didDisappear");
        ViewController::viewDidDisappear(animated);
    }

private:
    std::string m_name;
    Log& m_log;
};

// The parent: logs what its transitions tell it, and may turn automatic appearance forwarding off.
class LoggingParent : public GVViewController {
public:
    explicit LoggingParent(Log& log)
        : m_log(log)
    {
    }
    void childTransitionWillStart(GVTransition&) override { m_log.push_back("parent willStart" + at()); }
    void childTransitionDidStart(GVTransition&) override { m_log.push_back("parent didStart" + at()); }
    void childTransitionDidComplete(GVTransition& transition, bool finished) override
    {
        m_log.push_back(std::string("parent didComplete ") + (finished ? "YES" : "NO") + at());
        GVViewController::childTransitionDidComplete(transition, finished);
    }
    bool automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() const override { return forwards; }
    bool forwards { true };

private:
    Log& m_log;
};

class LoggingDelegate : public GVTransitionDelegate {
public:
    explicit LoggingDelegate(Log& log)
        : m_log(log)
    {
    }
    void transitionWillStart(GVTransition&) override { m_log.push_back("delegate willStart" + at()); }
    void transitionDidStart(GVTransition&) override { m_log.push_back("delegate didStart" + at()); }
    void transitionDidComplete(GVTransition&, bool finished) override
    {
        m_log.push_back(std::string("delegate didComplete ") + (finished ? "YES" : "NO") + at());
    }

private:
    Log& m_log;
};

class GVTransitionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("TRANSITION_DURATION_MULTIPLIER");
        Clock::setVirtual();
        pf::testing::resetAnimations();
        screen.emplace(pf::Size(200, 100));
        window = pf::Window::create(Rect(0, 0, 200, 100));
        parent = std::make_shared<LoggingParent>(log);
        // The parent is built with make_shared, not create(), so its common set-up is called by
        // hand, before its view is first used.
        parent->initCommon();
        window->setRootViewController(parent);
        parent->view()->setFrame(Rect(0, 0, 200, 100));
        // Each child fills the 200 x 80 area below y = 20. Only A is adopted here; the others
        // become children when a transition brings them in.
        for (const char* name : { "A", "B", "C", "D" }) {
            auto child = std::make_shared<LoggingController>(name, log);
            child->view()->setFrame(Rect(0, 20, 200, 80));
            children.push_back(child);
        }
        parent->view()->addSubview(children[0]->view());
        containing::gv_addChildViewController(*parent, children[0]);
        pf::testing::runMainUntilIdle();
        log.clear();
    }
    void TearDown() override
    {
        // Whatever is still queued ends while the logs it writes to are alive.
        advanceTo(Clock::media() + 5);
        unsetenv("TRANSITION_DURATION_MULTIPLIER");
        window.reset();
        screen.reset();
        pf::testing::resetAnimations();
        Clock::setReal();
    }
    // The time is absolute. Running the queue before the step lets requested transitions start at
    // the present time; running it afterwards delivers what is still waiting. A long step passes
    // through the moments in between: going from 0.45 to 1, the third queued slide is still logged
    // as starting at 0.60.
    void advanceTo(double time)
    {
        pf::testing::runMainUntilIdle();
        Clock::advance(time - Clock::media());
        pf::testing::runMainUntilIdle();
    }

    std::optional<ScopedMainScreen> screen;
    // Declared before the parent and the children, so it is destroyed after them: they hold
    // references to it.
    Log log;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<LoggingParent> parent;
    std::vector<std::shared_ptr<LoggingController>> children;
};

TEST_F(GVTransitionsTest, QueuedTransitionsRunOneAfterAnotherWithInteractionOffUntilTheQueueDrains)
{
    auto delegate = std::make_shared<LoggingDelegate>(log);
    auto slide = GVSlideTransition::transition();
    slide->setDelegate(delegate);
    size_t rotations = pf::testing::attemptRotationCount();
    auto first = parent->transitionFromViewController(children[0], children[1], slide, false);
    // B is not yet a child of the parent when this is asked. The request can wait, because the
    // from-controller is checked when its transition fires, after the one before it has brought B
    // in.
    parent->transitionFromViewController(children[1], children[2], slide, false);
    parent->transitionFromViewController(children[2], children[3], slide, false);
    EXPECT_NE(first, slide) << "a copy is queued";
    EXPECT_EQ(parent->pendingTransitions().size(), 3u);
    EXPECT_FALSE(parent->view()->isUserInteractionEnabled());
    // At 0.45 the first slide of 0.3 s is done and the second runs until 0.60. Two are pending,
    // since the running one still counts.
    advanceTo(0.45);
    EXPECT_FALSE(parent->view()->isUserInteractionEnabled());
    EXPECT_EQ(parent->pendingTransitions().size(), 2u);
    advanceTo(1);
    Log starts;
    for (const auto& line : log) {
        if (line.rfind("delegate didStart", 0) == 0)
            starts.push_back(line);
    }
    EXPECT_EQ(starts, (Log { "delegate didStart @0.00", "delegate didStart @0.30", "delegate didStart @0.60" }));
    EXPECT_TRUE(parent->pendingTransitions().empty());
    EXPECT_FALSE(parent->currentTransition());
    EXPECT_TRUE(parent->view()->isUserInteractionEnabled());
    EXPECT_EQ(pf::testing::attemptRotationCount(), rotations + 1) << "rotation is tried again once, at the end";
    EXPECT_EQ(children[3]->view()->superview(), parent->view());
    EXPECT_FALSE(children[0]->view()->superview());
}

TEST_F(GVTransitionsTest, RequestsThatBreakTheContractRaiseBeforeAnythingIsQueued)
{
    // Three refusals: no controller to go to, the same controller on both sides, and a plain
    // GVTransition, which is not a transition between controllers.
    EXPECT_THROW(parent->transitionFromViewController(children[0], nullptr, nullptr, false), pf::Exception);
    EXPECT_THROW(parent->transitionFromViewController(children[0], children[0], nullptr, false), pf::Exception);
    EXPECT_THROW(parent->transitionFromViewController(children[0], children[1], GVTransition::transition(), false),
        pf::Exception);
    EXPECT_TRUE(parent->pendingTransitions().empty());
    // The inner step with equal controllers answers the prepared copy and queues nothing.
    auto same = parent->_transitionFromViewController(children[0], children[0], GVSlideTransition::transition(), false);
    EXPECT_TRUE(same);
    EXPECT_TRUE(parent->pendingTransitions().empty());
}

TEST_F(GVTransitionsTest, AFiringThatBreaksTheContractRaisesWithTheTransitionCurrentAndTheChildNotAdded)
{
    struct Case {
        const char* name;
        bool adopt; // the from-controller is a child
        bool viewInside; // its view lies in the parent's view
    };
    const Case cases[] = {
        { "a from-controller that is not a child", false, true },
        { "a from-view outside the parent's view", true, false },
    };
    for (const auto& test : cases) {
        // A fresh host for each row, because the raise leaves its transition current.
        auto host = GVViewController::create();
        window->addSubview(host->view());
        auto from = ViewController::create(), to = ViewController::create();
        if (test.adopt)
            containing::gv_addChildViewController(*host, from);
        if (test.viewInside)
            host->view()->addSubview(from->view());
        // The host has nothing queued, so the transition fires inside this call and the exception
        // can be caught here. Passing no transition leaves the choice of a default to the host.
        try {
            host->transitionFromViewController(from, to, nullptr, false);
            ADD_FAILURE() << test.name;
        } catch (const pf::Exception& exception) {
            EXPECT_NE(exception.reason().utf8().find("GVViewControllerTransition Failed because"), std::string::npos)
                << test.name << ": " << exception.reason();
        }
        // By the time of the raise the transition had become current, while the adoption of the
        // new child, a later step, was not reached.
        EXPECT_TRUE(host->currentTransition()) << test.name;
        auto kids = containing::gv_childViewControllers(*host);
        EXPECT_EQ(std::count(kids.begin(), kids.end(), to), 0) << test.name;
    }
}

TEST_F(GVTransitionsTest, AChainCompletesWithinTheFirstRequestWhileTheParentViewIsUnloaded)
{
    Log order;
    auto unloaded = GVViewController::create();
    auto a = std::make_shared<LoggingController>("a", order), b = std::make_shared<LoggingController>("b", order),
         c = std::make_shared<LoggingController>("c", order);
    containing::gv_addChildViewController(*unloaded, a);
    auto then = GVViewControllerTransition::transition();
    then->setCompletion([&](bool finished) {
        order.push_back(std::string("first done ") + (finished ? "YES" : "NO"));
        // Asks for b to c from inside the completion of a to b. Both are through when the outer
        // request returns, with no turn of the run loop and no clock step.
        unloaded->transitionFromViewController(b, c, nullptr, false);
    });
    unloaded->transitionFromViewController(a, b, then, false);
    EXPECT_FALSE(unloaded->isViewLoaded()) << "nothing loads the view";
    EXPECT_TRUE(unloaded->pendingTransitions().empty());
    EXPECT_FALSE(unloaded->currentTransition());
    EXPECT_EQ(order, (Log { "first done NO" })) << "no appearance calls while off screen";
}

TEST_F(GVTransitionsTest, TheDurationMultiplierComesFromTheEnvironment)
{
    struct Case {
        const char* value; // null: unset
        double ends;
        bool finished;
    };
    // The base is 0.3 s. 0, abc, inf and nan leave it as it is, 2 gives 0.3 x 2 = 0.6, and -1 ends
    // the transition at once and unfinished.
    const Case cases[] = {
        { nullptr, 0.3, true },
        { "0", 0.3, true },
        { "abc", 0.3, true },
        { "2", 0.6, true },
        { "-1", 0, false },
        { "inf", 0.3, true },
        { "nan", 0.3, true },
    };
    for (const auto& test : cases) {
        if (test.value)
            setenv("TRANSITION_DURATION_MULTIPLIER", test.value, 1);
        else
            unsetenv("TRANSITION_DURATION_MULTIPLIER");
        double start = Clock::media();
        std::optional<double> ended;
        bool finished = false;
        auto box = children[0]->view();
        // Switches between 1 and 0.5, so each round has a real change to animate whatever the
        // round before left.
        auto transition = GVTransition::transitionWithAnimations([box] { box->setAlpha(box->alpha() < 1 ? 1 : 0.5); },
            [&](bool done) {
                ended = Clock::media() - start;
                finished = done;
            });
        transition->setParentViewController(parent);
        transition->beginTransition();
        advanceTo(start + 2);
        ASSERT_TRUE(ended) << (test.value ? test.value : "unset");
        EXPECT_NEAR(*ended, test.ends, 1e-3) << (test.value ? test.value : "unset");
        EXPECT_EQ(finished, test.finished) << (test.value ? test.value : "unset");
    }
}

TEST_F(GVTransitionsTest, NoticesGoToTheParentThenTheDelegateThenTheCompletion)
{
    auto delegate = std::make_shared<LoggingDelegate>(log);
    for (bool animated : { true, false }) {
        log.clear();
        double start = Clock::media();
        auto transition = GVTransition::transitionWithAnimations(
            [this] { children[0]->view()->setAlpha(children[0]->view()->alpha() < 1 ? 1 : 0.5); },
            [this](bool finished) { log.push_back(std::string("completion ") + (finished ? "YES" : "NO") + at()); });
        transition->setAnimated(animated);
        transition->setDelegate(delegate);
        transition->setParentViewController(parent);
        transition->beginTransition();
        advanceTo(start + 1);
        // The animated round starts at 0 and ends at 0.30. The other starts at 1, gets no start
        // notices and reports NO at the moment it began. Times are cut like those of at(), so the
        // strings can match.
        auto expected = animated ? Log { "parent willStart @" + std::to_string(start).substr(0, 4),
            "delegate willStart @" + std::to_string(start).substr(0, 4),
            "parent didStart @" + std::to_string(start).substr(0, 4),
            "delegate didStart @" + std::to_string(start).substr(0, 4),
            "parent didComplete YES @" + std::to_string(start + 0.3).substr(0, 4),
            "delegate didComplete YES @" + std::to_string(start + 0.3).substr(0, 4),
            "completion YES @" + std::to_string(start + 0.3).substr(0, 4) }
                                 : Log { "parent didComplete NO @" + std::to_string(start).substr(0, 4),
                                       "delegate didComplete NO @" + std::to_string(start).substr(0, 4),
                                       "completion NO @" + std::to_string(start).substr(0, 4) };
        EXPECT_EQ(log, expected) << (animated ? "animated" : "not animated");
        EXPECT_FALSE(transition->view()) << "the container is dropped";
    }
}

// Runs two layer animations of its own, with itself as their delegate.
class TwoAnimationTransition : public GVTransition {
public:
    void performTransition() override
    {
        // Two keys, so that the second animation is added beside the first instead of replacing
        // it.
        for (const char* key : { "one", "two" }) {
            auto animation = pf::BasicAnimation::create("opacity");
            animation->setFromValue(0.0);
            animation->setToValue(1.0);
            animation->setDuration(0.3);
            // shared_from_this needs the transition to be owned by a shared_ptr, which is why the
            // test makes it with make_shared.
            animation->setDelegate(std::static_pointer_cast<GVTransition>(shared_from_this()));
            layer->addAnimation(animation, key);
        }
    }
    std::shared_ptr<pf::Layer> layer;
};

TEST_F(GVTransitionsTest, TwoLayerAnimationsOneRemovedEarlyEndTheTransitionOnceUnfinished)
{
    auto transition = std::make_shared<TwoAnimationTransition>();
    transition->layer = children[0]->view()->layerPointer();
    int completions = 0;
    bool finished = true;
    transition->setCompletion([&](bool done) {
        ++completions;
        finished = done;
    });
    transition->setParentViewController(parent);
    transition->beginTransition();
    advanceTo(0.1);
    // The removed animation stops unfinished at 0.1, while the other runs to 0.3. The two endings
    // must add up to one completion, and the one cut short decides its result.
    transition->layer->removeAnimationForKey("one");
    advanceTo(1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(finished);
}

TEST_F(GVTransitionsTest, SlidesStartAndEndWhereTheirTypeAndDirectionSay)
{
    struct Case {
        int32_t type;
        bool reverse;
        // Offsets from the resting place: where the incoming view starts and where the outgoing
        // one ends. Type 0 enters from the left, 1 from the right, 2 from above and 3 from below;
        // reverse swaps the side. The outgoing view leaves on the opposite side, so the two points
        // are negatives of each other.
        pf::Point toStart, fromEnd;
    };
    // The views are 200 x 80 at (0, 0) in the container.
    const Case cases[] = {
        { 0, false, { -200, 0 }, { 200, 0 } },
        { 0, true, { 200, 0 }, { -200, 0 } },
        { 1, false, { 200, 0 }, { -200, 0 } },
        { 1, true, { -200, 0 }, { 200, 0 } },
        { 2, false, { 0, -80 }, { 0, 80 } },
        { 2, true, { 0, 80 }, { 0, -80 } },
        { 3, false, { 0, 80 }, { 0, -80 } },
        { 3, true, { 0, -80 }, { 0, 80 } },
    };
    size_t from = 0;
    for (const auto& test : cases) {
        size_t to = (from + 1) % 2;
        auto slide = GVSlideTransition::transition();
        slide->setType(test.type);
        auto running = parent->transitionFromViewController(children[from], children[to], slide, test.reverse);
        // The start comes on the next turn of the run loop.
        advanceTo(Clock::media() + 0.001);
        auto toView = children[to]->view();
        auto fromView = children[from]->view();
        // Position is the centre of the view, which rests at (100, 40) for 200 x 80, so those are
        // subtracted below. A steady slide has covered 200 x 0.001 / 0.3, about 0.67 points, by
        // now, which the tolerance of 1 takes in.
        auto position = std::get<pf::Point>(toView->layer().presentationValue("position"));
        EXPECT_NEAR(position.x - 100, test.toStart.x, 1) << "type " << test.type << (test.reverse ? " reversed" : "");
        EXPECT_NEAR(position.y - 40, test.toStart.y, 1) << "type " << test.type << (test.reverse ? " reversed" : "");
        // The model values already hold the outgoing view's end, its place off to one side and an
        // alpha of 0, although the slide has barely begun.
        EXPECT_EQ(fromView->frame().origin, test.fromEnd) << "type " << test.type << (test.reverse ? " reversed" : "");
        EXPECT_EQ(fromView->alpha(), 0);
        advanceTo(Clock::media() + 1);
        EXPECT_EQ(toView->frame(), Rect(0, 20, 200, 80)) << "in place in the parent";
        EXPECT_EQ(fromView->alpha(), 1) << "back for next time";
        EXPECT_FALSE(fromView->superview());
        from = to;
    }
}

TEST_F(GVTransitionsTest, AppearanceCallsFollowTheParentsForwardingRule)
{
    for (bool forwards : { true, false }) {
        parent->forwards = forwards;
        // The first round brings in B, so the second has to go from B back to A.
        size_t from = forwards ? 0 : 1, to = forwards ? 1 : 0;
        log.clear();
        parent->transitionFromViewController(children[from], children[to], GVCrossfadeTransition::transition(), false);
        advanceTo(Clock::media() + 1);
        Log appearance;
        for (const auto& line : log) {
            if (line.rfind("parent", 0) != 0)
                appearance.push_back(line);
        }
        std::string f = from == 0 ? "A" : "B", t = to == 0 ? "A" : "B";
        // With forwarding on, begin and end calls go to both controllers and set off the view
        // calls. With it off, those drop out and the four view calls remain in the same order.
        Log expected = forwards
            ? Log { f + " begin disappearing", f + " willDisappear", t + " begin appearing", t + " willAppear",
                  f + " end", f + " didDisappear", t + " end", t + " didAppear" }
            : Log { f + " willDisappear", t + " willAppear", f + " didDisappear", t + " didAppear" };
        EXPECT_EQ(appearance, expected) << (forwards ? "forwarding" : "not forwarding");
    }
}

TEST_F(GVTransitionsTest, APlainSwapKeepsTheOldFrameAndPlaceAndReportsUnfinished)
{
    auto header = View::create(Rect(0, 0, 200, 20));
    // Added after A's view and so above it; a swap that simply added the new view last would put
    // it over the header.
    parent->view()->addSubview(header);
    // Differs from the (0, 20, 200, 80) that B was given, so the frame B ends with shows where it
    // was taken from.
    children[0]->view()->setFrame(Rect(5, 20, 190, 70));
    bool finished = true;
    auto swap = GVViewControllerTransition::transition();
    swap->setCompletion([&](bool done) { finished = done; });
    parent->transitionFromViewController(children[0], children[1], swap, false);
    // A plain swap animates nothing, so a millisecond is enough, and with no animation to finish
    // it reports false.
    advanceTo(0.001);
    EXPECT_EQ(children[1]->view()->frame(), Rect(5, 20, 190, 70));
    ASSERT_EQ(parent->view()->subviews().size(), 2u);
    EXPECT_EQ(parent->view()->subviews()[0], children[1]->view()) << "in the old view's place, below the header";
    EXPECT_EQ(parent->view()->subviews()[1], header);
    EXPECT_FALSE(finished);
}

TEST_F(GVTransitionsTest, SnapshotsStandInTheContainerWhereTheLiveViewsWould)
{
    auto header = View::create(Rect(0, 0, 200, 20));
    parent->view()->addSubview(header);
    children[0]->view()->setBackgroundColor(pf::Color::red());
    children[1]->view()->setBackgroundColor(pf::Color::blue());
    auto fade = GVCrossfadeTransition::transition();
    fade->setUseSnapshots(true);
    auto running = parent->transitionFromViewController(children[0], children[1], fade, false);
    advanceTo(0.001);
    // The container takes over the outgoing view's place in the parent, so the snapshot inside it
    // sits at (0, 0) although the view stood at y = 20.
    auto container = running->view();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->frame(), Rect(0, 20, 200, 80));
    auto snapshot = running->fromViewSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->superview(), container);
    EXPECT_EQ(snapshot->frame(), Rect(0, 0, 200, 80)) << "in the container's space";
    EXPECT_FALSE(children[0]->view()->superview()) << "the live view leaves during the animation";
    auto& subviews = parent->view()->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    EXPECT_EQ(subviews[0], container) << "just above where the outgoing view stood, below the header";
    advanceTo(1);
    EXPECT_EQ(parent->view()->subviews()[0], children[1]->view());
    EXPECT_EQ(running->roleForViewController(children[0]), 0) << "references are cleared at the end";
}

TEST_F(GVTransitionsTest, RolesFollowTheContainmentTree)
{
    auto slide = GVSlideTransition::transition();
    slide->setFromViewController(children[0]);
    slide->setToViewController(children[1]);
    slide->setParentViewController(parent);
    auto nested = ViewController::create();
    // The nested controller now has both A and the parent above it. It counts as 2 like A, not as
    // 3 like the parent, so the closer relation decides.
    containing::gv_addChildViewController(*children[0], nested);
    EXPECT_EQ(slide->roleForViewController(nullptr), 0);
    EXPECT_EQ(slide->roleForViewController(parent), 3);
    EXPECT_EQ(slide->roleForViewController(children[0]), 2);
    EXPECT_EQ(slide->roleForViewController(nested), 2) << "nested in the from-controller";
    EXPECT_EQ(slide->roleForViewController(children[1]), 1);
    EXPECT_EQ(slide->roleForViewController(ViewController::create()), 0);
    // A copy shares the user info.
    slide->setUserInfoObject(pf::Value(int64_t(7)), "k");
    // Both keys are then found through the original, k from before the copy and j put in through
    // the copy, hence a size of 2.
    auto copy = slide->copy();
    copy->setUserInfoObject(pf::Value(int64_t(8)), "j");
    EXPECT_EQ(slide->userInfo()->size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<GVSlideTransition>(copy)->type(), 0);
}

} // namespace
