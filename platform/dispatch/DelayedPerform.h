#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace pf::dispatch {

// Work performed after a delay on the main run loop, filed under a target and an operation name so that it can be
// cancelled before it runs, the way a view cancels its pending "start seeking" when the touch ends. Any thread may
// file or cancel; the work runs on the main thread, and is dropped without running once cancelled.
void performAfterDelay(const void* target, const std::string& name, double delay, std::function<void()>);
// Cancels the target's pending work of that name; an empty name cancels all of the target's work.
void cancelPreviousPerformRequests(const void* target, const std::string& name = std::string());
size_t pendingPerformRequestCount(const void* target);

} // namespace pf::dispatch
