/*
 * Keeps a query over a managed object context through a fetched-results controller.
 * setUpWithFetchRequest makes the controller and has to come first, because fetching, reading and
 * stopping go through it. startObserving then fetches, and from there on a new predicate fetches
 * again. The request and the fetched objects are touched inside performs on the context, while the
 * handler table has a lock of its own. Handlers are only stored here; calling them is left to
 * subclasses.
 */
#include "podcasts/Classes/Database/Updater/MTBaseQueryObserver.h"

#include "platform/foundation/UUID.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTDB.h"

#include <mutex>

namespace MTQueryObserverContexts {

std::shared_ptr<pf::ManagedObjectContext> mainOrPrivateContext()
{
    return MTDB::sharedInstance()->mainOrPrivateContext();
}

std::shared_ptr<pf::ManagedObjectContext> context(bool background)
{
    return background ? MTDB::sharedInstance()->privateQueueContext() : MTDB::sharedInstance()->mainQueueContext();
}

} // namespace MTQueryObserverContexts

MTBaseQueryObserver::~MTBaseQueryObserver() = default;

pf::FetchRequestRef MTBaseQueryObserver::fetchRequestForEntityName(const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors,
    bool returnObjectsAsFaults)
{
    auto request = pf::FetchRequest::fetchRequestWithEntityName(entityName);
    request->setPredicate(predicate);
    request->setSortDescriptors(sortDescriptors);
    request->setReturnsObjectsAsFaults(returnObjectsAsFaults);
    return request;
}

pf::FetchRequestRef MTBaseQueryObserver::fetchRequestForEntityName(const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors, uint64_t batchSize,
    const std::vector<pf::String>& propertiesToFetch)
{
    auto request = pf::FetchRequest::fetchRequestWithEntityName(entityName);
    request->setPredicate(predicate);
    request->setFetchBatchSize(batchSize);
    request->setSortDescriptors(sortDescriptors);
    // With a property list the objects come back as faults and only the named properties are asked
    // for; without one they arrive with their values filled in, which spares later trips to the
    // store.
    if (!propertiesToFetch.empty()) {
        request->setReturnsObjectsAsFaults(true);
        request->setPropertiesToFetch({ propertiesToFetch.begin(), propertiesToFetch.end() });
    } else {
        request->setReturnsObjectsAsFaults(false);
    }
    return request;
}

void MTBaseQueryObserver::setUpWithFetchRequest(
    const pf::FetchRequestRef& request, const std::shared_ptr<pf::ManagedObjectContext>& context)
{
    // A new controller has fetched nothing yet, so setPredicate must only change its request until
    // the first fetch.
    m_observing = false;
    m_frc = std::make_shared<pf::FetchedResultsController>(request, context);
    // Needs an observer already owned by a shared_ptr, so this cannot run in a constructor. One
    // that is not a controller delegate casts to null, and the controller then has nobody to
    // report to.
    m_frc->setDelegate(std::dynamic_pointer_cast<pf::FetchedResultsControllerDelegate>(shared_from_this()));
}

std::shared_ptr<pf::ManagedObjectContext> MTBaseQueryObserver::managedObjectContext() const
{
    return m_frc->managedObjectContext();
}

pf::PredicateRef MTBaseQueryObserver::predicate() const
{
    pf::PredicateRef predicate;
    // The request belongs to the context's queue, so it is read there and the predicate is carried
    // out in a local.
    managedObjectContext()->performBlockAndWait([&] { predicate = m_frc->fetchRequest()->predicate(); });
    return predicate;
}

std::vector<pf::SortDescriptor> MTBaseQueryObserver::sortDescriptors() const
{
    std::vector<pf::SortDescriptor> sortDescriptors;
    managedObjectContext()->performBlockAndWait([&] { sortDescriptors = m_frc->fetchRequest()->sortDescriptors(); });
    return sortDescriptors;
}

void MTBaseQueryObserver::setPredicate(const pf::PredicateRef& predicate)
{
    managedObjectContext()->performBlockAndWait([&] { m_frc->fetchRequest()->setPredicate(predicate); });
    // A changed request has no effect on results already fetched, hence the new fetch. It goes
    // through the virtual startObserving, so a subclass that reports after fetching does so here
    // too.
    if (m_observing)
        startObserving();
}

bool MTBaseQueryObserver::performFetch()
{
    pf::ErrorRef error;
    bool fetched = false;
    managedObjectContext()->performBlockAndWait([&] { fetched = m_frc->performFetch(&error); });
    if (!fetched) {
        // The observer counts as observing even when the error is raised: a later setPredicate fetches again.
        m_observing = true;
        // If this call returns, the failure comes back as false, so an override that reports
        // results should test the return value first, as MTAllPropertyChangesQueryObserver does.
        Error_MTAdditions::logAndThrow(error, true);
    }
    m_observing = true;
    return fetched;
}

void MTBaseQueryObserver::startObserving()
{
    // The base only fetches; telling handlers about the first results is up to an override.
    performFetch();
}

void MTBaseQueryObserver::stop()
{
    // Handlers go at once, while the delegate is detached later on the context's queue; a change
    // arriving in between finds an empty table.
    removeAllResultsChangedHandlers();
    m_observing = false;
    // Weak references keep the queued block from prolonging either life. shared_from_this also
    // means that stop() cannot be called from the destructor.
    std::weak_ptr<pf::FetchedResultsController> weakController = m_frc;
    std::weak_ptr<pf::Object> weakObserver = shared_from_this();
    managedObjectContext()->performBlock([weakController, weakObserver] {
        auto controller = weakController.lock();
        if (!controller)
            return;
        auto observer = std::dynamic_pointer_cast<pf::FetchedResultsControllerDelegate>(weakObserver.lock());
        // Detaches only while this observer is still the delegate, so one set in the meantime is
        // left in place.
        if (observer && controller->delegate() == observer)
            controller->setDelegate(nullptr);
    });
}

void MTBaseQueryObserver::results(const ResultsBlock& block) const
{
    managedObjectContext()->performBlockAndWait([&] {
        // Before a successful fetch there is no result list, and the block gets an empty one. The
        // objects belong to the context, so the block should copy out what it needs.
        const std::vector<pf::ManagedObjectRef> objects
            = m_frc->fetchedObjects().value_or(std::vector<pf::ManagedObjectRef> {});
        block(objects);
    });
}

pf::Set MTBaseQueryObserver::uuids() const
{
    pf::Set uuids;
    results([&](const std::vector<pf::ManagedObjectRef>& objects) {
        // The entity must have a "uuid" property; equal values collapse into one entry of the set.
        for (const auto& object : objects)
            uuids.add(object->valueForKey("uuid"));
    });
    return uuids;
}

MTBaseQueryObserver::HandlerTable MTBaseQueryObserver::handlers() const
{
    std::lock_guard<pf::RecursiveLock> locked(m_handlersLock);
    // Returns a copy, so a handler may add or remove handlers while a caller loops over it. A
    // handler removed during such a round can still be called in it.
    return m_handlers;
}

void MTBaseQueryObserver::setHandlers(HandlerTable handlers)
{
    std::lock_guard<pf::RecursiveLock> locked(m_handlersLock);
    m_handlers = std::move(handlers);
}

pf::String MTBaseQueryObserver::addResultsChangedHandler(Handler handler)
{
    pf::String token = pf::UUID::create().string();
    std::lock_guard<pf::RecursiveLock> locked(m_handlersLock);
    // Appending keeps the handlers in the order they were added. The token is what identifies an
    // entry later, as stored callables cannot be compared.
    m_handlers.emplace_back(token, std::move(handler));
    return token;
}

void MTBaseQueryObserver::removeResultsChangedHandler(const pf::String& token)
{
    std::lock_guard<pf::RecursiveLock> locked(m_handlersLock);
    // An unknown or already removed token matches nothing and leaves the table as it is.
    std::erase_if(m_handlers, [&](const auto& entry) { return entry.first == token; });
}

void MTBaseQueryObserver::removeAllResultsChangedHandlers()
{
    std::lock_guard<pf::RecursiveLock> locked(m_handlersLock);
    m_handlers.clear();
}
