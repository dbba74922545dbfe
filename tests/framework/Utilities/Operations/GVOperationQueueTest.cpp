/*
 * Checks a queue that accepts operations with a delay and counts them from the time they are
 * added, not from when they become due. The tests wait for the count to show an addition before
 * they move the virtual clock, so that the operation is known to the queue by then.
 */
#include "framework/Utilities/GVOperationQueue.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using pf::dispatch::BlockOperation;

namespace {
constexpr double patience = 10;

// The delayed addition reaches the set asynchronously: wait until the count shows it.
void awaitCount(const GVOperationQueue& queue, uint64_t count)
{
    // The loop is bounded, so an addition that never shows up fails the caller's expectation
    // instead of hanging the test.
    for (int i = 0; i < 100000 && queue.operationCount() != count; ++i)
        std::this_thread::yield();
}
}

class GVOperationQueueTest : public ::testing::Test {
protected:
    void SetUp() override { pf::Clock::setVirtual(); }
    void TearDown() override { pf::Clock::setReal(); }
};

TEST_F(GVOperationQueueTest, DelayedOperationJoinsAtItsDueTime)
{
    auto queue = GVOperationQueue::create();
    std::atomic<bool> ran { false };
    auto operation = BlockOperation::create([&] { ran = true; });
    queue->addOperation(operation, 5);
    awaitCount(*queue, 1);
    EXPECT_EQ(queue->operationCount(), 1u);
    EXPECT_EQ(queue->operations().size(), 1u);
    // At 4 of 5 s the operation is counted but has not run; the next second makes it due.
    pf::Clock::advance(4);
    EXPECT_FALSE(ran);
    pf::Clock::advance(1);
    ASSERT_TRUE(operation->waitUntilFinished(patience));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    EXPECT_EQ(queue->operationCount(), 0u);
}

// Cancelling the operation itself does not take it off the queue's waiting set, even past its due
// time; only cancelling through the queue empties that set.
TEST_F(GVOperationQueueTest, CancelledWhileWaitingNeverRunsButStaysCountedUntilCancelAll)
{
    auto queue = GVOperationQueue::create();
    std::atomic<bool> ran { false };
    auto operation = BlockOperation::create([&] { ran = true; });
    queue->addOperation(operation, 2);
    awaitCount(*queue, 1);
    operation->cancel();
    pf::Clock::advance(3);
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue->operationCount(), 1u);
    queue->cancelAllOperations();
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(GVOperationQueueTest, DisposalCancelsWaitingOperations)
{
    // Held outside the scope, so its state can still be read after the queue is gone.
    auto operation = BlockOperation::create([] {});
    {
        auto queue = GVOperationQueue::create();
        queue->addOperation(operation, 1);
        awaitCount(*queue, 1);
    }
    EXPECT_TRUE(operation->isCancelled());
    pf::Clock::advance(2);
    EXPECT_FALSE(operation->isFinished());
}
