/*
 * Checks Group, Semaphore and Once, in real time and on the virtual clock. The virtual tests
 * require a timed wait to end at its virtual deadline, whether another thread advances the clock
 * or the main thread's own wait moves it. Copies of a Semaphore or Group share one state, so a
 * block can hold a copy and still wake a waiter on the original.
 */
#include "VirtualClockFixture.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Once.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using pf::Clock;
using pf::dispatch::Group;
using pf::dispatch::Queue;
using pf::dispatch::Semaphore;

namespace {
// Limit in seconds for real-time waits that should succeed. A passing test does not use it up; it
// turns a hang into a failure.
constexpr double patience = 10;
}

TEST(GroupTest, WaitAndNotifyFollowTheLastLeave)
{
    Group group;
    std::atomic<int> done { 0 };
    auto queue = Queue::create("group.work", Queue::Kind::Concurrent);
    for (int i = 0; i < 20; ++i)
        group.async(queue, [&] { ++done; });
    // Keeps the group from emptying however fast the twenty blocks finish, so notify() is
    // registered while something is still outstanding.
    group.enter();

    std::atomic<int> seenByNotify { -1 };
    Semaphore notified;
    group.notify(Queue::global(), [&] {
        seenByNotify = done.load();
        notified.signal();
    });
    Queue::global()->async([&] {
        // Added before leave(), so whoever is released by the last leave must see 20 + 100 = 120.
        // A release that came too early would show less.
        done.fetch_add(100);
        group.leave();
    });
    ASSERT_TRUE(group.wait(patience));
    EXPECT_EQ(done, 120);
    // The notify block runs on another queue and may still be pending when the group's wait
    // returns, so its result is read only after this signal.
    ASSERT_TRUE(notified.wait(patience));
    EXPECT_EQ(seenByNotify, 120);

    // An empty group notifies at once, and waits return at once.
    Semaphore immediate;
    group.notify(Queue::global(), [&] { immediate.signal(); });
    EXPECT_TRUE(immediate.wait(patience));
    EXPECT_TRUE(group.wait(0));
    // The count is back at zero, so a leave without a matching enter throws.
    EXPECT_THROW(group.leave(), std::logic_error);
}

TEST(SemaphoreTest, CountsSignalsAndTimesOutInRealTime)
{
    Semaphore semaphore(2);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.signal()); // nobody waits
    // The signal that found nobody waiting was kept, and it satisfies this wait.
    EXPECT_TRUE(semaphore.wait(0));

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(0.05));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    std::thread signaller([copy = semaphore]() mutable { copy.signal(); });
    EXPECT_TRUE(semaphore.wait(patience));
    signaller.join();
}

TEST_F(VirtualClockTest, TimedWaitEndsOnlyWhenTheClockPassesItsDeadline)
{
    Semaphore semaphore;
    std::atomic<int> result { -1 };
    std::thread waiter([&] { result = semaphore.wait(2) ? 1 : 0; });
    // The wait has to be in place before the clock moves. Begun after the advance, its deadline
    // would be 3.5 and not 2.
    awaitPendingDeadline();
    Clock::advance(1.5);
    semaphore.signal(); // before the deadline: the wait succeeds
    waiter.join();
    EXPECT_EQ(result, 1);

    Group group;
    group.enter();
    std::thread groupWaiter([&] { result = group.wait(2) ? 1 : 0; });
    // The clock stands at 1.5, so this deadline is 3.5 and the advance by 2 meets it exactly. A
    // wait begun later would end at 5.5, which the clock does not reach, and the join would hang.
    awaitPendingDeadline();
    Clock::advance(2);
    groupWaiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Clock::monotonic(), 3.5);
    group.leave();
}

TEST_F(VirtualClockTest, MainThreadWaitWithNothingToEndItMovesTheClock)
{
    // A five-second wait on the main thread costs five virtual seconds, not five real ones.
    auto start = std::chrono::steady_clock::now();
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.wait(5));
    EXPECT_EQ(Clock::monotonic(), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    // Work due before the deadline still gets its turn, at its own time.
    double signalledAt = -1;
    // Queued at 5 for 7. The wait could last until 10, but the signal ends it and the clock must
    // stay at 7.
    Queue::global()->after(2, [&, copy = semaphore]() mutable {
        signalledAt = Clock::monotonic();
        copy.signal();
    });
    EXPECT_TRUE(semaphore.wait(5));
    EXPECT_EQ(signalledAt, 7);
    EXPECT_EQ(Clock::monotonic(), 7);

    // So does work already running.
    Group group;
    group.async(Queue::global(), [] { std::this_thread::yield(); });
    // The block needs no virtual time, so the group empties without the clock moving on to this
    // wait's deadline at 8.
    EXPECT_TRUE(group.wait(1));
    EXPECT_EQ(Clock::monotonic(), 7);
}

TEST(OnceTest, RunsExactlyOnceUnderRace)
{
    pf::dispatch::Once once;
    std::atomic<int> runs { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { once.call([&] { ++runs; }); });
    for (auto& thread : threads)
        thread.join();
    // A call made after the race is over must be skipped as well.
    once.call([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST_F(VirtualClockTest, BlockWaitingOnTheClockDoesNotStallAnAdvance)
{
    // The block fires at 1 and waits until 3: one advance covers both, without waiting on the block in real time.
    auto start = std::chrono::steady_clock::now();
    Semaphore never;
    Group group;
    std::atomic<int> result { -1 };
    std::atomic<double> endedAt { -1 };
    group.enter();
    Queue::global()->after(1, [&, never, group]() mutable {
        result = never.wait(2) ? 1 : 0;
        endedAt = Clock::monotonic();
        group.leave();
    });
    Clock::advance(3);
    // leave() comes after both assignments, so once this wait succeeds result and endedAt are
    // final.
    EXPECT_TRUE(group.wait(0.5));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(endedAt, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}
