/*
 * Tests queues through what blocks can observe: order and overlap, the current queue and its
 * label, values stored per key, suspension, and the draining of the main queue. Background work is
 * followed up with a sync, a semaphore or a pump of the main thread before its results are read. A
 * queue created with a target runs its blocks within that target, so the current-queue checks, key
 * lookups and deadlock detection have to take the target into account.
 */
#include "platform/dispatch/Queue.h"

#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/Testing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using pf::dispatch::Queue;
using pf::dispatch::Semaphore;

namespace {
constexpr double patience = 10; // real seconds; only a broken queue gets near it
}

TEST(QueueTest, SerialQueueRunsBlocksOneAtATimeInOrder)
{
    auto queue = Queue::create("serial.order");
    std::vector<int> order;
    std::atomic<int> running { 0 };
    std::atomic<int> overlap { 0 };
    for (int i = 0; i < 500; ++i) {
        queue->async([&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // block is inside at this moment.
            if (running.fetch_add(1) != 0)
                ++overlap;
            // The vector has no lock; it relies on the serial queue running one block at a time.
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    // Works as a barrier: on a serial queue this empty block runs after the 500 queued before it,
    // and sync returns only when it is done.
    queue->sync([] {});
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(order[i], i);
    EXPECT_EQ(overlap, 0);
}

TEST(QueueTest, ConcurrentQueueRunsBlocksSideBySide)
{
    // Each block waits for the other to start: only a queue that runs them at the same time lets both succeed.
    auto queue = Queue::create("concurrent", Queue::Kind::Concurrent);
    Semaphore firstStarted, secondStarted, done;
    std::atomic<int> met { 0 };
    queue->async([&] {
        firstStarted.signal();
        if (secondStarted.wait(patience))
            ++met;
        done.signal();
    });
    queue->async([&] {
        secondStarted.signal();
        if (firstStarted.wait(patience))
            ++met;
        done.signal();
    });
    // One wait for each block. Both must have signalled before met is read, and before the
    // semaphores they capture by reference go out of scope.
    ASSERT_TRUE(done.wait(patience));
    ASSERT_TRUE(done.wait(patience));
    EXPECT_EQ(met, 2);
}

TEST(QueueTest, SyncRunsOnTheQueueAndRethrows)
{
    auto queue = Queue::create("sync.basic");
    std::string label;
    queue->sync([&] { label = Queue::currentLabel(); });
    EXPECT_EQ(label, "sync.basic");
    // An exception thrown inside the block comes out of sync() in the calling thread.
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("inside"); }), std::runtime_error);
    // The queue still works after a block threw.
    int value = 0;
    queue->sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

TEST(QueueTest, SyncThatWouldDeadlockIsAnError)
{
    auto first = Queue::create("deadlock.first");
    auto second = Queue::create("deadlock.second");
    auto targeted = Queue::create("deadlock.targeted", Queue::Kind::Serial, first);

    // Onto the main queue from the main thread.
    EXPECT_THROW(Queue::main()->sync([] {}), std::logic_error);

    struct Case {
        const char* name;
        std::function<void()> body;
    };
    std::vector<Case> cases {
        { "onto itself", [&] { first->sync([] {}); } },
        { "onto a queue targeting the running one", [&] { targeted->sync([] {}); } },
        { "back through a sync chain", [&] { second->sync([&] { first->sync([] {}); }); } },
    };
    for (auto& testCase : cases) {
        bool threw = false;
        // Each body runs inside a block on first, which stays occupied until the body returns. In
        // the last case first waits for second, whose block syncs back onto first, a circle that
        // could never resolve. The exception thrown there passes through second's sync and is
        // caught here, still inside the outer block, so the outer sync returns normally.
        first->sync([&] {
            try {
                testCase.body();
            } catch (const std::logic_error&) {
                threw = true;
            }
        });
        EXPECT_TRUE(threw) << testCase.name;
    }

    // A concurrent queue does not hold its callers: syncing onto it from one of its blocks is fine.
    auto concurrent = Queue::create("deadlock.concurrent", Queue::Kind::Concurrent);
    bool ran = false;
    concurrent->sync([&] { concurrent->sync([&] { ran = true; }); });
    EXPECT_TRUE(ran);
}

TEST(QueueTest, CurrentQueueAndSpecificsFollowTargets)
{
    // Only the addresses act as keys, so two separate objects are needed although their values are
    // equal.
    static const char key = 0;
    static const char otherKey = 0;
    auto outer = Queue::create("specific.outer");
    auto inner = Queue::create("specific.inner", Queue::Kind::Serial, outer);
    int outerValue = 1;
    int innerOther = 2;
    outer->setSpecific(&key, &outerValue);
    inner->setSpecific(&otherKey, &innerOther);

    void* seenKey = nullptr;
    void* seenOther = nullptr;
    std::string label;
    bool outerCurrent = false;
    inner->sync([&] {
        label = Queue::currentLabel();
        outerCurrent = outer->isCurrent();
        // The inner queue has no value for this key, so the lookup goes on to its target and finds
        // the one set on outer.
        seenKey = Queue::getSpecific(&key);
        seenOther = Queue::getSpecific(&otherKey);
    });
    EXPECT_EQ(label, "specific.inner");
    EXPECT_TRUE(outerCurrent);
    EXPECT_EQ(seenKey, &outerValue);
    EXPECT_EQ(seenOther, &innerOther);
    EXPECT_EQ(inner->specific(&key), nullptr); // the per-queue read does not look through targets
    // The sync has returned, so the test thread is no longer running on the inner queue.
    EXPECT_FALSE(inner->isCurrent());

    // Starts out non-null so that a null afterwards proves the lookup ran and found nothing.
    // Lookups go from a queue to its target, never from the target back to queues that use it.
    void* onOuter = &outerValue;
    outer->sync([&] { onOuter = Queue::getSpecific(&otherKey); });
    EXPECT_EQ(onOuter, nullptr);

    std::thread([&] { EXPECT_EQ(Queue::current(), nullptr); }).join();
    // A plain thread has no current queue, but the main thread reports the main queue even outside
    // any block.
    EXPECT_EQ(Queue::current(), Queue::main());
}

TEST(QueueTest, SpecificDestructorRunsOnReplaceAndWithTheQueue)
{
    static const char key = 0;
    std::vector<int*> destroyed;
    // The destructor is a plain function pointer, which cannot capture, so it reaches the test's
    // vector through this static.
    static std::vector<int*>* sink;
    sink = &destroyed;
    auto destructor = +[](void* value) { sink->push_back(static_cast<int*>(value)); };
    int first = 1, second = 2;
    {
        auto queue = Queue::create("specific.destructor");
        queue->setSpecific(&key, &first, destructor);
        queue->setSpecific(&key, &second, destructor);
        // Replacing the value destroys the old one at once. The second is destroyed only when the
        // queue goes away at the end of this scope.
        ASSERT_EQ(destroyed, std::vector<int*> { &first });
    }
    EXPECT_EQ(destroyed, (std::vector<int*> { &first, &second }));
}

TEST(QueueTest, SuspendHoldsBlocksBackUntilResume)
{
    for (auto kind : { Queue::Kind::Serial, Queue::Kind::Concurrent }) {
        auto queue = Queue::create("suspend", kind);
        std::atomic<int> ran { 0 };
        queue->suspend();
        queue->async([&] { ++ran; });
        queue->async([&] { ++ran; });
        // Work that is not held back finishes while the queue stays suspended.
        auto other = Queue::create("suspend.other");
        other->sync([] {});
        EXPECT_EQ(ran, 0);
        queue->resume();
        Semaphore done;
        queue->async([&] { done.signal(); });
        ASSERT_TRUE(done.wait(patience));
        if (kind == Queue::Kind::Concurrent)
            queue->sync([] {}); // a concurrent queue may finish its blocks in any order
        EXPECT_EQ(ran, 2);
        // Resumes must match suspends. The single suspend has already been undone, so one more
        // resume throws.
        EXPECT_THROW(queue->resume(), std::logic_error);
    }
}

TEST(QueueTest, MainQueueRunsOnlyWhenDrainedOnTheMainThread)
{
    std::vector<int> order;
    Queue::main()->async([&] { order.push_back(1); });
    // Background work that posts to the main queue counts as work in progress.
    Queue::global()->async([&] { Queue::main()->async([&] { order.push_back(2); }); });
    // Nothing can have been added yet, because only this thread runs main queue blocks and it has
    // not drained them.
    EXPECT_TRUE(order.empty());

    bool onMain = false;
    std::string label;
    Queue::main()->async([&] {
        onMain = Queue::isMainThread();
        label = Queue::currentLabel();
    });
    // Has to wait for the global block too; returning as soon as the main queue looked empty could
    // miss the 2 that it posts.
    pf::testing::runMainUntilIdle();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(label, Queue::main()->label());

    // A background thread can wait for the main thread.
    std::atomic<bool> synced { false };
    Queue::global(pf::dispatch::Priority::Low)->async([&] { Queue::main()->sync([&] { synced = true; }); });
    // The background thread is blocked in sync until this thread drains the main queue, so the
    // test pumps the queue while it waits.
    EXPECT_TRUE(pf::testing::runMainUntil([&] { return synced.load(); }, patience));
}
