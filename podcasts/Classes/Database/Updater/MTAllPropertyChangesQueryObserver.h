#pragma once

#include "podcasts/Classes/Database/Updater/MTBaseQueryObserver.h"

// A query observer that hands each handler the complete current results on every change, each handler inside its
// own blocking perform on the context. A report that starts while its handlers run on that context is dropped.
class MTAllPropertyChangesQueryObserver : public MTBaseQueryObserver,
                                          public MTQueryObserverFactory<MTAllPropertyChangesQueryObserver> {
public:
    using ResultsChangedHandler = std::function<void(const std::vector<pf::ManagedObjectRef>& objects)>;

    pf::String addResultsChangedHandler(ResultsChangedHandler);
    void startObserving() override;
    void notifyObservers();
    void controllerDidChangeContent(pf::FetchedResultsController&) override;

    // Read and written only on the context's queue.
    bool inCallback() const { return m_inCallback; }

    pf::String className() const override { return "MTAllPropertyChangesQueryObserver"; }

private:
    friend class MTQueryObserverFactory<MTAllPropertyChangesQueryObserver>;
    MTAllPropertyChangesQueryObserver() = default;

    bool m_inCallback { false };
};
