#include "podcasts/Classes/Database/Updater/MTAllPropertyChangesQueryObserver.h"

pf::String MTAllPropertyChangesQueryObserver::addResultsChangedHandler(ResultsChangedHandler handler)
{
    return MTBaseQueryObserver::addResultsChangedHandler(Handler(std::move(handler)));
}

void MTAllPropertyChangesQueryObserver::startObserving()
{
    // A failed fetch reports nothing: handlers would otherwise be handed an empty library.
    if (performFetch())
        notifyObservers();
}

void MTAllPropertyChangesQueryObserver::controllerDidChangeContent(pf::FetchedResultsController& controller)
{
    if (controller.delegate())
        notifyObservers();
}

void MTAllPropertyChangesQueryObserver::notifyObservers()
{
    // The flag lives on the context's queue: a report from another thread waits for this one instead of racing
    // it, and one that a handler causes on this queue is dropped.
    managedObjectContext()->performBlockAndWait([&] {
        if (m_inCallback)
            return;
        m_inCallback = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset { m_inCallback };
        for (const auto& [token, handler] : handlers()) {
            if (auto* call = std::any_cast<ResultsChangedHandler>(&handler))
                results(*call);
        }
    });
}
