/*
 * Tests timer sources, mostly on virtual time, where advancing the clock makes fires due and the
 * handler runs on the source's queue. The periodic test syncs onto that serial queue before
 * checking, so that handlers already queued finish first and the vector is read where it is
 * written. One last test uses the real clock.
 */
#include "platform/dispatch/TimerSource.h"

#include "VirtualClockFixture.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"

#include <atomic>
#include <limits>
#include <vector>

using pf::Clock;
using pf::dispatch::Queue;
using pf::dispatch::TimerSource;

TEST_F(VirtualClockTest, PeriodicTimerFiresOnItsScheduleUntilCancelled)
{
    auto queue = Queue::create("timer.periodic");
    auto timer = TimerSource::create(queue);
    std::vector<double> fires; // touched only on the timer's serial queue
    bool cancelled = false;
    timer->setTimer(1, 1, 0.1);
    timer->setEventHandler([&] { fires.push_back(Clock::monotonic()); });
    timer->setCancelHandler([&] { cancelled = true; });

    Clock::advance(5); // a source starts suspended
    queue->sync([&] { EXPECT_TRUE(fires.empty()); });

    // Start times count from now, which is 5, so fires fall at 6, 7 and 8 before the clock stops
    // at 8.5.
    timer->setTimer(1, 1, 0.1);
    timer->resume();
    Clock::advance(3.5);
    queue->sync([&] { EXPECT_EQ(fires, (std::vector<double> { 6, 7, 8 })); });

    // While suspended the fires pile up and arrive as one on resume.
    timer->suspend();
    Clock::advance(2);
    queue->sync([&] { EXPECT_EQ(fires.size(), 3u); });
    timer->resume();
    queue->sync([&] { EXPECT_EQ(fires.size(), 4u); });
    // The clock went from 8.5 to 10.5 while suspended, passing 9 and 10. Both fires arrive in one
    // handler call, and data() gives their number.
    EXPECT_EQ(timer->data(), 2u);

    timer->cancel();
    Clock::advance(10);
    queue->sync([&] {
        EXPECT_EQ(fires.size(), 4u);
        EXPECT_TRUE(cancelled);
    });
    EXPECT_TRUE(timer->isCancelled());
}

TEST_F(VirtualClockTest, OneShotTimerAndRescheduling)
{
    // Zero, negative and infinite intervals all mean a single fire.
    for (double interval : { 0.0, -1.0, std::numeric_limits<double>::infinity() }) {
        auto timer = TimerSource::create(Queue::main());
        int fires = 0;
        timer->setEventHandler([&] { ++fires; });
        timer->setTimer(2, interval);
        timer->resume();
        Clock::advance(1);
        EXPECT_EQ(fires, 0);
        // Setting the timer again replaces the pending fire.
        timer->setTimer(2, interval);
        // Counted from the start of the round, the fire moved from 2 to 3, so at 2.5 it is still
        // pending.
        Clock::advance(1.5);
        EXPECT_EQ(fires, 0);
        Clock::advance(10);
        EXPECT_EQ(fires, 1) << interval;
        timer->cancel();
    }
}

TEST(TimerSourceRealTimeTest, FiresWithoutVirtualTime)
{
    auto timer = TimerSource::create(Queue::global());
    pf::dispatch::Semaphore fired;
    std::atomic<int> count { 0 };
    timer->setEventHandler([&] {
        // Testing for exactly 3 signals once, though the timer may fire again before it is
        // cancelled.
        if (++count == 3)
            fired.signal();
    });
    timer->setTimer(0.001, 0.001);
    timer->resume();
    EXPECT_TRUE(fired.wait(10));
    timer->cancel();
}
