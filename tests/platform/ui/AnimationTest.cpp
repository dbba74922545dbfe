/*
 * Checks when animations start and stop, what value a layer shows at a given instant, and how
 * transactions and view animation contexts group them. The virtual clock moves only when a test
 * advances it, and an animation begins when its transaction commits, so most tests add animations,
 * run the main queue until idle and then advance. Delegates write each callback with its media
 * time into a journal, which makes order and timing comparable as text. Values on screen are read
 * from the presentation side, while the model keeps what was set.
 */
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using pf::Animation;
using pf::AnimationValue;
using pf::BasicAnimation;
using pf::Clock;
using pf::Layer;
using pf::Point;
using pf::Rect;
using pf::View;

// One line per callback, with the media time it saw: "start a @0", "stop a YES @0.5".
class Journal {
public:
    void add(const std::string& line) { m_lines.push_back(line + " @" + time()); }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    static std::string time()
    {
        char text[32];
        // The %g format drops trailing zeros, so the expected lines say "@0" and "@0.5" rather
        // than a fixed number of decimals.
        std::snprintf(text, sizeof text, "%g", Clock::media());
        return text;
    }
    std::vector<std::string> m_lines;
};

// Holds the journal by reference, so the journal has to outlive every animation that can still
// call back. The fixture owns it and drains the queue in TearDown for that reason.
class RecordingDelegate : public pf::AnimationDelegate {
public:
    RecordingDelegate(Journal& journal, std::string name)
        : m_journal(journal)
        , m_name(std::move(name))
    {
    }
    void animationDidStart(Animation&) override { m_journal.add("start " + m_name); }
    void animationDidStop(Animation&, bool finished) override
    {
        m_journal.add("stop " + m_name + (finished ? " YES" : " NO"));
    }

private:
    Journal& m_journal;
    std::string m_name;
};

class AnimationTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
    }
    void TearDown() override
    {
        // Runs the pending callbacks first, while the journal they write to still exists, and puts
        // the real clock back last.
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        Clock::setReal();
    }

    // Runs from 0 to 1 at an even pace, so the opacity shown is the fraction of the duration that
    // has passed. The model opacity stays 1, which tells a finished or removed animation from one
    // at its start. The animation is the sole owner of the delegate made here.
    std::shared_ptr<BasicAnimation> opacityAnimation(const std::string& name, double duration)
    {
        auto animation = BasicAnimation::create("opacity");
        animation->setFromValue(0.0);
        animation->setToValue(1.0);
        animation->setDuration(duration);
        animation->setDelegate(std::make_shared<RecordingDelegate>(journal, name));
        return animation;
    }

    static double opacityShown(const Layer& layer) { return std::get<double>(layer.presentationValue("opacity")); }

    Journal journal;
};

TEST_F(AnimationTest, StartsAtCommitAndStopsFinishedAtItsOwnEnd)
{
    auto layer = Layer::create();
    layer->addAnimation(opacityAnimation("a", 0.5), "fade");
    EXPECT_TRUE(journal.lines().empty()) << "nothing is told before the transaction commits";
    // No transaction was opened by hand, so the implicit one commits in this turn of the main
    // queue, and the start is reported then.
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(journal.lines(), (std::vector<std::string> { "start a @0" }));

    Clock::advance(0.25);
    EXPECT_NEAR(opacityShown(*layer), 0.5, 1e-9);
    EXPECT_EQ(layer->opacity(), 1.0) << "the model is untouched";
    // Moves to 1.25, well past the end, to show that the callback is given the time 0.5 at which
    // the animation ended.
    Clock::advance(1);
    EXPECT_EQ(journal.lines(), (std::vector<std::string> { "start a @0", "stop a YES @0.5" }))
        << "the stop sees the end instant, not the instant the clock was moved to";
    EXPECT_EQ(layer->animationForKey("fade"), nullptr) << "removed on completion";
    EXPECT_EQ(opacityShown(*layer), 1.0);
}

TEST_F(AnimationTest, ExplicitTransactionStartsItsAnimationsAtCommit)
{
    auto layer = Layer::create();
    // Starting away from 0 shows that the animations take their begin time from the commit: both
    // start at 2, so they end at 3 and 4.
    Clock::advance(2);
    pf::Transaction::begin();
    layer->addAnimation(opacityAnimation("a", 1), "fade");
    pf::Transaction::begin();
    layer->addAnimation(opacityAnimation("b", 2), "other");
    pf::Transaction::commit();
    // Draining the queue must not start anything while the outer transaction is open, even though
    // the inner one has been committed.
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(journal.lines().empty()) << "an inner commit hands its animations to the outer transaction";
    pf::Transaction::commit();
    pf::testing::runMainUntilIdle();
    Clock::advance(5);
    EXPECT_EQ(
        journal.lines(), (std::vector<std::string> { "start a @2", "start b @2", "stop a YES @3", "stop b YES @4" }));
}

TEST_F(AnimationTest, RemovalAndReplacementStopUnfinishedOnTheNextTurn)
{
    auto layer = Layer::create();
    layer->addAnimation(opacityAnimation("a", 1), "fade");
    layer->addAnimation(opacityAnimation("b", 1), "spin");
    pf::testing::runMainUntilIdle();
    Clock::advance(0.25);

    // The two stops are told in the order of these calls, b by removal and then a by replacement,
    // and both come before the start of c. As c begins at 0.25 and lasts one second, it ends at
    // 1.25.
    layer->removeAnimationForKey("spin");
    layer->addAnimation(opacityAnimation("c", 1), "fade");
    EXPECT_EQ(journal.lines().size(), 2u) << "the stops wait for the next turn";
    pf::testing::runMainUntilIdle();
    Clock::advance(2);
    EXPECT_EQ(journal.lines(),
        (std::vector<std::string> {
            "start a @0", "start b @0", "stop b NO @0.25", "stop a NO @0.25", "start c @0.25", "stop c YES @1.25" }));
}

TEST_F(AnimationTest, AnimationRemovedBeforeItsCommitIsNeverTold)
{
    auto layer = Layer::create();
    layer->addAnimation(opacityAnimation("a", 1), "fade");
    // The removal comes before the commit, so neither a start nor a stop is reported: a stop is
    // told only for an animation that had started.
    layer->removeAllAnimations();
    pf::testing::runMainUntilIdle();
    Clock::advance(2);
    EXPECT_TRUE(journal.lines().empty());
}

TEST_F(AnimationTest, ALayerThatGoesStopsItsAnimationsUnfinished)
{
    auto layer = Layer::create();
    layer->addAnimation(opacityAnimation("a", 1), "fade");
    pf::testing::runMainUntilIdle();
    // Drops the test's only reference to the layer. The stop is still delivered on the next turn,
    // at time 0 because the clock has not moved.
    layer.reset();
    pf::testing::runMainUntilIdle();
    Clock::advance(2);
    EXPECT_EQ(journal.lines(), (std::vector<std::string> { "start a @0", "stop a NO @0" }));
}

TEST_F(AnimationTest, EndTimersFireInTimeOrderAndWhatTheyAddStartsFromThere)
{
    // A delegate that chains a second animation from its own stop, as multi-stage work does.
    class Chaining : public pf::AnimationDelegate {
    public:
        Chaining(AnimationTest& test, std::shared_ptr<Layer> layer)
            : test(test)
            , layer(std::move(layer))
        {
        }
        void animationDidStop(Animation&, bool) override
        {
            test.journal.add("chain");
            layer->addAnimation(test.opacityAnimation("second", 0.5), "second");
        }
        AnimationTest& test;
        std::shared_ptr<Layer> layer;
    };
    auto layer = Layer::create();
    auto first = opacityAnimation("first", 1);
    // Replaces the recording delegate, so the first animation shows up in the journal as "chain"
    // alone, without start or stop lines of its own.
    first->setDelegate(std::make_shared<Chaining>(*this, layer));
    layer->addAnimation(first, "first");
    layer->addAnimation(opacityAnimation("short", 0.3), "short");
    pf::testing::runMainUntilIdle();
    // One long step has to visit each end on the way: 0.3, then 1, where the delegate adds the
    // second animation, then 1.5 for that one's end. If the clock jumped straight to 10, the
    // second would start there.
    Clock::advance(10);
    EXPECT_EQ(journal.lines(),
        (std::vector<std::string> {
            "start short @0", "stop short YES @0.3", "chain @1", "start second @1", "stop second YES @1.5" }));
}

TEST_F(AnimationTest, FillModesActAroundTheActiveInterval)
{
    struct Case {
        pf::FillMode mode;
        bool removed;
        double before, after; // opacity shown 0.5 s before the begin and 0.5 s after the end; the model is 1
    } cases[] = {
        { pf::FillMode::Removed, true, 1, 1 }, { pf::FillMode::Backwards, true, 0.2, 1 },
        { pf::FillMode::Forwards, false, 1, 0.6 }, { pf::FillMode::Both, false, 0.2, 0.6 },
        { pf::FillMode::Forwards, true, 1, 1 }, // removed at its end, so nothing is left to fill
    };
    for (const auto& c : cases) {
        // A new layer for each case, since an animation that is not removed on completion keeps
        // filling and would show through in the next one.
        auto layer = Layer::create();
        auto animation = BasicAnimation::create("opacity");
        animation->setFromValue(0.2);
        animation->setToValue(0.6);
        animation->setDuration(1);
        // Begin times are in the layer's local time, so the media time is converted before the one
        // second delay is added. The samples then fall half a second before the begin, in the
        // middle, where 0.2 to 0.6 gives 0.4, and half a second after the end.
        animation->setBeginTime(layer->localTime(Clock::media()) + 1);
        animation->setFillMode(c.mode);
        animation->setRemovedOnCompletion(c.removed);
        layer->addAnimation(animation, "fade");
        pf::testing::runMainUntilIdle();
        Clock::advance(0.5);
        EXPECT_NEAR(opacityShown(*layer), c.before, 1e-9) << int(c.mode);
        Clock::advance(1);
        EXPECT_NEAR(opacityShown(*layer), 0.4, 1e-9);
        Clock::advance(1);
        EXPECT_NEAR(opacityShown(*layer), c.after, 1e-9) << int(c.mode);
    }
}

TEST_F(AnimationTest, TimeOffsetShiftsThePhaseButNotTheActiveInterval)
{
    struct Sample {
        double at; // media seconds after the commit
        double opacity; // the model is 1, shown outside the active interval
    };
    // The phase shown is the time since the begin plus the offset, wrapped to the one second
    // duration. In "ahead" at 0.8 that is 1.05, so 0.05; in "behind" at 0 it is -0.25, so 0.75; in
    // the case with two repeats at 1.6 it is 4.1, so 0.1. The end depends on the begin time and
    // the repeats alone.
    struct Case {
        const char* name;
        double repeatCount;
        double beginDelay; // an absolute begin time this far after the commit; 0 begins at the commit
        double offset;
        std::vector<Sample> samples;
        std::optional<double> stopAfter; // none: it never ends
    } cases[] = {
        { "ahead", 0, 0, 0.25, { { 0, 0.25 }, { 0.5, 0.75 }, { 0.8, 0.05 } }, 1 },
        { "behind", 0, 0, -0.25, { { 0, 0.75 }, { 0.3, 0.05 } }, 1 },
        { "more than the interval", 2, 0, 2.5, { { 0, 0.5 }, { 1.6, 0.1 } }, 2 },
        { "forever", Animation::repeatForever, 0, 0.3, { { 0, 0.3 }, { 0.8, 0.1 }, { 5.75, 0.05 } }, std::nullopt },
        { "absolute begin", 0, 1, 0.5, { { 0.5, 1 }, { 1, 0.5 }, { 1.6, 0.1 } }, 2 },
    };
    for (const auto& c : cases) {
        // The journal is emptied in place, so delegates that refer to it stay valid.
        journal = {};
        auto layer = Layer::create();
        double start = Clock::media();
        auto animation = opacityAnimation("a", 1);
        animation->setRepeatCount(c.repeatCount);
        animation->setTimeOffset(c.offset);
        if (c.beginDelay != 0)
            animation->setBeginTime(layer->localTime(start) + c.beginDelay);
        layer->addAnimation(animation, "fade");
        pf::testing::runMainUntilIdle();
        for (const auto& sample : c.samples) {
            // The clock is not set back between cases, so each sample time is counted from this
            // case's own start.
            Clock::advance(start + sample.at - Clock::media());
            EXPECT_NEAR(opacityShown(*layer), sample.opacity, 1e-9) << c.name << " at " << sample.at;
        }
        Clock::advance(start + 3 - Clock::media());
        std::vector<std::string> stops;
        for (const auto& line : journal.lines()) {
            if (line.rfind("stop", 0) == 0)
                stops.push_back(line);
        }
        std::vector<std::string> expected;
        // With no stop expected the list stays empty, so an endless animation that reports an end
        // fails the comparison.
        if (c.stopAfter) {
            char text[64];
            std::snprintf(text, sizeof text, "stop a YES @%g", start + *c.stopAfter);
            expected.push_back(text);
        }
        EXPECT_EQ(stops, expected) << c.name << ": the end stays at the begin time plus the active duration";
        // The endless case is still running here. Its stop is drained in the next line, before the
        // journal is emptied for the following case.
        layer->removeAllAnimations();
        pf::testing::runMainUntilIdle();
    }
}

TEST_F(AnimationTest, LayersSharingOneAnimationRunOutOfStepByTheirOffsets)
{
    auto keyframes = pf::KeyframeAnimation::create("position.x");
    keyframes->setValues({ 0.0, 10.0, 0.0 });
    keyframes->setDuration(1);
    keyframes->setRepeatCount(Animation::repeatForever);
    std::vector<std::shared_ptr<Layer>> layers;
    for (double offset : { 0.0, 0.25, 0.5 }) {
        // The offset is a property of the animation, so each layer gets its own copy that differs
        // in that alone. After a quarter second the phases are 0.25, 0.5 and 0.75, which on the
        // path 0, 10, 0 gives 5, 10 and 5.
        auto copy = std::make_shared<pf::KeyframeAnimation>(*keyframes);
        copy->setTimeOffset(offset);
        layers.push_back(Layer::create());
        layers.back()->addAnimation(copy, "jiggle");
    }
    pf::testing::runMainUntilIdle();
    Clock::advance(0.25);
    std::vector<double> shown;
    for (const auto& layer : layers)
        shown.push_back(std::get<Point>(layer->presentationValue("position")).x);
    EXPECT_EQ(shown, (std::vector<double> { 5, 10, 5 }));
}

TEST_F(AnimationTest, AdditiveAnimationsAddToWhatLiesBeneathInAddOrder)
{
    auto layer = Layer::create();
    layer->setPosition({ 10, 10 });
    auto move = BasicAnimation::create("position");
    move->setFromValue(Point { 0, 0 });
    move->setToValue(Point { 100, 0 });
    move->setDuration(1);
    auto nudge = BasicAnimation::create("position.y");
    // With only a by value the nudge runs from 0 to 20. At half time the move shows (50, 0) and
    // the nudge adds 10 to y; had the model's own y of 10 still counted, the sum would be 20.
    nudge->setByValue(20.0);
    nudge->setAdditive(true);
    nudge->setDuration(1);
    layer->addAnimation(move, "move");
    layer->addAnimation(nudge, "nudge");
    pf::testing::runMainUntilIdle();
    Clock::advance(0.5);
    auto shown = std::get<Point>(layer->presentationValue("position"));
    EXPECT_NEAR(shown.x, 50, 1e-9);
    EXPECT_NEAR(shown.y, 10, 1e-9) << "the non-additive move replaces the model, the nudge adds half of 20";
}

TEST_F(AnimationTest, KeyframesTolerateEqualAndUnorderedKeyTimes)
{
    // The even times at 0.25 lie half way between 0 and 10, hence 5. With all times at 0.05,
    // anything earlier shows the first value and anything later the last, and no division by the
    // zero gap may spoil the result. Two times for three values are ignored, so 0.5 falls on the
    // middle value.
    struct Case {
        std::vector<double> keyTimes;
        double at;
        double expected;
    } cases[] = {
        { { 0, 0.5, 1 }, 0.25, 5 }, { { 0, 0.5, 1 }, 0.75, 15 }, { {}, 0.75, 15 }, { { 0.05, 0.05, 0.05 }, 0.01, 0 },
        { { 0.05, 0.05, 0.05 }, 0.5, 20 },
        { { 0, 0.8, 0.4 }, 0.9, 20 }, // the fallen-back time counts as 0.8: a jump to the last value
        { { 0, 1 }, 0.5, 10 }, // a count that does not match spaces the values evenly
    };
    for (const auto& c : cases) {
        pf::KeyframeAnimation animation;
        animation.setValues({ 0.0, 10.0, 20.0 });
        animation.setKeyTimes(c.keyTimes);
        // Asks the animation directly, without a layer or a clock. The 99 matches none of the
        // expected values, so it would be noticed if it leaked into a result.
        auto value = animation.valueAt(c.at, 99.0);
        EXPECT_NEAR(std::get<double>(value), c.expected, 1e-9) << "at " << c.at;
    }
}

TEST_F(AnimationTest, TimingFunctionsEaseTheProgress)
{
    auto linear = pf::TimingFunction::named(pf::TimingFunction::Name::Linear);
    auto easeIn = pf::TimingFunction::named(pf::TimingFunction::Name::EaseIn);
    auto easeInOut = pf::TimingFunction::named(pf::TimingFunction::Name::EaseInEaseOut);
    EXPECT_NEAR(linear.evaluate(0.3), 0.3, 1e-9);
    EXPECT_LT(easeIn.evaluate(0.3), 0.3);
    EXPECT_NEAR(easeInOut.evaluate(0.5), 0.5, 1e-9);
    // The ends are compared exactly, not within a tolerance, because a finished animation has to
    // land on its target.
    EXPECT_EQ(easeIn.evaluate(0), 0);
    EXPECT_EQ(easeIn.evaluate(1), 1);
}

TEST_F(AnimationTest, ContextReportsOnceWhenItsLastAnimationEnds)
{
    auto window = pf::Window::create(Rect(0, 0, 100, 100));
    auto a = View::create(Rect(0, 0, 10, 10));
    auto b = View::create(Rect(0, 0, 10, 10));
    window->addSubview(a);
    window->addSubview(b);
    std::vector<std::string> completions;
    // The block makes two animations, one for opacity and one for position, yet the completion has
    // to be called once, after both have ended.
    View::animate(
        0.5,
        [&] {
            a->setAlpha(0.5);
            b->setCenter({ 50, 50 });
        },
        [&](bool finished) {
            completions.push_back(std::string(finished ? "YES" : "NO") + " @" + std::to_string(Clock::media()));
        });
    EXPECT_EQ(a->alpha(), 0.5) << "the model changes at once";
    pf::testing::runMainUntilIdle();
    Clock::advance(0.25);
    // No curve was chosen here, so the value half way from 1 to 0.5 is checked with a wide
    // tolerance around 0.75.
    EXPECT_NEAR(std::get<double>(a->layer().presentationValue("opacity")), 0.75, 0.06);
    EXPECT_TRUE(completions.empty());
    Clock::advance(1);
    EXPECT_EQ(completions, (std::vector<std::string> { "YES @0.500000" }));
}

TEST_F(AnimationTest, ContextFinishedIsTheAndOfItsAnimations)
{
    auto view = View::create(Rect(0, 0, 10, 10));
    std::vector<bool> completions;
    View::animate(
        1,
        [&] {
            view->setAlpha(0.5);
            view->setCenter({ 40, 40 });
        },
        [&](bool finished) { completions.push_back(finished); });
    pf::testing::runMainUntilIdle();
    Clock::advance(0.5);
    // Ends one of the two early, as unfinished. The context remembers that but waits for the
    // position animation, so the completion comes late and with false.
    view->layer().removeAnimationForKey("opacity");
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(completions.empty()) << "the position animation still runs";
    Clock::advance(1);
    EXPECT_EQ(completions, (std::vector<bool> { false }));
}

TEST_F(AnimationTest, ContextWithoutChangesReportsFinishedOnTheNextTurn)
{
    std::vector<bool> completions;
    View::animate(
        0.3, [] {}, [&](bool finished) { completions.push_back(finished); });
    // Even with nothing to wait for, the completion is not called from inside animate, so callers
    // can rely on it coming later. The 0.3 seconds are not waited out either.
    EXPECT_TRUE(completions.empty());
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(completions, (std::vector<bool> { true }));
    EXPECT_EQ(Clock::media(), 0);
}

TEST_F(AnimationTest, ChangingOneKeyTwiceInAContextWaitsOnlyForTheLastAnimation)
{
    auto view = View::create(Rect(0, 0, 10, 10));
    std::vector<bool> completions;
    View::animate(
        1,
        [&] {
            view->setAlpha(0.5);
            // Takes the place of the animation made by the line before, under the same key and
            // before the commit. The replaced one must neither keep the context waiting nor turn
            // its result to false.
            view->setAlpha(0.2);
        },
        [&](bool finished) { completions.push_back(finished); });
    pf::testing::runMainUntilIdle();
    Clock::advance(2);
    EXPECT_EQ(completions, (std::vector<bool> { true })) << "the first change never started";
}

TEST_F(AnimationTest, NamedContextsAreLoggedAndTheirSettingsApplyToLaterChanges)
{
    auto view = View::create(Rect(0, 0, 10, 10));
    std::vector<std::string> stops;
    int token = 7;
    // The address is handed through to the stop handler as its context, so the variable has to
    // live until the animations have ended.
    View::beginAnimations("deleteBook", &token);
    View::setAnimationDuration(1);
    View::setAnimationCurve(pf::ViewAnimationCurve::Linear);
    view->setAlpha(0);
    // Changes already made keep the duration they were given, so opacity runs for 1 second and
    // position for 2. The handler waits for the longer one, which gives the 2 in its line.
    View::setAnimationDuration(2);
    view->setCenter({ 20, 20 });
    // Set after the changes but before the commit, and it still covers the whole context.
    View::setAnimationDidStopHandler([&](const pf::String& name, bool finished, void* context) {
        stops.push_back(name.utf8() + (finished ? " YES " : " NO ") + std::to_string(*static_cast<int*>(context)) + " @"
            + std::to_string(Clock::media()));
    });
    View::commitAnimations();
    EXPECT_EQ(pf::testing::animationContextLog(), (std::vector<pf::String> { "deleteBook" }));
    EXPECT_EQ(view->layer().animationForKey("opacity")->duration(), 1);
    EXPECT_EQ(view->layer().animationForKey("position")->duration(), 2);
    pf::testing::runMainUntilIdle();
    Clock::advance(0.5);
    EXPECT_NEAR(std::get<double>(view->layer().presentationValue("opacity")), 0.5, 1e-9) << "linear curve";
    Clock::advance(5);
    EXPECT_EQ(stops, (std::vector<std::string> { "deleteBook YES 7 @2.000000" }));
}

TEST_F(AnimationTest, DelayedContextHoldsTheStartValueUntilItBegins)
{
    auto view = View::create(Rect(0, 0, 10, 10));
    View::animate(1, 0.5, pf::ViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); });
    pf::testing::runMainUntilIdle();
    Clock::advance(0.25);
    EXPECT_NEAR(std::get<double>(view->layer().presentationValue("opacity")), 1, 1e-9);
    // The clock is now at 1, which is 0.5 after the delayed begin and so half way from 1 to 0.
    // Before the begin the model is already 0, so the start value has to be held or the view would
    // vanish during the delay.
    Clock::advance(0.75);
    EXPECT_NEAR(std::get<double>(view->layer().presentationValue("opacity")), 0.5, 1e-9);
}

TEST_F(AnimationTest, BeginFromCurrentStateStartsWhereTheRunningAnimationIs)
{
    auto view = View::create(Rect(0, 0, 10, 10));
    View::animate(1, 0, pf::ViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); });
    pf::testing::runMainUntilIdle();
    Clock::advance(0.5);
    // The model alpha is 0 at this point while 0.5 is shown. A start value of 0.5 therefore has to
    // come from the running animation, not from the model.
    View::animate(1, 0, pf::ViewAnimationOptionCurveLinear | pf::ViewAnimationOptionBeginFromCurrentState,
        [&] { view->setAlpha(1); });
    auto replaced = std::dynamic_pointer_cast<BasicAnimation>(view->layer().animationForKey("opacity"));
    ASSERT_TRUE(replaced);
    EXPECT_NEAR(std::get<double>(replaced->fromValue()), 0.5, 1e-9);
}

TEST_F(AnimationTest, OutsideAContextOnlyFreeStandingLayersOfAWindowGetImplicitActions)
{
    auto window = pf::Window::create(Rect(0, 0, 100, 100));
    auto view = View::create(Rect(0, 0, 10, 10));
    window->addSubview(view);
    auto inWindow = Layer::create();
    // Sits below a view's layer but belongs to no view itself, which makes it the one layer of the
    // three that animates a plain property change.
    view->layer().addSublayer(inWindow);
    auto alone = Layer::create();

    view->setAlpha(0.5);
    inWindow->setOpacity(0.5);
    alone->setOpacity(0.5);
    EXPECT_TRUE(view->layer().animationKeys().empty()) << "a view's own layer changes at once";
    EXPECT_TRUE(alone->animationKeys().empty()) << "a layer in no window is not on screen";
    auto implicit = inWindow->animationForKey("opacity");
    ASSERT_TRUE(implicit);
    EXPECT_EQ(implicit->duration(), 0.25);

    pf::Transaction::begin();
    // Set after begin, so it holds for the changes made before the matching commit; the opacity
    // change above has already got its animation.
    pf::Transaction::setDisableActions(true);
    inWindow->setCornerRadius(4);
    pf::Transaction::commit();
    EXPECT_EQ(inWindow->animationForKey("cornerRadius"), nullptr);
}

TEST_F(AnimationTest, AFlipToAHalfTurnTurnsThroughEdgeOn)
{
    // A half turn about y is its own inverse; the turn must still run through every angle, not jump half way.
    auto layer = Layer::create();
    auto flip = BasicAnimation::create("transform");
    flip->setFromValue(pf::Transform3D());
    flip->setToValue(pf::Transform3D::makeRotation(std::numbers::pi, 0, 1, 0));
    flip->setDuration(1);
    layer->addAnimation(flip, "flip");
    pf::testing::runMainUntilIdle();
    for (double t : { 0.25, 0.5, 0.75 }) {
        // For a turn about y the first matrix entry is the cosine of the angle: about 0.707 at a
        // quarter, 0 at half, when the layer stands edge on. Blending the matrix entries evenly
        // would give 0.5 at a quarter instead.
        Clock::advance(t - Clock::media());
        auto shown = std::get<pf::Transform3D>(layer->presentationValue("transform"));
        EXPECT_NEAR(shown.m11, std::cos(std::numbers::pi * t), 1e-9) << "at " << t;
    }
}

TEST_F(AnimationTest, AShadowPathAnimatesBetweenItsShapes)
{
    auto layer = Layer::create();
    layer->setShadowPath(pf::Path::rect(Rect(0, 0, 10, 10)));
    auto grow = BasicAnimation::create("shadowPath");
    grow->setFromValue(pf::Path::rect(Rect(0, 0, 10, 10)));
    grow->setToValue(pf::Path::rect(Rect(0, 0, 30, 50)));
    grow->setDuration(1);
    layer->addAnimation(grow, "grow");
    pf::testing::runMainUntilIdle();
    Clock::advance(0.5);
    // The interpolated path is read from the presentation copy: 10 to 30 and 10 to 50 give 20 by
    // 30 at half time.
    auto shown = layer->presentation()->shadowPath();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->bounds(), Rect(0, 0, 20, 30)) << "half way between the two shapes";
    EXPECT_EQ(layer->shadowPath()->bounds(), Rect(0, 0, 10, 10)) << "the model keeps its own";
}

TEST_F(AnimationTest, TwoStepSpinFollowsTheShorterArc)
{
    // A ring turned by π, then by π + 0.01 more, then by −0.01 without animation, the first step after a delay
    // of 0.2 s, both steps 0.2 s and linear. The second step's target is 2π + 0.01, the same matrix as a turn of
    // 0.01, so the shorter arc runs back from π to 0.01.
    auto ring = View::create(Rect(0, 0, 30, 30));
    // Reads the angle back from the matrix shown, which cannot tell whole turns apart or π from
    // -π. That is why the samples compare absolute values.
    auto angle = [&] {
        return pf::animation_values::rotationZ(std::get<pf::Transform3D>(ring->layer().presentationValue("transform")));
    };
    View::beginAnimations("SpinBack");
    View::setAnimationDuration(0.2);
    View::setAnimationDelay(0.2);
    View::setAnimationCurve(pf::ViewAnimationCurve::Linear);
    // The ring is captured by value, so the handler keeps the view alive. It runs at 0.4, after
    // the delay and the first step, and the second context it opens starts from there.
    View::setAnimationDidStopHandler([ring](const pf::String&, bool finished, void*) {
        if (!finished)
            return;
        View::beginAnimations("SpinBack2");
        View::setAnimationDuration(0.2);
        View::setAnimationCurve(pf::ViewAnimationCurve::Linear);
        // This rotation happens outside any context, so it takes effect at once at 0.6. The model
        // has then turned by π, π + 0.01 and -0.01, which is 2π.
        View::setAnimationDidStopHandler(
            [ring](const pf::String&, bool, void*) { ring->setTransform(ring->transform().rotated(-0.01)); });
        ring->setTransform(ring->transform().rotated(3.151592653589793));
        View::commitAnimations();
    });
    ring->setTransform(ring->transform().rotated(3.141592653589793));
    View::commitAnimations();
    pf::testing::runMainUntilIdle();
    const double pi = std::numbers::pi;
    struct Sample {
        double time;
        double angle;
    } samples[] = {
        { 0.1, 0 }, // the delay
        { 0.3, pi / 2 }, { 0.4, pi }, // the first step ends and the second starts from its end
        { 0.5, (pi + 0.01) / 2 }, // half way back along the shorter arc
        { 0.55, 0.01 + (pi - 0.01) / 4 }, { 0.61, 0 }, // the last step turns the model by −0.01 at once
    };
    for (const auto& sample : samples) {
        Clock::advance(sample.time - Clock::media());
        // The second step is opened from a stop handler, so the queue is run after each move of
        // the clock to let it commit before the angle is read.
        pf::testing::runMainUntilIdle();
        EXPECT_NEAR(std::fabs(angle()), sample.angle, 1e-6) << "at " << sample.time;
    }
    EXPECT_EQ(pf::testing::animationContextLog(), (std::vector<pf::String> { "SpinBack", "SpinBack2" }));
    EXPECT_NEAR(pf::animation_values::rotationZ(pf::Transform3D::makeAffine(ring->transform())), 0, 1e-9)
        << "one whole turn in the model";
}

TEST_F(AnimationTest, PausedLayerHoldsItsAnimationAndDoesNotEnd)
{
    auto layer = Layer::create();
    layer->addAnimation(opacityAnimation("a", 1), "fade");
    pf::testing::runMainUntilIdle();
    Clock::advance(0.5);
    // Read while the layer's time still runs, then frozen by the speed of 0. With these two calls
    // swapped, the local time would already be standing still and the place reached at 0.5 would
    // be lost.
    layer->setTimeOffset(layer->localTime(Clock::media()));
    layer->setSpeed(0);
    Clock::advance(5);
    EXPECT_NEAR(opacityShown(*layer), 0.5, 1e-9);
    EXPECT_EQ(journal.lines(), (std::vector<std::string> { "start a @0" }));
}

TEST_F(AnimationTest, ResumedLayerEndsItsAnimationAfterTheTimeItStood)
{
    auto root = Layer::create();
    auto layer = Layer::create();
    root->addSublayer(layer);
    layer->addAnimation(opacityAnimation("a", 1), "fade");
    pf::testing::runMainUntilIdle();
    Clock::advance(0.5);
    root->setTimeOffset(root->localTime(Clock::media()));
    root->setSpeed(0);
    Clock::advance(2);
    EXPECT_EQ(journal.lines().size(), 1u) << "paused through the parent";
    // The layer's time stood still at 0.5 while the clock went on to 2.5.
    double pausedAt = root->timeOffset();
    root->setSpeed(1);
    root->setTimeOffset(pausedAt);
    // Counts the time since now and adds the offset of 0.5, so the sublayer goes on from where it
    // stood. Local time 1, the end of the animation, is then reached at media time 3.
    root->setBeginTime(Clock::media());
    EXPECT_NEAR(opacityShown(*layer), 0.5, 1e-9);
    Clock::advance(1);
    EXPECT_EQ(journal.lines(), (std::vector<std::string> { "start a @0", "stop a YES @3" }))
        << "the half second left runs after the resume at 2.5";
}

TEST_F(AnimationTest, PresentationTreeCarriesAnimatedSublayersAndLeavesTheModelAlone)
{
    auto root = Layer::create();
    auto shape = pf::ShapeLayer::create();
    root->addSublayer(shape);
    // Only a start value is given, so the stroke runs from 0 to the model's 1. After 0.5 of 2
    // seconds a quarter is shown.
    auto stroke = BasicAnimation::create("strokeEnd");
    stroke->setFromValue(0.0);
    stroke->setDuration(2);
    shape->addAnimation(stroke, "stroke");
    pf::testing::runMainUntilIdle();
    Clock::advance(0.5);
    auto presented = root->presentation();
    ASSERT_EQ(presented->sublayers().size(), 1u);
    // The presented tree holds copies, and the stroke end exists on the shape class alone, so a
    // plain layer copy would lose it.
    auto presentedShape = std::dynamic_pointer_cast<pf::ShapeLayer>(presented->sublayers()[0]);
    ASSERT_TRUE(presentedShape) << "copies keep their class";
    EXPECT_NEAR(presentedShape->strokeEnd(), 0.25, 1e-9) << "to the model value when none is given";
    EXPECT_EQ(shape->strokeEnd(), 1);
    // The copy carries the values of one instant and no animations, so it does not move on with
    // the clock.
    EXPECT_TRUE(presentedShape->animationKeys().empty());
}

} // namespace
