#include "platform/dispatch/RunLoopTimer.h"

#include "VirtualClockFixture.h"
#include "platform/dispatch/DelayedPerform.h"

#include <atomic>
#include <vector>

using pf::Clock;
using pf::dispatch::Queue;
using pf::dispatch::RunLoopTimer;

namespace {

using RunLoopTimerTest = VirtualClockTest;

TEST_F(RunLoopTimerTest, ARepeatingTimerFiresOnTheMainRunLoopUntilInvalidated)
{
    int fires = 0;
    bool onMain = true;
    auto timer = RunLoopTimer::scheduled(2, 300, true, [&] {
        ++fires;
        onMain = onMain && Queue::isMainThread();
    });
    pf::Clock::advance(1.9);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(fires, 0);
    pf::Clock::advance(0.1);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(fires, 1);
    pf::Clock::advance(300);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(fires, 2);
    EXPECT_TRUE(onMain);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    pf::Clock::advance(900);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(fires, 2);
}

TEST_F(RunLoopTimerTest, AOneShotTimerFiresOnceAndEndsItself)
{
    int fires = 0;
    auto timer = RunLoopTimer::scheduled(0.5, 0, false, [&] { ++fires; });
    EXPECT_TRUE(timer->isValid());
    pf::Clock::advance(5);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(fires, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTimerTest, ATimerScheduledOnAQueueFiresThere)
{
    auto queue = Queue::create("timer-owner");
    std::shared_ptr<RunLoopTimer> timer;
    std::atomic<bool> firedOnQueue { false };
    queue->sync([&] { timer = RunLoopTimer::scheduled(1, 0, false, [&] { firedOnQueue = queue->isCurrent(); }); });
    EXPECT_EQ(timer->queue(), queue);
    pf::Clock::advance(1);
    queue->sync([] {});
    EXPECT_TRUE(firedOnQueue.load());
}

} // namespace

TEST_F(VirtualClockTest, OneShotRunLoopTimerFiresOnceOnTheMainThreadThenIsInvalid)
{
    std::vector<double> fires;
    bool onMain = false;
    auto timer = RunLoopTimer::scheduledTimer(2.5, false, [&](RunLoopTimer&) {
        fires.push_back(Clock::monotonic());
        onMain = pf::dispatch::Queue::isMainThread();
    });
    EXPECT_DOUBLE_EQ(timer->fireDate(), Clock::now() + 2.5);
    Clock::advance(2);
    EXPECT_TRUE(fires.empty());
    EXPECT_TRUE(timer->isValid());
    Clock::advance(10);
    EXPECT_EQ(fires, (std::vector<double> { 2.5 }));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(VirtualClockTest, RepeatingRunLoopTimerFiresUntilInvalidatedEvenWhenNobodyHoldsIt)
{
    int fires = 0;
    std::weak_ptr<RunLoopTimer> weak = RunLoopTimer::scheduledTimer(0.8, true, [&](RunLoopTimer& timer) {
        if (++fires == 3)
            timer.invalidate();
    });
    Clock::advance(0.8 * 2 + 0.1);
    EXPECT_EQ(fires, 2);
    ASSERT_FALSE(weak.expired()) << "the run loop keeps a valid timer";
    EXPECT_NEAR(weak.lock()->fireDate() - Clock::now(), 0.7, 1e-9); // the third fire is at 2.4 s
    Clock::advance(10);
    EXPECT_EQ(fires, 3);
    EXPECT_TRUE(weak.expired());
}

TEST_F(VirtualClockTest, DelayedPerformsRunUnlessCancelledByTargetAndName)
{
    int target = 0;
    int other = 0;
    std::vector<std::string> ran;
    pf::dispatch::performAfterDelay(&target, "startSeeking", 0.5, [&] { ran.push_back("startSeeking"); });
    pf::dispatch::performAfterDelay(&target, "startTicking", 1.5, [&] { ran.push_back("startTicking"); });
    pf::dispatch::performAfterDelay(&other, "startSeeking", 0.5, [&] { ran.push_back("other"); });
    EXPECT_EQ(pf::dispatch::pendingPerformRequestCount(&target), 2u);

    pf::dispatch::cancelPreviousPerformRequests(&target, "startSeeking");
    Clock::advance(1);
    EXPECT_EQ(ran, (std::vector<std::string> { "other" }));
    EXPECT_EQ(pf::dispatch::pendingPerformRequestCount(&target), 1u);

    pf::dispatch::cancelPreviousPerformRequests(&target); // every name
    Clock::advance(5);
    EXPECT_EQ(ran, (std::vector<std::string> { "other" }));
    EXPECT_EQ(pf::dispatch::pendingPerformRequestCount(&target), 0u);

    pf::dispatch::performAfterDelay(&target, "startTicking", 1.5, [&] { ran.push_back("startTicking"); });
    Clock::advance(1.5);
    EXPECT_EQ(ran, (std::vector<std::string> { "other", "startTicking" }));
    EXPECT_EQ(pf::dispatch::pendingPerformRequestCount(&target), 0u);
}
