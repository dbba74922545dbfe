/*
 * Tests run-loop timers on virtual time. Advancing the clock makes a timer due, and draining the
 * main queue, or syncing onto the owning queue, lets its block run before the count is checked. A
 * timer belongs to the queue it was scheduled from and fires only while its pointer is held.
 */
#include "platform/dispatch/RunLoopTimer.h"

#include "VirtualClockFixture.h"

#include <atomic>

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
    // The first fire is due at 2 and the next 300 later: none at 1.9, one at 2.0, the second at
    // 302.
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
    // Scheduling from inside a block is what makes this queue, rather than the main one, the
    // owner.
    queue->sync([&] { timer = RunLoopTimer::scheduled(1, 0, false, [&] { firedOnQueue = queue->isCurrent(); }); });
    EXPECT_EQ(timer->queue(), queue);
    pf::Clock::advance(1);
    queue->sync([] {});
    EXPECT_TRUE(firedOnQueue.load());
}

TEST_F(RunLoopTimerTest, ATimerLetGoOfNeverFires)
{
    int fires = 0;
    // The returned pointer is dropped at the end of this statement, which ends the timer before
    // its first fire.
    RunLoopTimer::scheduled(1, 1, true, [&] { ++fires; });
    pf::Clock::advance(10);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(fires, 0);
}

} // namespace
