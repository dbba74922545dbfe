/*
 * Ties a background task to an operation: starting asks the application for a task and files its
 * identifier under the operation's address, and ending takes that entry out and hands the
 * identifier back. The map is the shared state and its mutex guards it; calls to the application
 * are made outside the lock.
 */
#include "framework/Utilities/Operation+ZBBackgrounding.h"

namespace Operation_ZBBackgrounding {

BackgroundTaskRegistry& backgroundTaskRegistry()
{
    static BackgroundTaskRegistry* registry = new BackgroundTaskRegistry; // process-wide, never destroyed
    return *registry;
}

void startBackgroundTask(pf::dispatch::Operation& receiver)
{
    auto application = pf::Application::sharedApplication();
    if (!application->supportsBackgroundTasks())
        return;
    // The expiry handler holds the operation weakly, so a pending task does not prolong the
    // operation's life.
    std::weak_ptr<pf::dispatch::Operation> weakOperation = receiver.weak_from_this();
    auto identifier = application->beginBackgroundTask([weakOperation] {
        if (auto operation = weakOperation.lock()) {
            operation->cancel();
            endBackgroundTask(*operation);
        }
    });
    if (identifier == pf::InvalidBackgroundTask)
        return;
    auto& registry = backgroundTaskRegistry();
    std::lock_guard lock(registry.lock);
    registry.tasks[&receiver] = identifier;
}

void endBackgroundTask(pf::dispatch::Operation& receiver)
{
    pf::BackgroundTaskIdentifier identifier = pf::InvalidBackgroundTask;
    {
        auto& registry = backgroundTaskRegistry();
        std::lock_guard lock(registry.lock);
        auto found = registry.tasks.find(&receiver);
        if (found == registry.tasks.end())
            return;
        identifier = found->second;
        // Finding and erasing under one lock lets a single one of two racing callers get the
        // identifier.
        registry.tasks.erase(found);
    }
    auto application = pf::Application::sharedApplication();
    if (identifier != pf::InvalidBackgroundTask && application->supportsBackgroundTasks())
        application->endBackgroundTask(identifier);
}

} // namespace Operation_ZBBackgrounding
