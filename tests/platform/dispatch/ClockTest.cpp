/*
 * Checks Clock in real and virtual mode, and how queues behave when time moves only through
 * advance(). Blocks record Clock::monotonic() as they run, so a test can compare the instant a
 * block saw with the one it was due at. Within one advance() the timers fire in time order, and
 * the work they hand to other queues finishes before the clock moves on. The last test switches
 * modes without the fixture and must set the clock back to real itself.
 */
#include "VirtualClockFixture.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RealIOScope.h"
#include "platform/dispatch/Semaphore.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using pf::Clock;
using pf::dispatch::Queue;

TEST(ClockTest, RealClocksFollowTheSystem)
{
    ASSERT_FALSE(Clock::isVirtual());
    double system = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Clock::now() counts from an epoch 978307200 seconds later than the system clock's. The
    // tolerance covers the time between the two readings.
    EXPECT_NEAR(Clock::now(), system - 978307200.0, 1.0);
    double first = Clock::monotonic();
    double second = Clock::monotonic();
    // Equal readings are fine, since the clock need not tick between two calls.
    EXPECT_LE(first, second);
    EXPECT_NEAR(Clock::media(), Clock::monotonic(), 0.5);
}

TEST_F(VirtualClockTest, VirtualTimeMovesOnlyOnAdvance)
{
    // Sets the wall time only: now() reads 1000 while the other two clocks start from 0.
    Clock::setVirtual(1000);
    EXPECT_TRUE(Clock::isVirtual());
    EXPECT_EQ(Clock::now(), 1000);
    EXPECT_EQ(Clock::monotonic(), 0);
    EXPECT_EQ(Clock::media(), 0);

    Clock::advance(2.5);
    EXPECT_EQ(Clock::now(), 1002.5);
    EXPECT_EQ(Clock::monotonic(), 2.5);
    EXPECT_EQ(Clock::media(), 2.5);

    // Time never runs backwards, and nonsense steps are ignored.
    Clock::advance(-1);
    // NaN compares false with everything, so a plain check for a negative step would let it
    // through.
    Clock::advance(std::nan(""));
    EXPECT_EQ(Clock::monotonic(), 2.5);
}

TEST_F(VirtualClockTest, AfterFiresOnAdvanceInTimeOrderAtItsOwnTime)
{
    auto queue = Queue::create("after.order");
    std::vector<std::pair<int, double>> fired; // touched only by the serial queue, read after advance settles
    // Queued as 3, 1, 2, so that firing in the order of scheduling cannot pass for firing in the
    // order of time.
    for (int delay : { 3, 1, 2 })
        queue->after(delay, [&fired, delay] { fired.emplace_back(delay, Clock::monotonic()); });

    Clock::advance(0.5);
    // The queue is serial, so a sync block runs after the blocks already queued and can read the
    // vector without a race.
    queue->sync([&] { EXPECT_TRUE(fired.empty()); });

    // One step from 0.5 to 2.5 passes two timers. Each must see its own due time, 1 and 2, and not
    // the 2.5 at which the step ends.
    Clock::advance(2);
    queue->sync([&] {
        ASSERT_EQ(fired.size(), 2u);
        EXPECT_EQ(fired[0], std::make_pair(1, 1.0));
        EXPECT_EQ(fired[1], std::make_pair(2, 2.0));
    });

    Clock::advance(10);
    queue->sync([&] {
        ASSERT_EQ(fired.size(), 3u);
        EXPECT_EQ(fired[2], std::make_pair(3, 3.0));
    });
    // The clock ends at 0.5 + 2 + 10, although the last timer fired at 3.
    EXPECT_EQ(Clock::monotonic(), 12.5);
}

TEST_F(VirtualClockTest, MainQueueAfterRunsDuringAdvanceOnTheMainThread)
{
    int ran = 0;
    Queue::main()->after(1, [&] {
        EXPECT_TRUE(Queue::isMainThread());
        EXPECT_EQ(Clock::monotonic(), 1);
        ++ran;
    });
    Clock::advance(1);
    EXPECT_EQ(ran, 1);
}

TEST_F(VirtualClockTest, MainQueueWorkQueuedByAMainTimerRunsAtThatTimersInstant)
{
    std::vector<std::pair<std::string, double>> ran;
    Queue::main()->after(1, [&] {
        ran.emplace_back("timer", Clock::monotonic());
        Queue::main()->async([&] {
            ran.emplace_back("queued", Clock::monotonic());
            Queue::main()->async([&] { ran.emplace_back("queued again", Clock::monotonic()); });
        });
    });
    Queue::main()->after(3, [&] { ran.emplace_back("later timer", Clock::monotonic()); });
    // Blocks queued from the timer at 1 must run before the clock goes on to 3. Left until the
    // advance was over, they would record 5.
    Clock::advance(5);
    std::vector<std::pair<std::string, double>> expected { { "timer", 1 }, { "queued", 1 }, { "queued again", 1 },
        { "later timer", 3 } };
    EXPECT_EQ(ran, expected);
}

TEST_F(VirtualClockTest, MainBlockThatKeepsQueueingItselfDoesNotHoldTheClock)
{
    int runs = 0;
    // Queues itself again while the time is below 2, so at instant 1 the main queue never empties.
    // The advance must stop waiting for that and move the clock, which is what ends the loop.
    std::function<void()> again = [&] {
        ++runs;
        if (Clock::monotonic() < 2)
            Queue::main()->async(again);
    };
    Queue::main()->after(1, again);
    Clock::advance(3);
    EXPECT_EQ(Clock::monotonic(), 3);
    EXPECT_GT(runs, 1);
    // Runs any copy still queued while the locals it refers to are alive.
    pf::testing::runMainUntilIdle();
}

// What a timer's block hands on, and what that work hands on in turn, across serial queues, a global queue and the
// main queue, all runs at the timer's instant: nothing is left for a helper to drain, and each step sees the time
// it was started at.
TEST_F(VirtualClockTest, AnInstantRunsToQuiescenceBeforeTheClockMovesOn)
{
    auto first = Queue::create("test.first");
    auto second = Queue::create("test.second");
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> ran;
    // Called from several queues, so the lock guards the vector and keeps the order of its entries
    // definite.
    auto note = [&](const char* what) {
        std::lock_guard lock(mutex);
        ran.emplace_back(what, Clock::monotonic());
    };
    first->after(1, [&] {
        note("timer");
        second->async([&] {
            note("second");
            pf::dispatch::Queue::global()->async([&] {
                note("global");
                Queue::main()->async([&] {
                    note("main");
                    // Queued at 1 for 1.5, which is still inside the running advance to 2, so it
                    // fires within that same call.
                    first->after(0.5, [&] { note("half a second on"); });
                });
            });
        });
    });
    second->after(3, [&] { note("later timer"); });
    Clock::advance(2);
    {
        std::lock_guard lock(mutex);
        std::vector<std::pair<std::string, double>> expected { { "timer", 1 }, { "second", 1 }, { "global", 1 },
            { "main", 1 }, { "half a second on", 1.5 } };
        EXPECT_EQ(ran, expected);
    }
    // The scope above has released the mutex by now. Holding it here would block note() on the
    // other queue. This step reaches 3 and adds the sixth entry.
    Clock::advance(1);
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran.size(), 6u);
}

// A worker parked in a semaphore wait is idle; once signalled it counts as running until it has finished.
TEST_F(VirtualClockTest, AWaiterSignalledAtAnInstantFinishesWithinIt)
{
    auto waiter = Queue::create("test.waiter");
    pf::dispatch::Semaphore semaphore(0);
    std::atomic<double> finishedAt { -1 };
    std::atomic<bool> hopped { false };
    waiter->async([&] {
        // The limit of 100 lies far past the signal at 2, so finishedAt keeps its -1 unless the
        // signal ended the wait.
        if (semaphore.wait(100)) {
            Queue::create("test.after-wait")->async([&] {
                // Sleeps in real time, so an advance that returned without waiting for this block
                // would find hopped still false.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                hopped = true;
            });
            finishedAt = Clock::monotonic();
        }
    });
    pf::testing::settleVirtualClock(); // the waiter is parked now
    Queue::global()->after(2, [&] { semaphore.signal(); });
    Clock::advance(2);
    EXPECT_EQ(finishedAt.load(), 2);
    EXPECT_TRUE(hopped.load()) << "the work the woken waiter handed on ran at the same instant";
}

// Work that waits on the outside world cannot end on the virtual clock: the clock reports it and moves on.
TEST_F(VirtualClockTest, WorkWaitingOnRealIOIsReportedNotWaitedFor)
{
    std::atomic<bool> release { false };
    std::atomic<bool> done { false };
    Queue::global()->async([&] {
        // Marks the block as waiting on something the virtual clock cannot bring about. release is
        // set only after advance() has returned, so a clock that waited for this block would hang.
        pf::dispatch::RealIOScope outside;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done = true;
    });
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    Clock::advance(1);
    auto took = std::chrono::steady_clock::now() - start;
    std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Clock::monotonic(), 1);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(reported.find("wait on real I/O"), std::string::npos) << reported;
    release = true;
    // The block refers to local variables, so the test must not return before it has finished.
    while (!done.load())
        std::this_thread::yield();
}

TEST(ClockModeTest, PendingWorkKeepsItsRemainingDelayAcrossModes)
{
    auto queue = Queue::create("after.rebase");
    std::atomic<bool> fired { false };
    // Queued in real time with 3600 seconds to go. After the switch, 3599 virtual seconds fall
    // just short and 2 more pass the mark; the spare second leaves room for the real time spent
    // between this call and the switch.
    queue->after(3600, [&] { fired = true; });
    Clock::setVirtual();
    Clock::advance(3599);
    queue->sync([] {});
    EXPECT_FALSE(fired);
    Clock::advance(2);
    queue->sync([] {});
    EXPECT_TRUE(fired);
    Clock::setReal();
}
