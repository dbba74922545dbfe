#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class GVUpgradeManager;

// Both messages are optional; they arrive on the main thread.
class GVUpgradeManagerDelegate {
public:
    virtual ~GVUpgradeManagerDelegate() = default;
    virtual void upgradeManagerDidFinishLaunchingWithOptions(
        GVUpgradeManager&, const std::shared_ptr<pf::Application>&, const pf::Dictionary& launchOptions)
    {
    }
    virtual void upgradeManagerOpenUrls(GVUpgradeManager&, const std::vector<pf::URL>&) { }
};

// Collects a launch's upgrade tasks on a suspended queue, runs them once the application says so, and when the last
// has finished tells its delegate (not owned), on the main thread, that launching can complete. The thread that
// finished the last task waits for the main thread to have told the delegate. The manager does not restart, and
// with no task at all it never finishes (the task count never changes).
class GVUpgradeManager : public pf::Object {
public:
    GVUpgradeManager(const std::shared_ptr<GVUpgradeManagerDelegate>& delegate,
        std::shared_ptr<pf::Application> application, pf::Dictionary launchOptions);
    ~GVUpgradeManager() override;

    // Refused (false) once the tasks have been started.
    bool addTask(const pf::dispatch::OperationRef&);
    void addPostUpgradeOpenUrl(const pf::URL&);
    void startUpgradeTasks();
    // Cancelled framework operations still send their finished message.
    void cancelUpgradeTasks();

    void startObservingOperationCount();
    void stopObservingOperationCount();
    bool isObservingCount() const;

    const std::shared_ptr<pf::dispatch::OperationQueue>& queue() const { return m_queue; }

    pf::String className() const override { return "GVUpgradeManager"; }

private:
    void operationCountChanged(uint64_t count);
    void finishOnMainThread();

    std::shared_ptr<pf::dispatch::OperationQueue> m_queue;
    std::shared_ptr<pf::Application> m_application;
    pf::Dictionary m_launchOptions;
    mutable std::mutex m_mutex;
    std::vector<pf::URL> m_urls;
    pf::dispatch::OperationQueue::CountObserverToken m_countObserver;
    std::atomic<bool> m_finishing { false };
    std::weak_ptr<GVUpgradeManagerDelegate> m_appDelegate;
};
