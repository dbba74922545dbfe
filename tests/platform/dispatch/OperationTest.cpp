/*
 * Exercises operations and their queues: order by dependency and priority, the concurrency limit,
 * cancellation, observers, refused misuse and work that ends asynchronously. The tests build
 * operations around a small log, counters or flags, hand them to a queue, wait for it to empty and
 * then read the results. Where the state before the run matters, the queue is suspended first, so
 * that nothing starts while the test is still setting up. Waits for completion are bounded by a
 * shared timeout, so a hang shows up as a failure.
 */
#include "platform/dispatch/Operation.h"

#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/Testing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using pf::dispatch::BlockOperation;
using pf::dispatch::Operation;
using pf::dispatch::OperationQueue;
using pf::dispatch::Queue;
using pf::dispatch::Semaphore;

namespace {

constexpr double patience = 10; // real seconds; only a broken queue gets near it

// Records the order in which operations ran, from any thread.
class RunLog {
public:
    // The returned block keeps a pointer to this log and its own copy of the name, so the log must
    // outlive the operations built from it. The lock is taken when the block runs, not when it is
    // made.
    std::function<void()> entry(std::string name)
    {
        return [this, name] {
            std::lock_guard lock(m_mutex);
            m_names.push_back(name);
        };
    }
    std::vector<std::string> names()
    {
        // The copy is made under the lock, so callers can compare it without holding the mutex.
        std::lock_guard lock(m_mutex);
        return m_names;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
};

} // namespace

TEST(OperationTest, DependenciesRunFirstEvenOnAWideQueue)
{
    auto queue = OperationQueue::create("deps");
    RunLog log;
    auto first = BlockOperation::create(log.entry("first"));
    auto second = BlockOperation::create(log.entry("second"));
    auto third = BlockOperation::create(log.entry("third"));
    third->addDependency(second);
    second->addDependency(first);
    EXPECT_FALSE(third->isReady());
    // The operations go in as third, second, first, the reverse of the dependency chain, so
    // running them in addition order would give the wrong log.
    queue->addOperations({ third, second, first }, false);
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    EXPECT_EQ(log.names(), (std::vector<std::string> { "first", "second", "third" }));
    EXPECT_TRUE(third->isFinished());
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationTest, DependencyOnAnotherQueueWakesTheDependent)
{
    auto a = OperationQueue::create("a");
    auto b = OperationQueue::create("b");
    Semaphore release;
    RunLog log;
    auto blocker = BlockOperation::create([&] {
        // Keeps the operation unfinished until the test signals, which gives the test a stretch of
        // time in which the dependent must not run.
        release.wait(patience);
        log.entry("blocker")();
    });
    auto dependent = BlockOperation::create(log.entry("dependent"));
    dependent->addDependency(blocker);
    // The dependent is queued before its dependency is in any queue. Queue b has to hold it back
    // and pick it up once the operation on a finishes.
    b->addOperation(dependent);
    a->addOperation(blocker);
    // This wait is meant to time out: the blocker still sits on the semaphore, so the dependent
    // cannot have run.
    EXPECT_FALSE(dependent->waitUntilFinished(0.05));
    release.signal();
    ASSERT_TRUE(dependent->waitUntilFinished(patience));
    EXPECT_EQ(log.names(), (std::vector<std::string> { "blocker", "dependent" }));
}

TEST(OperationTest, CancelledBeforeStartFinishesWithoutRunning)
{
    auto queue = OperationQueue::create("cancel");
    // Suspension keeps both operations pending, so the cancellation below is certain to come
    // before either could start.
    queue->setSuspended(true);
    std::atomic<bool> ran { false };
    auto operation = BlockOperation::create([&] { ran = true; });
    auto blocked = BlockOperation::create([&] { ran = true; });
    blocked->addDependency(BlockOperation::create([] {})); // never run: only cancelling makes it ready
    queue->addOperations({ operation, blocked }, false);
    EXPECT_EQ(queue->operationCount(), 2u);
    queue->cancelAllOperations();
    EXPECT_TRUE(blocked->isReady());
    queue->setSuspended(false);
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    // Neither block ran, yet both operations had to finish for the wait above to end. Cancelling
    // skips the work, not the finishing.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(operation->isFinished());
}

TEST(OperationTest, ConcurrencyLimitIsHonoured)
{
    auto queue = OperationQueue::create("limit");
    queue->setMaxConcurrentOperationCount(2);
    std::atomic<int> running { 0 };
    std::atomic<int> peak { 0 };
    for (int i = 0; i < 40; ++i) {
        queue->addOperation([&] {
            int now = ++running;
            int seen = peak.load();
            // Raises peak to now unless a higher value is already stored. A failed exchange
            // reloads seen with the current peak, so with peak 1 and now 2 the loop either stores
            // 2 or, if another block got there first, sees 2 and stops.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
            // Stretches each block so that overlapping runs have a chance to show in the peak.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --running;
        });
    }
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    EXPECT_LE(peak.load(), 2);
    // Only 1 is demanded from below, because the scheduler does not promise that two blocks really
    // overlap.
    EXPECT_GE(peak.load(), 1);
}

TEST(OperationTest, SerialQueueRunsHigherPriorityFirstThenInAdditionOrder)
{
    auto queue = OperationQueue::create("priority");
    // With one slot the run order equals the order in which the queue picks. Suspending lets all
    // four operations be present before the first pick; otherwise "low" could start while it is
    // alone.
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    RunLog log;
    struct Case {
        const char* name;
        Operation::QueuePriority priority;
    };
    for (auto [name, priority] : { Case { "low", Operation::QueuePriority::Low },
             Case { "normal1", Operation::QueuePriority::Normal }, Case { "high", Operation::QueuePriority::VeryHigh },
             Case { "normal2", Operation::QueuePriority::Normal } }) {
        auto operation = BlockOperation::create(log.entry(name));
        operation->setQueuePriority(priority);
        queue->addOperation(operation);
    }
    queue->setSuspended(false);
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    // Added as low, normal1, high, normal2. Priority decides first, and the two normal ones keep
    // the order in which they were added.
    EXPECT_EQ(log.names(), (std::vector<std::string> { "high", "normal1", "normal2", "low" }));
}

TEST(OperationTest, ObserversSeeExecutingAndFinishedAndCountReachesZero)
{
    auto queue = OperationQueue::create("observe");
    queue->setSuspended(true);
    std::mutex mutex;
    std::vector<std::string> changes;
    std::vector<uint64_t> counts;
    auto operation = BlockOperation::create([] {});
    // Observers may be called on a queue thread, so both recording vectors are guarded by the same
    // mutex, also when the test reads them.
    operation->addObserver([&](Operation& op, Operation::StateKey key) {
        std::lock_guard lock(mutex);
        switch (key) {
        case Operation::StateKey::Executing:
            // The Executing key is reported when the flag turns on and again when it turns off, so
            // the operation itself is asked which of the two it is.
            changes.push_back(op.isExecuting() ? "executing" : "stopped");
            break;
        case Operation::StateKey::Finished:
            changes.push_back("finished");
            break;
        default:
            changes.push_back("other");
        }
    });
    // Registered before the operation is added, so the first count seen is 1 for the addition and
    // the second is 0 for the finish.
    queue->addOperationCountObserver([&](uint64_t count) {
        std::lock_guard lock(mutex);
        counts.push_back(count);
    });
    queue->addOperation(operation);
    queue->setSuspended(false);
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    std::lock_guard lock(mutex);
    EXPECT_EQ(changes, (std::vector<std::string> { "executing", "stopped", "finished" }));
    EXPECT_EQ(counts, (std::vector<uint64_t> { 1, 0 }));
}

TEST(OperationTest, CurrentQueueAndUnderlyingQueue)
{
    auto underlying = Queue::create("underlying");
    auto queue = OperationQueue::create("current");
    queue->setUnderlyingQueue(underlying);
    std::atomic<bool> matched { false };
    std::atomic<bool> onUnderlying { false };
    queue->addOperation([&] {
        matched = OperationQueue::current() == queue;
        onUnderlying = underlying->isCurrent();
    });
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    EXPECT_TRUE(matched);
    EXPECT_TRUE(onUnderlying);
    // The test thread is not running an operation, so it has no current operation queue.
    EXPECT_EQ(OperationQueue::current(), nullptr);
}

TEST(OperationTest, MainOperationQueueRunsWhenTheMainQueueDrains)
{
    std::atomic<bool> onMain { false };
    auto operation = BlockOperation::create([&] { onMain = Queue::isMainThread(); });
    OperationQueue::main()->addOperation(operation);
    // The main queue needs this very thread to drain it. Waiting on the operation instead would
    // block the thread that has to run it.
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return operation->isFinished(); }, patience));
    EXPECT_TRUE(onMain);
}

TEST(OperationTest, MisuseIsRefused)
{
    auto queue = OperationQueue::create("misuse");
    // Keeps the operation queued but not started while the refused calls are tried on it.
    queue->setSuspended(true);
    auto operation = BlockOperation::create([] {});
    queue->addOperation(operation);
    EXPECT_THROW(queue->addOperation(operation), std::logic_error);
    // An operation that a queue already holds cannot also be started by hand.
    EXPECT_THROW(operation->start(), std::logic_error);
    auto waiting = BlockOperation::create([] {});
    waiting->addDependency(BlockOperation::create([] {}));
    // This operation is in no queue, so the unfinished dependency alone is what makes start()
    // throw.
    EXPECT_THROW(waiting->start(), std::logic_error);
    queue->setSuspended(false);
    // The refused calls must not have damaged the operation: it still finishes and the queue
    // empties.
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
}

TEST(OperationTest, StartByHandRunsOnTheCallingThreadWithCompletion)
{
    // Plain bools are enough here, because both blocks have run by the time start() returns.
    bool ran = false;
    bool completed = false;
    auto operation = BlockOperation::create([&] { ran = true; });
    operation->setCompletionBlock([&] { completed = true; });
    operation->start();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(operation->isFinished());
    // An operation runs once; starting a finished one throws.
    EXPECT_THROW(operation->start(), std::logic_error);
}

TEST(OperationTest, ManyOperationsWithChainsUnderContention)
{
    // A stress case for the thread sanitizer: chains across two queues, cancellations racing the runs.
    auto a = OperationQueue::create("stress.a");
    auto b = OperationQueue::create("stress.b");
    a->setMaxConcurrentOperationCount(3);
    std::atomic<int> ran { 0 };
    std::vector<std::shared_ptr<Operation>> all;
    std::shared_ptr<Operation> previous;
    for (int i = 0; i < 200; ++i) {
        auto operation = BlockOperation::create([&] { ++ran; });
        // Links operations in chains of three: 0-1-2, 3-4-5 and so on. Neighbours go to different
        // queues, odd numbers to a and even ones to b, so every link crosses from one queue to the
        // other.
        if (previous && i % 3 != 0)
            operation->addDependency(previous);
        (i % 2 ? a : b)->addOperation(operation);
        // Comes after the addition on purpose, so the cancellation races with a queue that may
        // already be running the operation.
        if (i % 7 == 0)
            operation->cancel();
        all.push_back(operation);
        previous = operation;
    }
    ASSERT_TRUE(a->waitUntilAllOperationsAreFinished(patience));
    ASSERT_TRUE(b->waitUntilAllOperationsAreFinished(patience));
    for (auto& operation : all)
        EXPECT_TRUE(operation->isFinished());
    EXPECT_LE(ran.load(), 200);
    // Multiples of 7 from 0 to 196 are cancelled, which is 29 operations, so at least 171 must
    // run. A cancelled one may have run before the cancellation reached it, hence the upper bound
    // of 200.
    EXPECT_GE(ran.load(), 200 - 29);
}

namespace {

// Starts its work on another queue and finishes from there.
class DeferredOperation : public Operation {
public:
    // Tells the queue that the return of main() does not end the operation; finishAsynchronously()
    // does.
    bool isAsynchronous() const override { return true; }
    void main() override
    {
        // The block holds a bare this, so someone must keep the operation alive until it has
        // finished. The test does so through its own shared pointer.
        Queue::global()->async([this] {
            // The result is ignored, so the operation also finishes if the signal never comes
            // within the timeout.
            release.wait(patience);
            finishAsynchronously();
        });
    }
    Semaphore release { 0 };
};

} // namespace

TEST(OperationTest, AsynchronousOperationFinishesWhenItSaysSo)
{
    auto queue = OperationQueue::create("asynchronous");
    // A single slot makes it visible whether the deferred operation still occupies the queue: the
    // one behind it cannot start until it finishes.
    queue->setMaxConcurrentOperationCount(1);
    auto deferred = std::make_shared<DeferredOperation>();
    std::atomic<int> completions { 0 };
    deferred->setCompletionBlock([&] { ++completions; });
    auto after = BlockOperation::create([] {});
    queue->addOperation(deferred);
    queue->addOperation(after);
    // main() has returned long before this, yet the operation still holds the queue's only slot.
    EXPECT_FALSE(deferred->waitUntilFinished(0.2));
    EXPECT_TRUE(deferred->isExecuting());
    EXPECT_FALSE(after->isFinished());
    deferred->release.signal();
    EXPECT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    EXPECT_EQ(1, completions.load());
    EXPECT_TRUE(after->isFinished());
}
