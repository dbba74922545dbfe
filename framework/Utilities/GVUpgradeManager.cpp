/*
 * Holds upgrade operations on a suspended queue, releases them on request and watches the
 * operation count to learn when they are done. The first count of zero leads to the main thread,
 * where the delegate gets the launch message and then any collected URLs. The mutex guards the
 * URLs and the observer token.
 */
#include "framework/Utilities/GVUpgradeManager.h"

GVUpgradeManager::GVUpgradeManager(const std::shared_ptr<GVUpgradeManagerDelegate>& delegate,
    std::shared_ptr<pf::Application> application, pf::Dictionary launchOptions)
    : m_queue(pf::dispatch::OperationQueue::create("GVUpgradeManager"))
    , m_application(std::move(application))
    , m_launchOptions(std::move(launchOptions))
    , m_appDelegate(delegate)
{
    // Tasks must not run while they are being collected; addTask also reads this state to tell
    // whether it may still accept one.
    m_queue->setSuspended(true);
}

GVUpgradeManager::~GVUpgradeManager()
{
    stopObservingOperationCount();
}

bool GVUpgradeManager::addTask(const pf::dispatch::OperationRef& task)
{
    if (!task || !m_queue->isSuspended())
        return false;
    m_queue->addOperation(task);
    return true;
}

void GVUpgradeManager::addPostUpgradeOpenUrl(const pf::URL& url)
{
    std::lock_guard lock(m_mutex);
    m_urls.push_back(url);
}

void GVUpgradeManager::startUpgradeTasks()
{
    // Observing comes before resuming, or quick tasks could bring the count to zero unseen.
    startObservingOperationCount();
    m_queue->setSuspended(false);
}

void GVUpgradeManager::cancelUpgradeTasks()
{
    m_queue->cancelAllOperations();
}

void GVUpgradeManager::startObservingOperationCount()
{
    std::lock_guard lock(m_mutex);
    // A second observer would replace the token, and the first could then no longer be removed.
    if (m_countObserver)
        return;
    // The observation does not keep the manager alive; a manager that goes stops it in its destructor.
    m_countObserver = m_queue->addOperationCountObserver([this](uint64_t count) { operationCountChanged(count); });
}

void GVUpgradeManager::stopObservingOperationCount()
{
    pf::dispatch::OperationQueue::CountObserverToken token;
    {
        std::lock_guard lock(m_mutex);
        // The token is taken under the lock but removed outside it, so the mutex is not held
        // during the call into the queue. A second caller finds it null and does nothing.
        token = std::move(m_countObserver);
        m_countObserver = nullptr;
    }
    if (token)
        m_queue->removeOperationCountObserver(token);
}

bool GVUpgradeManager::isObservingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_countObserver != nullptr;
}

void GVUpgradeManager::operationCountChanged(uint64_t count)
{
    // The count is tested first so that a non-zero one does not set the flag; the exchange then
    // lets a single zero through.
    if (count != 0 || m_finishing.exchange(true))
        return;
    auto main = pf::dispatch::Queue::main();
    // Called directly here, because a sync from the main thread onto itself would wait forever.
    if (main->isCurrent())
        finishOnMainThread();
    else
        main->sync([this] { finishOnMainThread(); });
}

void GVUpgradeManager::finishOnMainThread()
{
    std::vector<pf::URL> urls;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the delegate is called without the lock and may itself add a URL; one
        // added after this point is not delivered.
        urls = m_urls;
    }
    if (auto delegate = m_appDelegate.lock()) {
        delegate->upgradeManagerDidFinishLaunchingWithOptions(*this, m_application, m_launchOptions);
        if (!urls.empty())
            delegate->upgradeManagerOpenUrls(*this, urls);
    }
    // Runs even when the delegate has gone.
    stopObservingOperationCount();
}
