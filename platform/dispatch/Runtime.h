#pragma once

#include <functional>
#include <memory>

// Internal plumbing shared by the dispatch primitives, the run loop and the test helpers.
namespace pf::dispatch::detail {

// Runs at most one waiting main-queue block; only on the main thread. Answers whether it ran one.
bool runOneMainBlock();
bool mainHasWork();
// Sleeps (real time) until a main-queue block arrives, wakeMain() is called or realSeconds pass.
void waitForMainWork(double realSeconds);
void wakeMain();

// True when no worker thread has work that is making progress: nothing queued, and every running block is itself
// blocked in a dispatch wait.
bool backgroundIdle();

// Marks the calling worker thread as blocked in a wait for as long as it lives, or until the releaser it hands out
// is called (from any thread: a wait whose time-out fired is about to make progress again, before its thread wakes).
class BlockedScope {
public:
    BlockedScope();
    ~BlockedScope();
    BlockedScope(const BlockedScope&) = delete;
    BlockedScope& operator=(const BlockedScope&) = delete;

    std::function<void()> releaser() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Runs a submitted block; an exception escaping it ends the process with a message, as an uncaught exception would.
void runBlock(const std::function<void()>&);

} // namespace pf::dispatch::detail
