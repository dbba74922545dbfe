#pragma once

#include "podcasts/Classes/Database/Updater/MTBaseQueryObserver.h"

#include <mutex>
#include <optional>

// A query observer that tells its handlers which object uuids left the results and which entered them since its
// previous report. The first report has no deleted set (none) and every current uuid inserted; a report whose sets
// are empty and whose order did not change calls nobody. Handlers run on the thread of the report: the context's
// queue for store changes, the caller's for startObserving and setPredicate.
class MTUuidQueryObserver : public MTBaseQueryObserver, public MTQueryObserverFactory<MTUuidQueryObserver> {
public:
    using ResultsChangedHandler
        = std::function<void(const std::optional<pf::Set>& deletedIds, const pf::Set& insertedIds)>;

    pf::String addResultsChangedHandler(ResultsChangedHandler);
    void startObserving() override;
    void notifyObservers();
    void controllerDidChangeContent(pf::FetchedResultsController&) override;

    std::optional<pf::Set> uuidSet() const;
    void setUuidSet(std::optional<pf::Set>);
    std::optional<std::vector<pf::String>> uuidOrder() const;
    void setUuidOrder(std::optional<std::vector<pf::String>>);

    pf::String className() const override { return "MTUuidQueryObserver"; }

private:
    friend class MTQueryObserverFactory<MTUuidQueryObserver>;
    MTUuidQueryObserver() = default;

    // Written only inside a perform on the context, so reports from a store change and from a caller's refetch
    // take turns; the mutex serves the accessors, which may be called from anywhere.
    mutable std::mutex m_uuidLock;
    std::optional<pf::Set> m_uuidSet;
    std::optional<std::vector<pf::String>> m_uuidOrder;
};
