/*
 * Keeps a fetched results controller in step with the stores behind its context. The factory makes
 * the controller and registers a block for store changes; the block hands each notification to
 * coordinatorWillRemoveStore(), which drops those of other coordinators and brings the rest to
 * m_queue before resetAndFetch() runs. The destructor ends the registration.
 */
#include "framework/Database/GVUbiquitousFetchedResultsController.h"

#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistentStoreCoordinator.h"

GVUbiquitousFetchedResultsController::GVUbiquitousFetchedResultsController(pf::FetchRequestRef request,
    std::shared_ptr<pf::ManagedObjectContext> context, const pf::String& sectionNameKeyPath,
    const pf::String& cacheName)
    : pf::FetchedResultsController(std::move(request), std::move(context), sectionNameKeyPath, cacheName)
    , m_queue(pf::dispatch::Queue::current())
{
    // Outside any queue there is nowhere to come back to; the main queue is where controllers are used.
    if (!m_queue)
        m_queue = pf::dispatch::Queue::main();
}

std::shared_ptr<GVUbiquitousFetchedResultsController> GVUbiquitousFetchedResultsController::initWithFetchRequest(
    pf::FetchRequestRef request, std::shared_ptr<pf::ManagedObjectContext> context,
    const pf::String& sectionNameKeyPath, const pf::String& cacheName)
{
    auto controller = std::make_shared<GVUbiquitousFetchedResultsController>(
        std::move(request), std::move(context), sectionNameKeyPath, cacheName);
    // The block holds the controller weakly. A strong reference would keep it alive for as long as
    // it is registered, and the destructor that removes the observer would never run.
    std::weak_ptr<GVUbiquitousFetchedResultsController> weakController = controller;
    controller->m_storesObserver = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::PersistentStoreCoordinatorStoresDidChangeNotification, nullptr, nullptr,
        [weakController](const pf::Notification& notification) {
            if (auto strong = weakController.lock())
                strong->coordinatorWillRemoveStore(notification);
        });
    return controller;
}

GVUbiquitousFetchedResultsController::~GVUbiquitousFetchedResultsController()
{
    if (m_storesObserver)
        pf::NotificationCenter::defaultCenter()->removeObserver(m_storesObserver);
}

void GVUbiquitousFetchedResultsController::resetAndFetch()
{
    // The reset comes first, so that the fetch builds its results from the present stores and not
    // from objects already registered in the context. Managed objects that callers still hold from
    // this context must not be used afterwards.
    managedObjectContext()->reset();
    performFetch();
}

void GVUbiquitousFetchedResultsController::coordinatorWillRemoveStore(const pf::Notification& notification)
{
    auto coordinator = std::dynamic_pointer_cast<pf::PersistentStoreCoordinator>(notification.object());
    // The observer is registered without a sender, so changes of other coordinators arrive here
    // too and are dropped.
    if (!coordinator || coordinator != managedObjectContext()->persistentStoreCoordinator())
        return;
    auto queue = m_queue;
    // A sync onto the queue that is already running would wait for itself, so in that case the
    // work is done in place.
    if (!queue || queue->isCurrent()) {
        resetAndFetch();
        return;
    }
    auto self = std::static_pointer_cast<GVUbiquitousFetchedResultsController>(shared_from_this());
    queue->sync([self] { self->resetAndFetch(); });
}
