/*
 * Tests the test helpers and the main run loop: pumping the main queue while virtual time moves,
 * resetting shared instances, and running main blocks until told to stop. Real time is measured
 * only to show that virtual waits do not sleep.
 */
#include "VirtualClockFixture.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"

#include <chrono>
#include <string>
#include <vector>

using pf::Clock;
using pf::dispatch::Queue;

TEST_F(VirtualClockTest, RunMainUntilMovesVirtualTimeToWhatIsDue)
{
    auto start = std::chrono::steady_clock::now();
    bool ready = false;
    Queue::main()->after(30, [&] { ready = true; });
    EXPECT_TRUE(pf::testing::runMainUntil([&] { return ready; }, 60));
    EXPECT_EQ(Clock::monotonic(), 30);

    // The condition never holds, so the full timeout passes in virtual time: 30 + 5 = 35.
    EXPECT_FALSE(pf::testing::runMainUntil([] { return false; }, 5));
    EXPECT_EQ(Clock::monotonic(), 35);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(TestingTest, SharedInstanceResetsRunLatestFirstAndReplaceByName)
{
    std::vector<std::string> calls;
    pf::testing::registerSharedInstanceReset("test.first", [&] { calls.push_back("first"); });
    pf::testing::registerSharedInstanceReset("test.second", [&] { calls.push_back("second"); });
    pf::testing::registerSharedInstanceReset("test.first", [&] { calls.push_back("first again"); });
    pf::testing::resetSharedInstances();
    // A repeated name replaces the block but keeps its first place. The order stays first, second,
    // and running it backwards gives second, then the new block of first.
    EXPECT_EQ(calls, (std::vector<std::string> { "second", "first again" }));
    // Leave nothing that points at this test's locals.
    pf::testing::registerSharedInstanceReset("test.first", nullptr);
    pf::testing::registerSharedInstanceReset("test.second", nullptr);
}

TEST(RunLoopTest, RunsMainBlocksUntilStopped)
{
    std::vector<int> order;
    Queue::main()->async([&] { order.push_back(1); });
    Queue::global()->async([&] {
        // The sync returns only after 2 is recorded, so 3 cannot be posted too early and the order
        // is fixed.
        Queue::main()->sync([&] { order.push_back(2); });
        Queue::main()->async([&] {
            order.push_back(3);
            pf::dispatch::RunLoop::stopMain();
        });
    });
    pf::dispatch::RunLoop::runMain();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(pf::dispatch::RunLoop::isRunning());
}
