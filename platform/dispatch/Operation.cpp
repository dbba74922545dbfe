/*
 * Runs units of work once each, in an order set by dependencies, priority and a concurrency limit.
 * Adding an operation to a queue calls schedule(), which picks ready operations and submits them
 * to the underlying dispatch queue, where runFromQueue() calls main() and finish(). Finishing
 * wakes dependents, then tells the queue, which frees the slot and schedules again. The queue's
 * lock may be held while an operation's lock is taken, never the reverse, and observers and
 * completion blocks are called with neither held.
 */
#include "platform/dispatch/Operation.h"

#include "platform/dispatch/Group.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace pf::dispatch {

namespace {

    thread_local OperationQueue* t_currentOperationQueue = nullptr;

    // Restores the previous queue rather than null, so that an operation run inside another one on
    // the same thread does not lose the outer queue for current().
    class CurrentOperationQueueScope {
    public:
        explicit CurrentOperationQueueScope(OperationQueue* queue)
            : m_previous(t_currentOperationQueue)
        {
            t_currentOperationQueue = queue;
        }
        ~CurrentOperationQueueScope() { t_currentOperationQueue = m_previous; }

    private:
        OperationQueue* m_previous;
    };

    template <typename Predicate>
    bool waitOn(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, double timeout, Predicate done)
    {
        // Infinity is waited on without a deadline, since it cannot be turned into a clock
        // duration. A negative timeout becomes 0, which only checks the condition. Finite waits
        // run in real time.
        if (std::isinf(timeout) && timeout > 0) {
            condition.wait(lock, done);
            return true;
        }
        auto duration = std::chrono::duration<double>(std::max(0.0, timeout));
        return condition.wait_for(lock, duration, done);
    }

} // namespace

Operation::~Operation() = default;

bool Operation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool Operation::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_executing;
}

bool Operation::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool Operation::isReady() const
{
    std::vector<std::shared_ptr<Operation>> dependencies;
    {
        std::lock_guard lock(m_mutex);
        // A cancelled operation is ready whatever it depends on, so its queue can take it through
        // to finished without running main().
        if (m_cancelled)
            return true;
        dependencies = m_dependencies;
    }
    // The dependencies' locks are never taken while holding ours, so two operations can look at each other.
    return std::all_of(
        dependencies.begin(), dependencies.end(), [](auto& dependency) { return dependency->isFinished(); });
}

void Operation::addDependency(const std::shared_ptr<Operation>& dependency)
{
    if (!dependency || dependency.get() == this)
        throw std::invalid_argument("an operation cannot depend on nothing or on itself");
    bool wasReady = isReady();
    {
        std::lock_guard lock(m_mutex);
        // A repeated dependency stops here, so it is never listed twice on either side.
        if (std::find(m_dependencies.begin(), m_dependencies.end(), dependency) != m_dependencies.end())
            return;
        m_dependencies.push_back(dependency);
    }
    {
        std::lock_guard lock(dependency->m_mutex);
        // Held weakly, because the dependent already holds its dependency strongly and two strong
        // links would form a cycle.
        dependency->m_dependents.push_back(weak_from_this());
    }
    // The dependency may have finished between the two steps; look again so that no wake-up is lost.
    if (wasReady != isReady())
        notify(StateKey::Ready);
}

void Operation::removeDependency(const std::shared_ptr<Operation>& dependency)
{
    if (!dependency)
        return;
    bool wasReady = isReady();
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_dependencies, dependency);
    }
    {
        std::lock_guard lock(dependency->m_mutex);
        std::erase_if(dependency->m_dependents, [this](auto& weak) {
            auto dependent = weak.lock();
            return !dependent || dependent.get() == this;
        });
    }
    // Dropping the last unfinished dependency has the same effect as its finishing: observers hear
    // of it and the queue looks again.
    if (!wasReady && isReady())
        dependencyFinished();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

Operation::QueuePriority Operation::queuePriority() const
{
    std::lock_guard lock(m_mutex);
    return m_priority;
}

void Operation::setQueuePriority(QueuePriority priority)
{
    std::lock_guard lock(m_mutex);
    m_priority = priority;
}

double Operation::threadPriority() const
{
    std::lock_guard lock(m_mutex);
    return m_threadPriority;
}

void Operation::setThreadPriority(double priority)
{
    std::lock_guard lock(m_mutex);
    // Not-a-number becomes 0.5 and other values are held within 0 to 1, so 1.7 is stored as 1.
    m_threadPriority = std::isnan(priority) ? 0.5 : std::clamp(priority, 0.0, 1.0);
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    m_completionBlock = std::move(block);
}

bool Operation::waitUntilFinished(double timeout) const
{
    std::unique_lock lock(m_mutex);
    return waitOn(m_finishedCondition, lock, timeout, [this] { return m_finished; });
}

Operation::ObserverToken Operation::addObserver(Observer observer)
{
    // The token's address identifies the observer for removal. The operation keeps a reference
    // too, so letting the token go does not unregister it.
    auto token = std::make_shared<Observer>(std::move(observer));
    std::lock_guard lock(m_mutex);
    m_observers.push_back(token);
    return token;
}

void Operation::removeObserver(const ObserverToken& token)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_observers, token);
}

void Operation::notify(StateKey key)
{
    std::vector<ObserverToken> observers;
    {
        std::lock_guard lock(m_mutex);
        // Calling from a copy lets an observer add or remove observers or query the operation. One
        // removed during a round may still be called in that round.
        observers = m_observers;
    }
    for (auto& observer : observers)
        (*observer)(*this, key);
}

void Operation::cancel()
{
    // Read before the flag is set, because afterwards isReady() answers true regardless. An
    // operation that was waiting needs its queue woken; one already ready does not. A main() in
    // progress is not interrupted and has to check isCancelled() itself.
    bool wasReady = isReady();
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_finished)
            return;
        m_cancelled = true;
    }
    notify(StateKey::Cancelled);
    if (!wasReady)
        dependencyFinished();
}

void Operation::dependencyFinished()
{
    // Reached once per finished dependency. With two pending, the first to finish stops here and
    // the second goes on to wake the queue.
    if (!isReady())
        return;
    notify(StateKey::Ready);
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        queue = m_queue.lock();
    }
    if (queue)
        queue->schedule();
}

void Operation::start()
{
    {
        std::lock_guard lock(m_mutex);
        // Only operations outside a queue may be started by hand; otherwise the queue's own start
        // would find the operation already run.
        if (m_enqueued)
            throw std::logic_error("an operation in a queue is started by its queue");
    }
    if (!isReady())
        throw std::logic_error("an operation cannot start before it is ready");
    runFromQueue();
}

void Operation::runFromQueue()
{
    bool cancelled;
    {
        std::lock_guard lock(m_mutex);
        if (m_executing || m_finished)
            throw std::logic_error("an operation runs only once");
        cancelled = m_cancelled;
        // Set under the same lock as the check above, so two threads cannot both start it. A
        // cancelled operation never counts as executing, and finish() then reports no change of
        // that state.
        m_executing = !cancelled;
    }
    if (!cancelled) {
        notify(StateKey::Executing);
        try {
            main();
        } catch (...) {
            // Finishing before rethrowing lets waiters, dependents and the queue move on even
            // though main() failed.
            finish();
            throw;
        }
        // An asynchronous operation stays executing after main() returns. It must call finish()
        // later; until then it keeps its queue slot and its dependents wait.
        if (isAsynchronous())
            return;
    }
    finish();
}

void Operation::finish()
{
    bool wasExecuting;
    std::vector<std::weak_ptr<Operation>> dependents;
    std::function<void()> completion;
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        wasExecuting = m_executing;
        m_executing = false;
        m_finished = true;
        // Taken in the same locked step that sets m_finished. A dependent that registers later is
        // not woken from here, but addDependency() looks at readiness again after registering.
        dependents.swap(m_dependents);
        completion = std::move(m_completionBlock);
        m_completionBlock = nullptr;
        queue = m_queue.lock();
    }
    // Waiters on this operation can return before the completion block has run and before the
    // queue has removed it.
    m_finishedCondition.notify_all();
    if (wasExecuting)
        notify(StateKey::Executing);
    notify(StateKey::Finished);
    if (completion)
        completion();
    // Comes before the queue frees this operation's slot. With a limit of 1, a dependent in the
    // same queue is therefore not started here but by the schedule() at the end of
    // operationDidFinish().
    for (auto& weak : dependents) {
        if (auto dependent = weak.lock())
            dependent->dependencyFinished();
    }
    if (queue)
        queue->operationDidFinish(shared_from_this());
}

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>();
    operation->addExecutionBlock(std::move(block));
    return operation;
}

void BlockOperation::addExecutionBlock(std::function<void()> block)
{
    if (isExecuting() || isFinished())
        throw std::logic_error("blocks cannot be added to a running or finished operation");
    std::lock_guard lock(m_blocksMutex);
    m_blocks.push_back(std::move(block));
}

void BlockOperation::main()
{
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(m_blocksMutex);
        blocks.swap(m_blocks);
    }
    if (blocks.empty())
        return;
    // The first block runs on this thread and the rest on the global queue: of three, blocks 1 and
    // 2 are handed off and block 0 runs here. Waiting for the group keeps the operation executing
    // until all are done.
    Group group;
    for (size_t i = 1; i < blocks.size(); ++i)
        group.async(Queue::global(), std::move(blocks[i]));
    if (blocks[0])
        blocks[0]();
    group.wait();
}

OperationQueue::OperationQueue(std::string name)
    : m_name(std::move(name))
{
}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::create(std::string name)
{
    return std::shared_ptr<OperationQueue>(new OperationQueue(std::move(name)));
}

std::shared_ptr<OperationQueue> OperationQueue::main()
{
    static std::shared_ptr<OperationQueue> queue = [] {
        auto queue = std::shared_ptr<OperationQueue>(new OperationQueue("main"));
        // Fixes the main queue's settings: the limit and underlying queue setters return early
        // when this is set.
        queue->m_isMain = true;
        queue->m_maxConcurrent = 1;
        queue->m_underlying = Queue::main();
        return queue;
    }();
    return queue;
}

std::shared_ptr<OperationQueue> OperationQueue::current()
{
    if (t_currentOperationQueue)
        return t_currentOperationQueue->shared_from_this();
    return nullptr;
}

void OperationQueue::addOperation(const OperationRef& operation)
{
    if (!operation)
        throw std::invalid_argument("no operation to add");
    {
        std::lock_guard lock(operation->m_mutex);
        if (operation->m_enqueued || operation->m_executing || operation->m_finished)
            throw std::logic_error("an operation can join one queue once, before it runs");
        // Never cleared, so an operation can join only one queue in its life, and start() refuses
        // it from now on.
        operation->m_enqueued = true;
        operation->m_queue = weak_from_this();
    }
    uint64_t count;
    {
        std::lock_guard lock(m_mutex);
        m_operations.push_back(operation);
        count = m_operations.size();
    }
    notifyCount(count);
    schedule();
}

void OperationQueue::addOperation(std::function<void()> block)
{
    addOperation(BlockOperation::create(std::move(block)));
}

void OperationQueue::addOperations(const std::vector<OperationRef>& operations, bool waitUntilFinished)
{
    for (auto& operation : operations)
        addOperation(operation);
    // Operations may start while later ones are still being added. Waiting from an operation of
    // this same queue under a limit of 1 would never end, since the waiter holds the only slot.
    if (waitUntilFinished) {
        for (auto& operation : operations)
            operation->waitUntilFinished();
    }
}

std::vector<OperationRef> OperationQueue::operations() const
{
    std::lock_guard lock(m_mutex);
    return m_operations;
}

uint64_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_operations.size();
}

int64_t OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int64_t count)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_isMain)
            return;
        // A limit of 0 is kept as given and starts nothing, while operations already started carry
        // on.
        m_maxConcurrent = count < 0 ? defaultMaxConcurrentOperationCount : count;
    }
    schedule();
}

void OperationQueue::setUnderlyingQueue(QueueRef queue)
{
    std::lock_guard lock(m_mutex);
    if (m_isMain)
        return;
    if (!m_operations.empty())
        throw std::logic_error("the underlying queue is set before operations are added");
    m_underlying = std::move(queue);
}

QueueRef OperationQueue::underlyingQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_underlying;
}

void OperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard lock(m_mutex);
        m_suspended = suspended;
    }
    if (!suspended)
        schedule();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void OperationQueue::cancelAllOperations()
{
    // Walks a copy, because cancelling can call back into schedule(), which takes this queue's
    // lock. Cancelled operations leave only by being run through, so in a suspended queue the
    // unstarted ones stay until it resumes.
    for (auto& operation : operations())
        operation->cancel();
}

bool OperationQueue::waitUntilAllOperationsAreFinished(double timeout) const
{
    std::unique_lock lock(m_mutex);
    // An empty list is not enough: the last operation is removed before the count observers hear
    // of it, and m_finishingSteps stays above 0 until they have.
    return waitOn(m_emptyCondition, lock, timeout, [this] { return m_operations.empty() && m_finishingSteps == 0; });
}

OperationQueue::CountObserverToken OperationQueue::addOperationCountObserver(CountObserver observer)
{
    auto token = std::make_shared<CountObserver>(std::move(observer));
    std::lock_guard lock(m_mutex);
    m_countObservers.push_back(token);
    return token;
}

void OperationQueue::removeOperationCountObserver(const CountObserverToken& token)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_countObservers, token);
}

void OperationQueue::notifyCount(uint64_t count)
{
    std::vector<CountObserverToken> observers;
    {
        std::lock_guard lock(m_mutex);
        observers = m_countObservers;
    }
    for (auto& observer : observers)
        (*observer)(count);
}

void OperationQueue::schedule()
{
    std::vector<OperationRef> toStart;
    QueueRef underlying;
    {
        std::lock_guard lock(m_mutex);
        if (m_suspended)
            return;
        auto limit = m_maxConcurrent < 0 ? std::numeric_limits<int64_t>::max() : m_maxConcurrent;
        // m_started counts operations submitted but not yet running as well as running ones. With
        // a limit of 3 and two started, one more is picked.
        while (static_cast<int64_t>(m_started.size()) < limit) {
            OperationRef best;
            int bestPriority = std::numeric_limits<int>::min();
            for (auto& operation : m_operations) {
                if (std::find(m_started.begin(), m_started.end(), operation.get()) != m_started.end())
                    continue;
                int priority = static_cast<int>(operation->queuePriority());
                // The strict comparison keeps the earliest added among equal priorities. An
                // unready operation is passed over, so a ready one of lower priority can go ahead
                // of it.
                if (priority > bestPriority && operation->isReady()) {
                    best = operation;
                    bestPriority = priority;
                }
            }
            if (!best)
                break;
            // Marked under the lock, so a concurrent schedule() cannot submit it twice. The raw
            // pointer stays valid because m_operations holds the operation until both entries are
            // erased together.
            m_started.push_back(best.get());
            toStart.push_back(best);
        }
        underlying = m_underlying ? m_underlying : Queue::global();
    }
    // Running operations keep their queue alive, so that current() and the finishing steps always find it.
    for (auto& operation : toStart) {
        underlying->async([queue = shared_from_this(), operation] {
            CurrentOperationQueueScope scope(queue.get());
            operation->runFromQueue();
        });
    }
}

void OperationQueue::operationDidFinish(const OperationRef& operation)
{
    uint64_t count;
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_started, operation.get());
        auto found = std::find(m_operations.begin(), m_operations.end(), operation);
        if (found != m_operations.end()) {
            m_operations.erase(found);
            removed = true;
            // Raised in the same locked step as the removal, so no waiter can see an empty queue
            // before the observers have been told the new count.
            ++m_finishingSteps;
        }
        count = m_operations.size();
    }
    if (removed) {
        notifyCount(count);
        std::lock_guard lock(m_mutex);
        --m_finishingSteps;
    }
    // Waiters wake once the count observers have been told as well.
    m_emptyCondition.notify_all();
    // Fills the slot just freed and picks up dependents that had become ready while the limit was
    // reached.
    schedule();
}

} // namespace pf::dispatch
