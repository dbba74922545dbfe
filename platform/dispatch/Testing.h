#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Helpers for tests, which have no run loop of their own.
namespace pf::testing {

// Runs main-queue blocks on the calling (main) thread until the main queue is empty and no other queue has work in
// progress that could add to it. Answers how many blocks ran.
size_t runMainUntilIdle();

// Runs main-queue blocks until predicate() holds or timeout seconds pass; answers whether it holds. The time-out is
// on pf::Clock: in virtual time, once nothing is left to run the clock moves on to the next thing due, so the wait
// costs no real time.
bool runMainUntil(const std::function<bool()>& predicate, double timeout);

// Virtual time: runs the present instant to quiescence without moving the clock, as Clock::advance runs each
// instant it passes (every block due now, and all the work they hand on). Nothing in real time.
void settleVirtualClock();

// One-instance services register how to drop their instance, so that tests can start from a clean process state.
// A second registration under the same name replaces the first.
void registerSharedInstanceReset(const std::string& name, std::function<void()> reset);
// Runs every registered reset, the latest registered first.
void resetSharedInstances();

} // namespace pf::testing
