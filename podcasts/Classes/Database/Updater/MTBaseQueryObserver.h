#pragma once

#include "platform/dispatch/RecursiveLock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Set.h"
#include "platform/persistence/FetchedResultsController.h"
#include "platform/persistence/SortDescriptor.h"
#include "podcasts/Classes/Database/MTManagedObjectContext.h"

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One live fetch of library objects of one entity, run by a fetched results controller over one of MTDB's
// contexts, with a registry of results-changed handlers. The base keeps the handlers but never calls them; the uuid
// and the full-report observers do. Every touch of the controller runs inside a perform on its context; the calls
// that wait for it (setPredicate, startObserving, results) may come from any thread but that context's own
// blocking callers. Made through the factories of MTQueryObserverFactory.
class MTBaseQueryObserver : public pf::Object, public pf::FetchedResultsControllerDelegate {
public:
    using Handler = std::any;
    using HandlerTable = std::vector<std::pair<pf::String, Handler>>;
    using ResultsBlock = std::function<void(const std::vector<pf::ManagedObjectRef>&)>;

    ~MTBaseQueryObserver() override;

    // Fetch requests of the initialisers. An empty properties list fetches whole objects, not faults.
    static pf::FetchRequestRef fetchRequestForEntityName(const pf::String& entityName, const pf::PredicateRef&,
        const std::vector<pf::SortDescriptor>&, bool returnObjectsAsFaults);
    static pf::FetchRequestRef fetchRequestForEntityName(const pf::String& entityName, const pf::PredicateRef&,
        const std::vector<pf::SortDescriptor>&, uint64_t batchSize, const std::vector<pf::String>& propertiesToFetch);

    const pf::FetchedResultsControllerRef& _frc() const { return m_frc; }
    std::shared_ptr<pf::ManagedObjectContext> managedObjectContext() const;
    pf::PredicateRef predicate() const;
    std::vector<pf::SortDescriptor> sortDescriptors() const;
    // Waits on the context to change the request; then, when observing, fetches and reports again.
    void setPredicate(const pf::PredicateRef&);

    // Fetches, then marks the observer observing (also when the fetch failed, after its error was raised).
    virtual void startObserving();
    // Removes every handler and stops the reports; the controller stays with the observer.
    void stop();

    // Calls the block once, inside a blocking perform on the context, with a copy of the fetched objects.
    void results(const ResultsBlock&) const;
    // The "uuid" values of the current results.
    pf::Set uuids() const;

    HandlerTable handlers() const;
    void setHandlers(HandlerTable);
    // Answers a new token (a UUID string).
    pf::String addResultsChangedHandler(Handler);
    // An unknown token changes nothing.
    void removeResultsChangedHandler(const pf::String& token);
    void removeAllResultsChangedHandlers();

    const pf::String& identifier() const { return m_identifier; }
    void setIdentifier(const pf::String& identifier) { m_identifier = identifier; }
    bool isObserving() const { return m_observing; }
    void setIsObserving(bool observing) { m_observing = observing; }

    pf::String className() const override { return "MTBaseQueryObserver"; }

protected:
    MTBaseQueryObserver() = default;
    // The designated initialiser: a controller over the request in the context, with this observer as delegate.
    void setUpWithFetchRequest(const pf::FetchRequestRef&, const std::shared_ptr<pf::ManagedObjectContext>&);
    // The base's fetch; false when it failed (and logAndThrow returned).
    bool performFetch();

private:
    template <typename T> friend class MTQueryObserverFactory;

    pf::FetchedResultsControllerRef m_frc;
    std::atomic<bool> m_observing { false };
    pf::String m_identifier;
    mutable pf::RecursiveLock m_handlersLock;
    HandlerTable m_handlers;
};

// The initialisers of a query observer class T. All answer an observer that does not observe yet.
template <typename T> class MTQueryObserverFactory {
public:
    static std::shared_ptr<T> initWithEntityName(const pf::String& entityName, const pf::PredicateRef& predicate)
    {
        return initWithEntityName(entityName, predicate, std::vector<pf::SortDescriptor> {});
    }
    // background: MTDB's private-queue context, else its main-queue context.
    static std::shared_ptr<T> initWithEntityName(
        const pf::String& entityName, const pf::PredicateRef& predicate, bool background);
    static std::shared_ptr<T> initWithEntityName(const pf::String& entityName, const pf::PredicateRef& predicate,
        const std::shared_ptr<pf::ManagedObjectContext>& context)
    {
        return initWithFetchRequest(
            MTBaseQueryObserver::fetchRequestForEntityName(entityName, predicate, {}, true), context);
    }
    static std::shared_ptr<T> initWithEntityName(const pf::String& entityName, const pf::PredicateRef& predicate,
        const std::vector<pf::SortDescriptor>& sortDescriptors)
    {
        return initWithEntityName(entityName, predicate, sortDescriptors, true);
    }
    static std::shared_ptr<T> initWithEntityName(const pf::String& entityName, const pf::PredicateRef& predicate,
        const std::vector<pf::SortDescriptor>& sortDescriptors, bool returnObjectsAsFaults)
    {
        return initWithFetchRequest(MTBaseQueryObserver::fetchRequestForEntityName(
            entityName, predicate, sortDescriptors, returnObjectsAsFaults));
    }
    static std::shared_ptr<T> initWithEntityName(const pf::String& entityName, const pf::PredicateRef& predicate,
        const std::vector<pf::SortDescriptor>& sortDescriptors, uint64_t batchSize,
        const std::vector<pf::String>& propertiesToFetch)
    {
        return initWithFetchRequest(MTBaseQueryObserver::fetchRequestForEntityName(
            entityName, predicate, sortDescriptors, batchSize, propertiesToFetch));
    }
    // MTDB's main-or-private context: the main-queue one on the main thread.
    static std::shared_ptr<T> initWithFetchRequest(const pf::FetchRequestRef&);
    static std::shared_ptr<T> initWithFetchRequest(
        const pf::FetchRequestRef& request, const std::shared_ptr<pf::ManagedObjectContext>& context)
    {
        std::shared_ptr<T> observer(new T);
        observer->setUpWithFetchRequest(request, context);
        return observer;
    }
};

// Contexts of the initialisers that do not name one, from MTDB.
namespace MTQueryObserverContexts {
std::shared_ptr<pf::ManagedObjectContext> mainOrPrivateContext();
std::shared_ptr<pf::ManagedObjectContext> context(bool background);
}

template <typename T>
std::shared_ptr<T> MTQueryObserverFactory<T>::initWithEntityName(
    const pf::String& entityName, const pf::PredicateRef& predicate, bool background)
{
    return initWithEntityName(entityName, predicate, MTQueryObserverContexts::context(background));
}

template <typename T>
std::shared_ptr<T> MTQueryObserverFactory<T>::initWithFetchRequest(const pf::FetchRequestRef& request)
{
    return initWithFetchRequest(request, MTQueryObserverContexts::mainOrPrivateContext());
}
