/*
 * Runs blocks on serial and concurrent queues, and tells the virtual clock when the work of one
 * instant has settled. A block handed to a custom queue travels down the chain of targets until it
 * reaches either the worker pool behind the global queues or the FIFO of the main thread.
 * Thread-local lists record which queues the running code is on, which answers the questions about
 * the current queue and lets a sync that would deadlock throw instead. The pool counts unfinished
 * jobs, and BlockedScope counts workers that merely wait. settleInstant() compares the two to
 * decide whether the clock may move on.
 */
#include "platform/dispatch/Queue.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Runtime.h"
#include "platform/dispatch/Timeline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pf::dispatch {

namespace {

    constexpr size_t maximumWorkers = 256;
    // A serial queue hands its thread back after this many blocks so that queues sharing a target take turns.
    constexpr size_t drainBatch = 64;

    // How long a thread watches for what it waits on before it sleeps (seconds of real time).
    constexpr double workerSpin = 100e-6;
    constexpr double fireSpin = 100e-6;

    // Tests ready() on each round but reads the clock only on rounds 63, 127 and so on, since a
    // clock read costs more than the test. The condition is tested before the deadline, so one
    // that is already true succeeds even with zero seconds.
    template <typename Ready> bool spinUntil(const Ready& ready, double seconds)
    {
        double until = detail::Timeline::realMonotonic() + seconds;
        for (int round = 0;; ++round) {
            if (ready())
                return true;
            if ((round & 63) == 63 && detail::Timeline::realMonotonic() >= until)
                return false;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

    // Queues whose blocks this thread is inside, innermost last. A block on a custom serial queue
    // that targets a global one sees [global, custom], so the custom queue is the current one.
    thread_local std::vector<Queue*> t_contexts;
    // Queues held by the code waiting in sync() for the block this thread runs, so that a nested sync back onto one of
    // them is reported instead of deadlocking.
    thread_local std::vector<Queue*> t_inherited;
    thread_local bool t_isWorker = false;

    class ContextScope {
    public:
        explicit ContextScope(Queue* queue) { t_contexts.push_back(queue); }
        ~ContextScope() { t_contexts.pop_back(); }
    };

    // Worker threads for the global queues: highest priority first, grown on demand so that blocks waiting on other
    // blocks never starve the pool.
    class WorkerPool {
    public:
        static WorkerPool& shared()
        {
            static WorkerPool* pool = new WorkerPool; // never destroyed: its threads are detached
            return *pool;
        }

        // Queues a job and makes sure a thread will come for it. The job counts as outstanding
        // from here until it has run and been destroyed, so time spent waiting in the deque counts
        // too.
        void submit(Priority priority, std::function<void()> job)
        {
            bool wake;
            {
                std::lock_guard lock(m_mutex);
                m_jobs[static_cast<size_t>(priority)].push_back(std::move(job));
                m_queued.fetch_add(1, std::memory_order_release);
                m_outstanding.fetch_add(1, std::memory_order_acq_rel);
                size_t queued = m_queued.load(std::memory_order_relaxed);
                // Compares with the number of queued jobs rather than asking whether anyone is
                // idle, because a worker that was notified but has not yet woken still counts in
                // m_idle. With one idle worker and two jobs queued, 1 < 2 starts another thread.
                // At the limit the job just waits for a worker to come free.
                if (m_idle + m_spinning < queued && m_threads < maximumWorkers) {
                    ++m_threads;
                    std::thread([this] { workerMain(); }).detach();
                }
                // A spinning worker takes the job without being woken.
                wake = queued > m_spinning;
            }
            if (wake)
                m_condition.notify_one();
        }

        long outstanding() const { return m_outstanding.load(std::memory_order_acquire); }

    private:
        // Loop of one worker: take the first job of the highest non-empty priority, otherwise spin
        // once, otherwise sleep. m_mutex is held except while spinning, sleeping or running a job.
        void workerMain()
        {
            t_isWorker = true;
            std::unique_lock lock(m_mutex);
            bool spun = false;
            for (;;) {
                auto queue
                    = std::find_if(std::begin(m_jobs), std::end(m_jobs), [](auto& jobs) { return !jobs.empty(); });
                if (queue == std::end(m_jobs)) {
                    if (!spun) {
                        // Work often comes in a steady stream (a timer each tick, its follow-up on the next queue):
                        // watching for it a little while is cheaper than a sleep and a wake for every block.
                        spun = true;
                        ++m_spinning;
                        lock.unlock();
                        spinUntil([this] { return m_queued.load(std::memory_order_acquire) > 0; }, workerSpin);
                        lock.lock();
                        --m_spinning;
                        // Looks at the deques again under the lock, since another worker may have
                        // taken the job that ended the spin. With spun set, a second empty look
                        // leads to sleep.
                        continue;
                    }
                    ++m_idle;
                    m_condition.wait(lock);
                    --m_idle;
                    spun = false;
                    continue;
                }
                spun = false;
                auto job = std::move(queue->front());
                queue->pop_front();
                m_queued.fetch_sub(1, std::memory_order_release);
                lock.unlock();
                job();
                // Destroys the closure while the job still counts as outstanding, because
                // releasing its captures can run code too. Together with the late decrement this
                // keeps the count above zero across a chain: a job that submits a follow-up takes
                // it from 1 to 2, then back to 1, and backgroundIdle() sees no gap between them.
                job = nullptr;
                m_outstanding.fetch_sub(1, std::memory_order_acq_rel);
                lock.lock();
            }
        }

        std::mutex m_mutex;
        std::condition_variable m_condition;
        std::deque<std::function<void()>> m_jobs[4];
        // Changed under m_mutex; read without it by spinning workers.
        std::atomic<size_t> m_queued { 0 };
        // This and the next two counters are guarded by m_mutex. m_threads only grows, as workers
        // never exit.
        size_t m_idle { 0 };
        size_t m_spinning { 0 };
        size_t m_threads { 0 };
        std::atomic<long> m_outstanding { 0 };
    };

    // Workers inside a job that is only waiting for something else. They are subtracted from the
    // outstanding jobs in backgroundIdle().
    std::atomic<long> g_blockedWorkers { 0 };

    struct MainFifo {
        std::mutex mutex;
        std::condition_variable condition;
        std::deque<std::function<void()>> blocks;
        // Remembers a wakeMain() that came while nobody was waiting; waitForMainWork() clears it.
        bool woken { false };
    };

    MainFifo& mainFifo()
    {
        static MainFifo* fifo = new MainFifo;
        return *fifo;
    }

    // True when a block of this queue is on this thread's stack, or on that of a caller waiting in
    // sync() for this thread. The main thread counts as holding the main queue even outside any
    // block.
    bool heldByThisThread(const Queue* queue)
    {
        if (queue->isMain() && Queue::isMainThread())
            return true;
        return std::find(t_contexts.begin(), t_contexts.end(), queue) != t_contexts.end()
            || std::find(t_inherited.begin(), t_inherited.end(), queue) != t_inherited.end();
    }

} // namespace

Queue::Queue(std::string label, Kind kind, Role role, Priority priority, std::shared_ptr<Queue> target)
    : m_label(std::move(label))
    , m_kind(kind)
    , m_role(role)
    , m_priority(priority)
    , m_target(std::move(target))
{
}

Queue::~Queue()
{
    for (auto& [key, specific] : m_specifics) {
        if (specific.destructor)
            specific.destructor(specific.value);
    }
}

// A custom queue never has a null target: both this and setTarget() put the default global queue
// in its place. enqueue() relies on that when it forwards without a check.
std::shared_ptr<Queue> Queue::create(std::string label, Kind kind, std::shared_ptr<Queue> target)
{
    if (!target)
        target = global(Priority::Default);
    return std::shared_ptr<Queue>(
        new Queue(std::move(label), kind, Role::Custom, Priority::Default, std::move(target)));
}

std::shared_ptr<Queue> Queue::main()
{
    static auto* queue
        = new std::shared_ptr<Queue>(new Queue("pf.main-thread", Kind::Serial, Role::Main, Priority::High, nullptr));
    return *queue;
}

std::shared_ptr<Queue> Queue::global(Priority priority)
{
    // Indexed by a plain cast of Priority, so the order here must match the enum's values. The
    // array is never freed, so the queues stay valid for detached workers while the process exits.
    static auto* queues = new std::shared_ptr<Queue>[4] {
        std::shared_ptr<Queue>(
            new Queue("pf.root.high-priority", Kind::Concurrent, Role::Global, Priority::High, nullptr)),
            std::shared_ptr<Queue>(
                new Queue("pf.root.default-priority", Kind::Concurrent, Role::Global, Priority::Default, nullptr)),
            std::shared_ptr<Queue>(
                new Queue("pf.root.low-priority", Kind::Concurrent, Role::Global, Priority::Low, nullptr)),
            std::shared_ptr<Queue>(new Queue(
                "pf.root.background-priority", Kind::Concurrent, Role::Global, Priority::Background, nullptr)),
    };
    return queues[static_cast<size_t>(priority)];
}

bool Queue::isMainThread()
{
    // On Linux the first thread's id equals the process id. The answer is cached per thread, which
    // saves the system calls afterwards.
    thread_local const bool isMain = ::gettid() == ::getpid();
    return isMain;
}

std::shared_ptr<Queue> Queue::current()
{
    if (!t_contexts.empty())
        return t_contexts.back()->shared_from_this();
    return isMainThread() ? main() : nullptr;
}

std::string Queue::currentLabel()
{
    auto queue = current();
    return queue ? queue->label() : std::string();
}

void* Queue::getSpecific(const void* key)
{
    auto queue = current();
    // Looks from the current queue down its targets, so the nearest value wins and a value set on
    // a target is visible to the queues above it.
    for (Queue* candidate = queue.get(); candidate; candidate = candidate->m_target.get()) {
        std::lock_guard lock(candidate->m_mutex);
        auto it = candidate->m_specifics.find(key);
        if (it != candidate->m_specifics.end())
            return it->second.value;
    }
    return nullptr;
}

std::shared_ptr<Queue> Queue::target() const
{
    std::lock_guard lock(m_mutex);
    return m_target;
}

// Ignored for the main and global queues, which end every chain. A drain already submitted to the
// old target still runs there, for at most drainBatch blocks, and the next one goes to the new
// target.
void Queue::setTarget(std::shared_ptr<Queue> target)
{
    if (m_role != Role::Custom)
        return;
    if (!target)
        target = global(Priority::Default);
    // The walk starts at the new target itself, so a queue cannot target itself either. A cycle
    // would make enqueue() and sync() follow targets without end.
    for (Queue* queue = target.get(); queue; queue = queue->m_target.get()) {
        if (queue == this)
            throw std::logic_error("pf::dispatch: target of queue '" + m_label + "' would make a cycle");
    }
    std::lock_guard lock(m_mutex);
    m_target = std::move(target);
}

bool Queue::isCurrent() const
{
    return heldByThisThread(this);
}

// Passes a job one step towards a thread. Every forwarded closure holds a reference to its queue,
// so a queue stays alive until its submitted work has run, even if the caller drops it at once.
void Queue::enqueue(Block job)
{
    switch (m_role) {
    case Role::Main: {
        auto& fifo = mainFifo();
        {
            std::lock_guard lock(fifo.mutex);
            fifo.blocks.push_back(std::move(job));
        }
        fifo.condition.notify_all();
        return;
    }
    case Role::Global:
        WorkerPool::shared().submit(m_priority, [self = shared_from_this(), job = std::move(job)] {
            ContextScope context(self.get());
            job();
        });
        return;
    case Role::Custom:
        break;
    }

    std::unique_lock lock(m_mutex);
    // Serial jobs stay in this queue's own list and only a single drain job goes to the target.
    // Forwarding them one by one would let a concurrent target run them side by side.
    if (m_kind == Kind::Serial) {
        m_pending.push_back(std::move(job));
        scheduleDrainLocked();
        return;
    }
    if (m_suspendCount > 0) {
        m_pending.push_back(std::move(job));
        return;
    }
    // The copy keeps the target alive once the lock is gone, should setTarget() replace it
    // meanwhile.
    auto target = m_target;
    lock.unlock();
    target->enqueue([self = shared_from_this(), job = std::move(job)] {
        ContextScope context(self.get());
        job();
    });
}

// Call with m_mutex held. m_draining allows one drain at a time, which is what makes the queue
// serial. The target's mutex is taken while this one is held, so locks are acquired in the
// direction of the targets.
void Queue::scheduleDrainLocked()
{
    if (m_draining || m_suspendCount > 0 || m_pending.empty())
        return;
    m_draining = true;
    m_target->enqueue([self = shared_from_this()] { self->drain(); });
}

void Queue::drain()
{
    ContextScope context(this);
    for (size_t ran = 0;; ++ran) {
        Block job;
        {
            std::lock_guard lock(m_mutex);
            // Tested before a job is taken, so stopping loses nothing. After 64 blocks the rest
            // goes to the back of the target's line as a new drain. A suspension takes effect
            // here, between blocks, and resume() then schedules the drain.
            if (ran == drainBatch || m_suspendCount > 0 || m_pending.empty()) {
                m_draining = false;
                scheduleDrainLocked();
                return;
            }
            job = std::move(m_pending.front());
            m_pending.pop_front();
        }
        // Runs without m_mutex, so the block may add to this queue or suspend it.
        job();
    }
}

void Queue::async(Block block)
{
    if (!block)
        return;
    enqueue([block = std::move(block)] { detail::runBlock(block); });
}

// Hands the block to the queue like any other job and waits, so it usually runs on another thread.
// An exception from the block is carried back and rethrown here, whereas one from an async() block
// aborts the process.
void Queue::sync(const Block& block)
{
    // The targets are checked as well: a serial queue further down that this thread already
    // occupies could not run the block either. This comes before the test for an empty block, so
    // the error is reported even when there is nothing to run.
    for (Queue* queue = this; queue; queue = queue->m_target.get()) {
        if ((queue->isSerial() || queue->isMain()) && heldByThisThread(queue)) {
            throw std::logic_error("pf::dispatch: sync onto queue '" + queue->m_label
                + "' from code already running on it would deadlock");
        }
    }
    if (!block)
        return;

    struct State {
        std::mutex mutex;
        std::condition_variable condition;
        bool done { false };
        std::exception_ptr exception;
    };
    // Shared, because the job still calls notify_all() after setting done, and by then the waiting
    // caller may have returned. The block itself can be captured by reference, since it is not
    // touched after done is set.
    auto state = std::make_shared<State>();

    // Everything this thread holds, directly or through its own waiting callers. If a block on
    // serial queue A syncs onto B, and that block syncs back onto A, the thread running it finds A
    // in t_inherited and throws.
    std::vector<Queue*> held(t_contexts.begin(), t_contexts.end());
    held.insert(held.end(), t_inherited.begin(), t_inherited.end());
    if (isMainThread())
        held.push_back(main().get());

    detail::BlockedScope blocked(false);
    enqueue([&block, state, held = std::move(held), release = blocked.releaser()] {
        // Saved and put back because the thread goes on to other jobs that have nothing to do with
        // this caller.
        auto saved = std::exchange(t_inherited, held);
        try {
            block();
        } catch (...) {
            state->exception = std::current_exception();
        }
        t_inherited = std::move(saved);
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
        }
        // Uncounts the waiter before waking it, so that a worker about to resume is already seen
        // as busy again.
        release();
        state->condition.notify_all();
    });

    std::unique_lock lock(state->mutex);
    // The lock is held from this test through the counting, and the job sets done under the same
    // lock. The job's release() therefore cannot come before the count it is meant to undo.
    if (!state->done)
        blocked.block();
    state->condition.wait(lock, [&] { return state->done; });
    if (state->exception)
        std::rethrow_exception(state->exception);
}

void Queue::after(double seconds, Block block)
{
    if (!block)
        return;
    // Written as a negation so that NaN becomes zero as well as negative delays.
    if (!(seconds > 0))
        seconds = 0;
    auto self = shared_from_this();
    detail::Timeline::shared().schedule(Clock::monotonic() + seconds, [self, block = std::move(block)] {
        // The ticket goes back to the timeline and is marked done only after the block has run,
        // not when it has merely been queued.
        auto ticket = std::make_shared<detail::WorkTicket>(self);
        self->enqueue([block, ticket] {
            detail::runBlock(block);
            ticket->markDone();
        });
        return ticket;
    });
}

void Queue::suspend()
{
    if (m_role != Role::Custom)
        return;
    std::lock_guard lock(m_mutex);
    ++m_suspendCount;
}

// Suspensions nest: after two suspend() calls the first resume() only lowers the count, and the
// second lets work through. One resume() too many throws.
void Queue::resume()
{
    if (m_role != Role::Custom)
        return;
    std::deque<Block> released;
    std::shared_ptr<Queue> target;
    {
        std::lock_guard lock(m_mutex);
        if (m_suspendCount == 0)
            throw std::logic_error("pf::dispatch: resume of queue '" + m_label + "' that is not suspended");
        if (--m_suspendCount > 0)
            return;
        if (m_kind == Kind::Serial) {
            scheduleDrainLocked();
            return;
        }
        // Blocks held back by a concurrent queue are taken out under the lock and forwarded in
        // their original order after it is released.
        released.swap(m_pending);
        target = m_target;
    }
    for (auto& job : released) {
        target->enqueue([self = shared_from_this(), job = std::move(job)] {
            ContextScope context(self.get());
            job();
        });
    }
}

// Replaces the value for a key; a null value just removes it. The old value's destructor is called
// after the lock is released, so it may use this queue.
void Queue::setSpecific(const void* key, void* value, void (*destructor)(void*))
{
    Specific old { nullptr, nullptr };
    {
        std::lock_guard lock(m_mutex);
        auto it = m_specifics.find(key);
        if (it != m_specifics.end()) {
            old = it->second;
            m_specifics.erase(it);
        }
        if (value)
            m_specifics.emplace(key, Specific { value, destructor });
    }
    if (old.destructor)
        old.destructor(old.value);
}

void* Queue::specific(const void* key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_specifics.find(key);
    return it == m_specifics.end() ? nullptr : it->second.value;
}

namespace detail {

    // Runs the oldest main block, if there is one, and answers whether it did. The FIFO is
    // unlocked during the run, so the block may queue more main work.
    bool runOneMainBlock()
    {
        if (!Queue::isMainThread())
            return false;
        auto& fifo = mainFifo();
        std::function<void()> job;
        {
            std::lock_guard lock(fifo.mutex);
            if (fifo.blocks.empty())
                return false;
            job = std::move(fifo.blocks.front());
            fifo.blocks.pop_front();
        }
        auto main = Queue::main();
        ContextScope context(main.get());
        job();
        return true;
    }

    bool mainHasWork()
    {
        auto& fifo = mainFifo();
        std::lock_guard lock(fifo.mutex);
        return !fifo.blocks.empty();
    }

    void waitForMainWork(double realSeconds)
    {
        auto& fifo = mainFifo();
        std::unique_lock lock(fifo.mutex);
        // Returns at once if a block is queued or wakeMain() was called earlier. Blocks are left
        // in place for runOneMainBlock().
        fifo.condition.wait_for(
            lock, std::chrono::duration<double>(realSeconds), [&] { return !fifo.blocks.empty() || fifo.woken; });
        fifo.woken = false;
    }

    void wakeMain()
    {
        auto& fifo = mainFifo();
        {
            std::lock_guard lock(fifo.mutex);
            fifo.woken = true;
        }
        fifo.condition.notify_all();
    }

    std::atomic<long> g_realIOWaits { 0 };

    // True when each unfinished pool job is only waiting. Three outstanding jobs with two of them
    // blocked in sync() leave one at work, so the answer is no. Blocks held back by a suspended
    // queue never reached the pool and do not count. The two counters are read separately, so the
    // difference may briefly be negative, hence <= 0.
    bool backgroundIdle()
    {
        return WorkerPool::shared().outstanding() - g_blockedWorkers.load(std::memory_order_acquire) <= 0;
    }

    long realIOWaits()
    {
        return g_realIOWaits.load(std::memory_order_acquire);
    }

    // Calls from threads outside the pool are ignored, as their waits are not part of the pool's
    // work.
    void countRealIOWait(long delta)
    {
        if (t_isWorker)
            g_realIOWaits.fetch_add(delta, std::memory_order_acq_rel);
    }

    // Shared by a scope and its releasers. isWorker is taken from the thread that creates the
    // scope, so release() works from whichever thread ends the wait. The exchange on counted lets
    // the waker and the destructor both release while the global count drops only once.
    struct BlockedScope::State {
        bool isWorker { t_isWorker };
        std::atomic<bool> counted { false };

        bool block()
        {
            if (!isWorker || counted.exchange(true, std::memory_order_acq_rel))
                return false;
            g_blockedWorkers.fetch_add(1, std::memory_order_acq_rel);
            return true;
        }
        void release()
        {
            if (counted.exchange(false, std::memory_order_acq_rel))
                g_blockedWorkers.fetch_sub(1, std::memory_order_acq_rel);
        }
    };

    BlockedScope::BlockedScope(bool countNow)
        : m_state(std::make_shared<State>())
    {
        if (countNow)
            m_state->block();
    }

    BlockedScope::~BlockedScope()
    {
        m_state->release();
    }

    bool BlockedScope::block()
    {
        return m_state->block();
    }

    // The closure shares the state, so it may be called after the scope itself is gone.
    std::function<void()> BlockedScope::releaser() const
    {
        return [state = m_state] { state->release(); };
    }

    // Forgets the waiter's entry without calling its releaser.
    void WaitList::remove(const void* waiter)
    {
        std::erase_if(m_releasers, [waiter](const auto& entry) { return entry.first == waiter; });
    }

    void WaitList::releaseAll()
    {
        for (auto& [waiter, release] : m_releasers)
            release();
        m_releasers.clear();
    }

    // An exception has no caller to go to here, so it ends the process after naming the current
    // queue.
    void runBlock(const std::function<void()>& block)
    {
        try {
            block();
        } catch (const std::exception& exception) {
            std::fprintf(stderr, "*** uncaught exception in a block on queue '%s': %s\n", Queue::currentLabel().c_str(),
                exception.what());
            std::abort();
        } catch (...) {
            std::fprintf(stderr, "*** uncaught exception in a block on queue '%s'\n", Queue::currentLabel().c_str());
            std::abort();
        }
    }

    // Returns when the pool is idle and, on the main thread, the main FIFO is empty, or when one
    // of the bounds below is reached. Main blocks are run here because nothing else can run them
    // while the main thread waits, and pool jobs may be waiting for them in sync().
    void settleInstant(bool& reportedIO)
    {
        // Real-time bounds: a block that never ends, or main-queue work that keeps queueing more, must not stop the
        // clock for good.
        constexpr double patience = 10.0;
        constexpr size_t maximumMainBlocks = 100000;
        // Advancing from a block on a queue: this thread's own block cannot end while it waits here.
        BlockedScope self;
        bool onMain = Queue::isMainThread();
        double start = Timeline::realMonotonic();
        size_t mainBlocks = 0;
        for (unsigned round = 0;; ++round) {
            if (onMain) {
                while (runOneMainBlock()) {
                    if (++mainBlocks == maximumMainBlocks) {
                        std::fprintf(stderr,
                            "pf::dispatch: the main queue still has work after %zu blocks at one instant; the clock "
                            "moves on\n",
                            maximumMainBlocks);
                        return;
                    }
                }
            }
            // The pool is tested first: once it is idle its jobs have queued whatever main work
            // they had, and the second test finds it. In the opposite order a job could add a main
            // block between the two tests and then finish unnoticed.
            if (backgroundIdle() && !(onMain && mainHasWork())) {
                if (long waiting = realIOWaits(); waiting > 0 && !reportedIO) {
                    reportedIO = true;
                    std::fprintf(stderr,
                        "pf::dispatch: the virtual clock moves on at %.3f s while %ld block(s) wait on real I/O\n",
                        Clock::monotonic(), waiting);
                }
                return;
            }
            // Most blocks are short: watching a little while costs less than a sleep and a wake for each.
            if (round < 64) {
                spinUntil([&] { return backgroundIdle() || (onMain && mainHasWork()); }, fireSpin);
                continue;
            }
            // Waiting on the FIFO rather than sleeping lets a new main block end the pause early.
            if (onMain)
                waitForMainWork(0.0002);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (Timeline::realMonotonic() - start > patience) {
                std::fprintf(stderr,
                    "pf::dispatch: work on the virtual clock still runs after %.0f s of real time; the clock moves "
                    "on\n",
                    patience);
                return;
            }
        }
    }

} // namespace detail

} // namespace pf::dispatch
