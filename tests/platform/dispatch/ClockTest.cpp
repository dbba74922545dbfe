#include "VirtualClockFixture.h"
#include "platform/dispatch/Queue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using pf::Clock;
using pf::dispatch::Queue;

TEST(ClockTest, RealClocksFollowTheSystem)
{
    ASSERT_FALSE(Clock::isVirtual());
    double system = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(Clock::now(), system - 978307200.0, 1.0);
    double first = Clock::monotonic();
    double second = Clock::monotonic();
    EXPECT_LE(first, second);
    EXPECT_NEAR(Clock::media(), Clock::monotonic(), 0.5);
}

TEST_F(VirtualClockTest, VirtualTimeMovesOnlyOnAdvance)
{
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
    Clock::advance(std::nan(""));
    EXPECT_EQ(Clock::monotonic(), 2.5);
}

TEST_F(VirtualClockTest, AfterFiresOnAdvanceInTimeOrderAtItsOwnTime)
{
    auto queue = Queue::create("after.order");
    std::vector<std::pair<int, double>> fired; // touched only by the serial queue, read after advance settles
    for (int delay : { 3, 1, 2 })
        queue->after(delay, [&fired, delay] { fired.emplace_back(delay, Clock::monotonic()); });

    Clock::advance(0.5);
    queue->sync([&] { EXPECT_TRUE(fired.empty()); });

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
    Clock::advance(5);
    std::vector<std::pair<std::string, double>> expected { { "timer", 1 }, { "queued", 1 }, { "queued again", 1 },
        { "later timer", 3 } };
    EXPECT_EQ(ran, expected);
}

TEST_F(VirtualClockTest, MainBlockThatKeepsQueueingItselfDoesNotHoldTheClock)
{
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        if (Clock::monotonic() < 2)
            Queue::main()->async(again);
    };
    Queue::main()->after(1, again);
    Clock::advance(3);
    EXPECT_EQ(Clock::monotonic(), 3);
    EXPECT_GT(runs, 1);
    pf::testing::runMainUntilIdle();
}

TEST(ClockModeTest, PendingWorkKeepsItsRemainingDelayAcrossModes)
{
    auto queue = Queue::create("after.rebase");
    std::atomic<bool> fired { false };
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
