/*
 * Passes the object changes of a managed object context on to registered notifiers. The table
 * holds them weakly, so registering doesn't keep a notifier alive, and dead entries are dropped
 * when one is added or removed. notify copies the live notifiers under the lock and calls them
 * after releasing it.
 */
#include "podcasts/Classes/Database/MTLibraryChangeMonitor.h"

#include "platform/dispatch/Testing.h"

#include <algorithm>

namespace {

std::mutex sharedLock;
std::shared_ptr<MTLibraryChangeMonitor> shared;

} // namespace

std::shared_ptr<MTLibraryChangeMonitor> MTLibraryChangeMonitor::sharedInstance()
{
    static std::once_flag resetRegistration;
    std::call_once(resetRegistration, [] {
        pf::testing::registerSharedInstanceReset("MTLibraryChangeMonitor", [] {
            std::lock_guard guard(sharedLock);
            shared = nullptr;
        });
    });
    std::lock_guard guard(sharedLock);
    if (!shared)
        shared = std::shared_ptr<MTLibraryChangeMonitor>(new MTLibraryChangeMonitor);
    return shared;
}

// Null is ignored and a notifier already in the table is not added twice, so it gets one round of
// calls per notification.
void MTLibraryChangeMonitor::addChangeNotifier(const std::shared_ptr<MTLibraryChangeNotifier>& notifier)
{
    if (!notifier)
        return;
    std::lock_guard guard(m_lock);
    std::erase_if(m_notifiers, [](auto& entry) { return entry.expired(); });
    bool present
        = std::any_of(m_notifiers.begin(), m_notifiers.end(), [&](auto& entry) { return entry.lock() == notifier; });
    if (!present)
        m_notifiers.push_back(notifier);
}

// Passing null removes just the expired entries.
void MTLibraryChangeMonitor::removeChangeNotifier(const std::shared_ptr<MTLibraryChangeNotifier>& notifier)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_notifiers, [&](auto& entry) {
        auto held = entry.lock();
        return !held || held == notifier;
    });
}

// Returns a copy, which may still contain expired entries.
MTLibraryChangeMonitor::NotifierTable MTLibraryChangeMonitor::notifiers() const
{
    std::lock_guard guard(m_lock);
    return m_notifiers;
}

// Replaces the whole table as given, without the duplicate check of addChangeNotifier.
void MTLibraryChangeMonitor::setNotifiers(NotifierTable notifiers)
{
    std::lock_guard guard(m_lock);
    m_notifiers = std::move(notifiers);
}

void MTLibraryChangeMonitor::notify(const pf::Notification& notification)
{
    // Strong references keep the notifiers alive during the calls. Since the lock is free by then,
    // a notifier may add or remove entries from its callback; one removed meanwhile still gets
    // this notification.
    std::vector<std::shared_ptr<MTLibraryChangeNotifier>> snapshot;
    {
        std::lock_guard guard(m_lock);
        for (auto& entry : m_notifiers) {
            if (auto notifier = entry.lock())
                snapshot.push_back(std::move(notifier));
        }
    }
    // A notification whose object is not a context is dropped.
    auto context = std::dynamic_pointer_cast<pf::ManagedObjectContext>(notification.object());
    if (!context)
        return;
    auto& userInfo = notification.userInfo();
    auto deleted = userInfo[pf::DeletedObjectsKey].setValue();
    auto updated = userInfo[pf::UpdatedObjectsKey].setValue();
    auto inserted = userInfo[pf::InsertedObjectsKey].setValue();
    // One notifier gets its deletions, updates and insertions, in that order, before the next is
    // called. Empty sets are skipped, so a change with insertions only makes one call per
    // notifier.
    for (auto& notifier : snapshot) {
        if (!deleted.isEmpty())
            notifier->contextDidDeleteObjects(*context, deleted);
        if (!updated.isEmpty())
            notifier->contextDidUpdateObjects(*context, updated);
        if (!inserted.isEmpty())
            notifier->contextDidInsertObjects(*context, inserted);
    }
}
