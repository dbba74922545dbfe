#pragma once

#include <functional>
#include <memory>
#include <vector>

// Internal plumbing shared by the dispatch primitives, the run loop and the test helpers.
namespace pf::dispatch::detail {

// Runs at most one waiting main-queue block; only on the main thread. Answers whether it ran one.
bool runOneMainBlock();
bool mainHasWork();
// Sleeps (real time) until a main-queue block arrives, wakeMain() is called or realSeconds pass.
void waitForMainWork(double realSeconds);
void wakeMain();

// True when no worker thread has work that is making progress: nothing queued, and every running block is itself
// blocked in a dispatch wait (or waits on real I/O).
bool backgroundIdle();
// How many worker threads wait on real I/O now (see RealIOScope).
long realIOWaits();

// Marks the calling worker thread as blocked in a wait while it is counted: from construction (unless told not to)
// or block() until the scope ends or the releaser it hands out is called. Whoever ends the wait calls the releaser,
// from any thread and before waking the waiter, so that the moment between is seen as work in progress.
class BlockedScope {
public:
    explicit BlockedScope(bool countNow = true);
    ~BlockedScope();
    BlockedScope(const BlockedScope&) = delete;
    BlockedScope& operator=(const BlockedScope&) = delete;

    // Counts the thread as blocked again (a waiter that woke to find its condition still false); answers whether it
    // was not counted before.
    bool block();
    std::function<void()> releaser() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The waiters parked on one condition. Both calls are made under the mutex that guards the condition.
class WaitList {
public:
    void add(const void* waiter, std::function<void()> releaser)
    {
        m_releasers.emplace_back(waiter, std::move(releaser));
    }
    // A waiter that leaves (its wait over or timed out) takes its entries with it.
    void remove(const void* waiter);
    // Counts every parked waiter as running; the caller then wakes them all.
    void releaseAll();

private:
    std::vector<std::pair<const void*, std::function<void()>>> m_releasers;
};

// Runs every block the virtual clock drives at the current instant to its end: main-queue blocks in place when
// called on the main thread, and until no worker has work in progress. Blocks that wait on real I/O are not waited
// for; they are reported on standard error once per call of reportIO. Bounded in real time: past it the block that
// still runs is reported and the clock moves on.
void settleInstant(bool& reportedIO);

// Runs a submitted block; an exception escaping it ends the process with a message, as an uncaught exception would.
void runBlock(const std::function<void()>&);

} // namespace pf::dispatch::detail
