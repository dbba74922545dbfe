#include "platform/dispatch/RunLoopTimer.h"

#include "VirtualClockFixture.h"
#include "platform/dispatch/DelayedPerform.h"
#include "platform/dispatch/Queue.h"

#include <vector>

using pf::Clock;
using pf::dispatch::RunLoopTimer;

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
