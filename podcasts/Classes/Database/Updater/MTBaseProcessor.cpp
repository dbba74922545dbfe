/*
 * Ties a live query to a serial work queue. start() makes the queue, and the set-up then builds
 * the query observer, starts it, and adds the timer and the preference watcher if the subclass
 * asks for them. Query changes come back as queued calls of resultsChangedWithDeletedIds, while
 * timer firings and preference changes refresh the predicate. The long-lived callbacks hold the
 * processor weakly, and the shared members are reached through locked accessors.
 */
#include "podcasts/Classes/Database/Updater/MTBaseProcessor.h"

#include "framework/Utilities/GVLogger.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "podcasts/Classes/Database/Updater/MTUuidQueryObserver.h"

#include <cmath>

void MTBaseProcessor::start()
{
    auto queue = pf::dispatch::Queue::create(pf::format("%@SerialQueue", className()).utf8());
    // The queue must be stored before the next line, since enqueueWorkBlock reads it back and
    // drops the block when there is none.
    setWorkQueue(queue);
    // Capturing the bare pointer is enough, because enqueueWorkBlock wraps the block together with
    // a strong reference.
    enqueueWorkBlock([this] { setUp(); });
}

bool MTBaseProcessor::isRunning() const
{
    // True as soon as start() has stored the queue, even if the set-up has not run yet.
    return workQueue() != nullptr;
}

void MTBaseProcessor::setUp()
{
    auto observer = createQueryObserver();
    // Stored before observing starts, because results() and updatePredicate() do nothing while no
    // observer is stored.
    setQueryObserver(observer);
    observer->startObserving();

    const double duration = updatePredicateDuration();
    if (duration != 0) {
        auto timer = pf::dispatch::TimerSource::create(workQueue());
        // The interval in whole nanoseconds, as the timer source is given it; a duration that does not make a
        // sensible count (negative, NaN, too large) gives a one-off refresh.
        const double nanoseconds = duration * 1e9;
        // The test precedes the cast because converting NaN, a negative or a too large double to
        // uint64_t is undefined; 1.8e19 lies just below 2^64. A duration of 0.5 gives 500000000
        // nanoseconds, handed on as 0.5 seconds.
        const uint64_t interval = std::isfinite(nanoseconds) && nanoseconds >= 1 && nanoseconds < 1.8e19
            ? static_cast<uint64_t>(nanoseconds)
            : 0;
        timer->setTimer(0, static_cast<double>(interval) / 1e9, 0);
        // Held weakly: the processor owns the timer.
        auto weak = weakSelf<MTBaseProcessor>();
        // The timer was created on the work queue, so its handler refreshes directly; the
        // preference callback below has to queue the refresh instead.
        timer->setEventHandler([weak] {
            if (auto processor = weak.lock())
                processor->updatePredicate();
        });
        setTimer(timer);
        timer->resume();
    }

    pf::Set keys = defaultPropertiesThatAffectPredicate();
    if (!keys.isEmpty()) {
        auto notifier = MTDefaultsChangeNotifier::create();
        notifier->setProperties(keys);
        auto weak = weakSelf<MTBaseProcessor>();
        notifier->addCallback([weak](const pf::String&, const pf::Value&, const pf::Value&) {
            if (auto processor = weak.lock())
                processor->enqueueWorkBlock([processor] { processor->updatePredicate(); });
        });
        setDefaultsNotifier(notifier);
    }
}

std::shared_ptr<MTBaseQueryObserver> MTBaseProcessor::createQueryObserver()
{
    auto observer = MTUuidQueryObserver::initWithEntityName(entityName(), predicate());
    auto weak = weakSelf<MTBaseProcessor>();
    // The processor owns the observer and the observer owns this handler, so a strong capture
    // would keep all of them alive for good.
    observer->addResultsChangedHandler([weak](const std::optional<pf::Set>& deletedIds, const pf::Set& insertedIds) {
        auto processor = weak.lock();
        if (!processor)
            return;
        // Both sets are copied into the block, since the handler's references may be gone by the
        // time the block runs.
        processor->enqueueWorkBlock(
            [processor, deletedIds, insertedIds] { processor->resultsChangedWithDeletedIds(deletedIds, insertedIds); });
    });
    return observer;
}

void MTBaseProcessor::updatePredicate()
{
    // Without an observer the refresh is skipped; createQueryObserver asks for the current
    // predicate itself when the set-up runs.
    if (auto observer = queryObserver())
        observer->setPredicate(predicate());
}

pf::String MTBaseProcessor::entityName()
{
    // The raise takes the place of a return value, so an override must not call this base version.
    pf::Exception::raise(pf::InternalInconsistencyException, "entityName must be implemented by subclasses");
}

pf::PredicateRef MTBaseProcessor::predicate()
{
    pf::Exception::raise(pf::InternalInconsistencyException, "Predicate must be implemented by subclasses");
}

void MTBaseProcessor::resultsChangedWithDeletedIds(const std::optional<pf::Set>&, const pf::Set&)
{
    pf::Exception::raise(pf::InternalInconsistencyException, "resulstChanged must be implemented by subclasses");
}

void MTBaseProcessor::results(const MTBaseQueryObserver::ResultsBlock& block)
{
    // Without an observer the block is not called at all, which differs from being called with an
    // empty list.
    if (auto observer = queryObserver())
        observer->results(block);
}

void MTBaseProcessor::enqueueWorkBlock(std::function<void()> block)
{
    // Read once into a local, so the test and the use below see the same queue even if start()
    // replaces it in between.
    auto queue = workQueue();
    if (!queue) {
        GVLogger::sharedLogger()->logFile(
            "MTBaseProcessor", 119, "Attempting to enqueue work before processor has been started.");
        return;
    }
    // The processor lives as long as the process; holding it keeps a block from outliving it in tests.
    auto processor = self<MTBaseProcessor>();
    queue->async([processor, block = std::move(block)] { block(); });
}

std::shared_ptr<MTBaseQueryObserver> MTBaseProcessor::queryObserver() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    // The lock covers only the copying of the pointer; the caller's copy keeps the observer alive
    // if it is replaced meanwhile.
    return m_queryObserver;
}

void MTBaseProcessor::setQueryObserver(std::shared_ptr<MTBaseQueryObserver> observer)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_queryObserver = std::move(observer);
}

std::shared_ptr<pf::dispatch::TimerSource> MTBaseProcessor::timer() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return m_timer;
}

void MTBaseProcessor::setTimer(std::shared_ptr<pf::dispatch::TimerSource> timer)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_timer = std::move(timer);
}

std::shared_ptr<MTDefaultsChangeNotifier> MTBaseProcessor::defaultsNotifier() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return m_defaultsNotifier;
}

void MTBaseProcessor::setDefaultsNotifier(std::shared_ptr<MTDefaultsChangeNotifier> notifier)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_defaultsNotifier = std::move(notifier);
}

pf::dispatch::QueueRef MTBaseProcessor::workQueue() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return m_workQueue;
}

void MTBaseProcessor::setWorkQueue(pf::dispatch::QueueRef queue)
{
    std::lock_guard<std::mutex> locked(m_lock);
    // Blocks already queued on an earlier queue are not moved to the new one.
    m_workQueue = std::move(queue);
}
