/*
 * Turns the current fetch results into a difference against the uuids kept from the previous
 * report. startObserving and later store changes both end in notifyObservers, which reads the
 * objects inside a perform, replaces the stored set and order under m_uuidLock, and calls the
 * handlers once the lock is released. The setters write the same state, so calling them moves the
 * baseline of the next report.
 */
#include "podcasts/Classes/Database/Updater/MTUuidQueryObserver.h"

pf::String MTUuidQueryObserver::addResultsChangedHandler(ResultsChangedHandler handler)
{
    // The wrapped type must stay exactly ResultsChangedHandler: the any_cast in notifyObservers
    // gives null for another type and skips the handler.
    return MTBaseQueryObserver::addResultsChangedHandler(Handler(std::move(handler)));
}

void MTUuidQueryObserver::startObserving()
{
    // A failed fetch reports nothing: handlers would otherwise hear that every known uuid was deleted.
    if (performFetch())
        notifyObservers();
}

void MTUuidQueryObserver::controllerDidChangeContent(pf::FetchedResultsController& controller)
{
    if (controller.delegate())
        notifyObservers();
}

void MTUuidQueryObserver::notifyObservers()
{
    std::optional<pf::Set> deletedIds;
    pf::Set insertedIds;
    bool changed = false;
    // The comparison and the bookkeeping happen in one perform, so two reports never interleave them.
    results([&](const std::vector<pf::ManagedObjectRef>& objects) {
        std::vector<pf::String> newOrder;
        newOrder.reserve(objects.size());
        pf::Set newSet;
        for (const auto& object : objects) {
            pf::Value uuid = object->valueForKey("uuid");
            // A uuid that is not a string still takes a slot, so the order has one entry per
            // object.
            newOrder.push_back(uuid.isString() ? uuid.stringValue() : pf::String());
            newSet.add(uuid);
        }
        std::lock_guard<std::mutex> locked(m_uuidLock);
        if (m_uuidSet) {
            deletedIds = pf::Set();
            for (const auto& uuid : *m_uuidSet) {
                if (!newSet.contains(uuid))
                    deletedIds->add(uuid);
            }
        }
        for (const auto& uuid : newSet) {
            if (!m_uuidSet || !m_uuidSet->contains(uuid))
                insertedIds.add(uuid);
        }
        // Stored [A, B] and new [B, C] give deleted {A} and inserted {C}; [B, A] gives two empty
        // sets but still counts, by order. A first report counts even with no objects, since an
        // unset order differs from an empty one.
        changed = (deletedIds && !deletedIds->isEmpty()) || !insertedIds.isEmpty() || m_uuidOrder != newOrder;
        m_uuidSet = std::move(newSet);
        m_uuidOrder = std::move(newOrder);
    });
    if (!changed)
        return;
    // Runs outside m_uuidLock, which is not recursive, so a handler may call uuidSet() or
    // uuidOrder() without deadlock.
    for (const auto& [token, handler] : handlers()) {
        if (auto* call = std::any_cast<ResultsChangedHandler>(&handler))
            (*call)(deletedIds, insertedIds);
    }
}

std::optional<pf::Set> MTUuidQueryObserver::uuidSet() const
{
    std::lock_guard<std::mutex> locked(m_uuidLock);
    return m_uuidSet;
}

void MTUuidQueryObserver::setUuidSet(std::optional<pf::Set> uuidSet)
{
    std::lock_guard<std::mutex> locked(m_uuidLock);
    m_uuidSet = std::move(uuidSet);
}

std::optional<std::vector<pf::String>> MTUuidQueryObserver::uuidOrder() const
{
    std::lock_guard<std::mutex> locked(m_uuidLock);
    return m_uuidOrder;
}

void MTUuidQueryObserver::setUuidOrder(std::optional<std::vector<pf::String>> uuidOrder)
{
    std::lock_guard<std::mutex> locked(m_uuidLock);
    m_uuidOrder = std::move(uuidOrder);
}
