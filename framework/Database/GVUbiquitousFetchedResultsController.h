#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/persistence/FetchedResultsController.h"

#include <memory>

// A fetched results controller that resets its context and fetches again whenever a store is added to or removed
// from its context's coordinator. The refetch runs on the queue that was current at creation (the main queue for a
// controller made outside any queue); a notification from another thread waits until the refetch has run there.
class GVUbiquitousFetchedResultsController : public pf::FetchedResultsController {
public:
    static std::shared_ptr<GVUbiquitousFetchedResultsController> initWithFetchRequest(pf::FetchRequestRef,
        std::shared_ptr<pf::ManagedObjectContext>, const pf::String& sectionNameKeyPath = pf::String(),
        const pf::String& cacheName = pf::String());
    ~GVUbiquitousFetchedResultsController() override;

    pf::String className() const override { return "GVUbiquitousFetchedResultsController"; }

    const pf::dispatch::QueueRef& queue() const { return m_queue; }
    void setQueue(pf::dispatch::QueueRef queue) { m_queue = std::move(queue); }

    void coordinatorWillRemoveStore(const pf::Notification&);

    // Use initWithFetchRequest(); public only for make_shared.
    GVUbiquitousFetchedResultsController(pf::FetchRequestRef, std::shared_ptr<pf::ManagedObjectContext>,
        const pf::String& sectionNameKeyPath, const pf::String& cacheName);

private:
    void resetAndFetch();

    pf::dispatch::QueueRef m_queue;
    pf::NotificationCenter::Token m_storesObserver;
};
