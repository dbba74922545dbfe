#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/ui/Application.h"

#include <map>
#include <mutex>

namespace Operation_ZBBackgrounding {

// Begins a background task whose expiry cancels the operation and ends the task; the task is kept in the registry
// under the operation's identity (the registry does not keep the operation alive).
void startBackgroundTask(pf::dispatch::Operation& receiver);
// Ends the operation's registered task, if any.
void endBackgroundTask(pf::dispatch::Operation& receiver);

struct BackgroundTaskRegistry {
    std::mutex lock;
    std::map<const pf::dispatch::Operation*, pf::BackgroundTaskIdentifier> tasks;
};
BackgroundTaskRegistry& backgroundTaskRegistry();

} // namespace Operation_ZBBackgrounding
