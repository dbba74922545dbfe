#pragma once

#include "platform/dispatch/Queue.h"

#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace pf::dispatch {

class OperationQueue;

// One unit of work for an OperationQueue, or to be started by hand. An operation is ready once every dependency has
// finished (or it is cancelled), runs main() once, and is finished when main() returns. Cancelling only sets a flag:
// main() should look at isCancelled(); an operation cancelled before it starts finishes without running main().
// State may be read from any thread. Observers are called on the thread that changed the state, after the change and
// outside every lock, so they may call back into the operation or its queue.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum class QueuePriority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };
    enum class StateKey { Ready, Executing, Finished, Cancelled };
    using Observer = std::function<void(Operation&, StateKey)>;
    using ObserverToken = std::shared_ptr<Observer>;
    static constexpr double forever = std::numeric_limits<double>::infinity();

    Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation();

    // Runs the operation on the calling thread. Throws std::logic_error when it is not ready, already running or
    // finished, or owned by a queue (a queue starts its own operations).
    virtual void start();
    // The work; empty here.
    virtual void main() { }
    // An asynchronous operation keeps executing after main() returns, until it calls finishAsynchronously() from
    // any thread (exactly once); main() starts the work elsewhere and returns.
    virtual bool isAsynchronous() const { return false; }
    virtual void cancel();

    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;
    bool isReady() const;

    // A dependency must finish before this operation becomes ready. Adding one while executing has no effect on
    // the run already started. Cycles are the caller's error (neither operation would ever become ready).
    void addDependency(const std::shared_ptr<Operation>&);
    void removeDependency(const std::shared_ptr<Operation>&);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    QueuePriority queuePriority() const;
    void setQueuePriority(QueuePriority);
    // 0 to 1; kept for the caller, not applied to threads.
    double threadPriority() const;
    void setThreadPriority(double);

    // Runs once, on the thread that finished the operation, after the finished observers.
    void setCompletionBlock(std::function<void()>);

    // Blocks until the operation has finished or timeout real seconds pass; answers whether it finished. Never call
    // it from the operation itself.
    bool waitUntilFinished(double timeout = forever) const;

    ObserverToken addObserver(Observer);
    void removeObserver(const ObserverToken&);

protected:
    void finishAsynchronously() { finish(); }

private:
    friend class OperationQueue;

    void notify(StateKey);
    void dependencyFinished();
    // Called by the owning queue from one of its worker blocks.
    void runFromQueue();
    void finish();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finishedCondition;
    bool m_cancelled { false };
    bool m_executing { false };
    bool m_finished { false };
    QueuePriority m_priority { QueuePriority::Normal };
    double m_threadPriority { 0.5 };
    std::vector<std::shared_ptr<Operation>> m_dependencies;
    std::vector<std::weak_ptr<Operation>> m_dependents;
    std::weak_ptr<OperationQueue> m_queue;
    bool m_enqueued { false };
    std::function<void()> m_completionBlock;
    std::vector<ObserverToken> m_observers;
};

using OperationRef = std::shared_ptr<Operation>;

// An operation that runs closures, side by side when it holds several.
class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> create(std::function<void()> block);
    void addExecutionBlock(std::function<void()> block);
    void main() override;

private:
    std::mutex m_blocksMutex;
    std::vector<std::function<void()>> m_blocks;
};

// Runs operations on an underlying dispatch queue (a global queue by default), at most maxConcurrentOperationCount
// at a time, the ready operation of highest priority first and, within one priority, in the order they were added.
// A queue keeps an operation until it has finished. The queue itself may go while operations still run: they finish
// and are dropped.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static constexpr int64_t defaultMaxConcurrentOperationCount = -1; // as many as the underlying queue allows
    static constexpr double forever = std::numeric_limits<double>::infinity();
    using CountObserver = std::function<void(uint64_t count)>;
    using CountObserverToken = std::shared_ptr<CountObserver>;

    static std::shared_ptr<OperationQueue> create(std::string name = {});
    // The queue whose operations run on the main thread, one at a time, when the main queue is drained.
    static std::shared_ptr<OperationQueue> main();
    // The queue running the calling operation, or null.
    static std::shared_ptr<OperationQueue> current();

    virtual ~OperationQueue();

    const std::string& name() const { return m_name; }

    // Throws std::logic_error for an operation already in a queue, finished or executing.
    virtual void addOperation(const OperationRef&);
    void addOperation(std::function<void()> block);
    void addOperations(const std::vector<OperationRef>&, bool waitUntilFinished);

    virtual std::vector<OperationRef> operations() const;
    virtual uint64_t operationCount() const;

    int64_t maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int64_t);
    // Only before the first operation is added; the main operation queue's is fixed.
    void setUnderlyingQueue(QueueRef);
    QueueRef underlyingQueue() const;

    // A suspended queue starts no further operation; running ones go on.
    void setSuspended(bool);
    bool isSuspended() const;

    virtual void cancelAllOperations();
    // Blocks until every operation has finished, and the count observers have been told, or timeout real seconds
    // pass; answers whether they all finished.
    // Never call it from one of the queue's own operations.
    bool waitUntilAllOperationsAreFinished(double timeout = forever) const;

    // Called with the new count each time an operation joins or leaves, on the thread that changed it.
    CountObserverToken addOperationCountObserver(CountObserver);
    void removeOperationCountObserver(const CountObserverToken&);

protected:
    explicit OperationQueue(std::string name);

private:
    friend class Operation;

    void schedule();
    void operationDidFinish(const OperationRef&);
    void notifyCount(uint64_t count);

    std::string m_name;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_emptyCondition;
    std::vector<OperationRef> m_operations;
    std::vector<Operation*> m_started;
    int m_finishingSteps { 0 }; // operations gone from the list whose count observers are still being told
    int64_t m_maxConcurrent { defaultMaxConcurrentOperationCount };
    bool m_suspended { false };
    bool m_isMain { false };
    QueueRef m_underlying;
    std::vector<CountObserverToken> m_countObservers;
};

using OperationQueueRef = std::shared_ptr<OperationQueue>;

} // namespace pf::dispatch
