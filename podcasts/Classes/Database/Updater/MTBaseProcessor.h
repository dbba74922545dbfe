#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/Set.h"
#include "platform/persistence/Predicate.h"
#include "podcasts/Classes/Database/MTSingleton.h"
#include "podcasts/Classes/Database/Updater/MTBaseQueryObserver.h"
#include "podcasts/Classes/Database/Updater/MTDefaultsChangeNotifier.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A one-instance service that keeps one live query over the library store and does its work, whenever the query's
// results change, on a serial work queue of its own. Optionally a repeating timer and a watcher of preference keys
// refresh the query's predicate. Nothing in the bundle starts a processor; a host calls start() once. All processor
// work (set-up, timer firings, predicate refreshes, results-changed work) runs on the work queue in the order it was
// queued; query observer handlers only queue work.
class MTBaseProcessor : public MTSingleton {
public:
    // Makes the work queue ("<class name>SerialQueue") and queues the set-up; returns at once. A second call makes
    // a second queue and query observer that replace the first.
    void start();
    bool isRunning() const;

    // Overridable parts. entityName, predicate and resultsChangedWithDeletedIds raise unless overridden.
    // The base: a uuid observer whose handler queues resultsChangedWithDeletedIds on the work queue.
    virtual std::shared_ptr<MTBaseQueryObserver> createQueryObserver();
    // Gives the query observer the current predicate (which refetches and reports when it observes).
    virtual void updatePredicate();
    // Seconds between predicate refreshes; 0: no timer.
    virtual double updatePredicateDuration() { return 0; }
    virtual pf::String entityName();
    virtual pf::PredicateRef predicate();
    virtual void resultsChangedWithDeletedIds(const std::optional<pf::Set>& deletedIds, const pf::Set& insertedIds);
    // Preference keys whose change refreshes the predicate; empty: no watcher.
    virtual pf::Set defaultPropertiesThatAffectPredicate() { return {}; }

    void results(const MTBaseQueryObserver::ResultsBlock&);
    // Runs the block asynchronously on the work queue; before start() it is dropped with a log line.
    void enqueueWorkBlock(std::function<void()>);

    std::shared_ptr<MTBaseQueryObserver> queryObserver() const;
    void setQueryObserver(std::shared_ptr<MTBaseQueryObserver>);
    std::shared_ptr<pf::dispatch::TimerSource> timer() const;
    void setTimer(std::shared_ptr<pf::dispatch::TimerSource>);
    std::shared_ptr<MTDefaultsChangeNotifier> defaultsNotifier() const;
    void setDefaultsNotifier(std::shared_ptr<MTDefaultsChangeNotifier>);
    pf::dispatch::QueueRef workQueue() const;
    void setWorkQueue(pf::dispatch::QueueRef);

protected:
    MTBaseProcessor() = default;

    // The set-up queued by start(), on the work queue.
    void setUp();

    template <typename T> std::shared_ptr<T> self() { return std::static_pointer_cast<T>(shared_from_this()); }
    template <typename T> std::weak_ptr<T> weakSelf() { return self<T>(); }

private:
    // Guards the four members below, which the work queue writes while any thread may read them.
    mutable std::mutex m_lock;
    std::shared_ptr<MTBaseQueryObserver> m_queryObserver;
    std::shared_ptr<pf::dispatch::TimerSource> m_timer;
    std::shared_ptr<MTDefaultsChangeNotifier> m_defaultsNotifier;
    pf::dispatch::QueueRef m_workQueue;
};
