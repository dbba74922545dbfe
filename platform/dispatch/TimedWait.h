#pragma once

#include "platform/dispatch/Runtime.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pf::dispatch::detail {

// Waits on condition, with lock held, until ready() or until timeout seconds of pf::Clock time pass (infinity: no
// limit); answers ready(). In virtual time the limit is reached only on the virtual clock, and a main thread that waits
// while no other work can progress moves the clock on itself, so a wait that nothing will end never hangs a test.
// keepAlive holds the object owning lock and condition for as long as the limit's timer may still fire. A waiter
// parks itself on waiters, whose releaseAll() the code that makes ready() true calls before it wakes them all.
bool timedWait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
    const std::function<bool()>& ready, double timeout, std::shared_ptr<void> keepAlive, WaitList* waiters = nullptr);

} // namespace pf::dispatch::detail
