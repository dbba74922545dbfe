/*
 * Keeps a map of episode observers in step with the podcasts of the main query. A change of the
 * podcast results queues a rebuild on the work queue: the old observers are stopped and dropped,
 * then one is built, registered and started for each podcast uuid read from the main results. An
 * observer's report comes back through its handler onto the same work queue, where the subclass's
 * handling runs. The map has its own lock, and fetching or reading an observer's results is done
 * outside it.
 */
#include "podcasts/Classes/Database/Updater/MTPodcastAndEpisodeProcessor.h"

#include "platform/foundation/Exception.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Database/Updater/MTUuidQueryObserver.h"

#include <mutex>

pf::String MTPodcastAndEpisodeProcessor::entityName()
{
    return kMTPodcastEntityName;
}

void MTPodcastAndEpisodeProcessor::resultsChangedWithDeletedIds(const std::optional<pf::Set>&, const pf::Set&)
{
    updateEpisodePredicates();
}

pf::PredicateRef MTPodcastAndEpisodeProcessor::podcastPredicate()
{
    pf::Exception::raise(pf::InternalInconsistencyException, "podcastPredicate must be implemented by subclasses");
}

pf::PredicateRef MTPodcastAndEpisodeProcessor::episodePredicateForPodcast(const pf::String&)
{
    pf::Exception::raise(
        pf::InternalInconsistencyException, "episodePredicateForPodcast must be implemented by subclasses");
}

void MTPodcastAndEpisodeProcessor::episodeResultsChangedForPodcast(
    const pf::String&, const std::optional<pf::Set>&, const pf::Set&)
{
    pf::Exception::raise(pf::InternalInconsistencyException, "episodeResultsChanged must be implemented by subclasses");
}

std::shared_ptr<MTBaseQueryObserver> MTPodcastAndEpisodeProcessor::createEpisodeObserverForPodcastUuid(
    const pf::String& podcastUuid, const pf::PredicateRef& predicate,
    const std::vector<pf::SortDescriptor>& sortDescriptors)
{
    auto observer = MTUuidQueryObserver::initWithEntityName(kMTEpisodeEntityName, predicate, sortDescriptors);
    // Held weakly: the processor owns the observer, and a strong hold would keep both for ever once a host lets
    // the processor go.
    auto weak = weakSelf<MTPodcastAndEpisodeProcessor>();
    observer->addResultsChangedHandler(
        [weak, podcastUuid](const std::optional<pf::Set>& deletedIds, const pf::Set& insertedIds) {
            // The strong hold taken here passes into the queued block, so the processor lives
            // until that block has run.
            auto processor = weak.lock();
            if (!processor)
                return;
            processor->enqueueWorkBlock([processor, podcastUuid, deletedIds, insertedIds] {
                processor->episodeResultsChangedForPodcast(podcastUuid, deletedIds, insertedIds);
            });
        });
    return observer;
}

void MTPodcastAndEpisodeProcessor::updateEpisodePredicates()
{
    auto processor = self<MTPodcastAndEpisodeProcessor>();
    enqueueWorkBlock([processor] {
        {
            std::lock_guard<pf::RecursiveLock> locked(processor->m_episodeObserversLock);
            // Stopped before being dropped, because another holder, such as a list from
            // episodeObservers(), may keep an observer alive past the clear.
            for (auto& [uuid, observer] : processor->m_episodeObservers)
                observer->stop();
            processor->m_episodeObservers.clear();
        }
        // The lock is released by now: podcastUuids() waits on the main query's context and each
        // new observer fetches when it starts.
        for (const auto& uuid : processor->podcastUuids())
            processor->addEpisodeObserverForPodcast(uuid);
    });
}

void MTPodcastAndEpisodeProcessor::addEpisodeObserverForPodcast(const pf::String& podcastUuid)
{
    pf::PredicateRef predicate = episodePredicateForPodcast(podcastUuid);
    // A false predicate matches no episode, so the podcast still gets a registered observer that
    // can be found and stopped, only with empty results.
    if (!predicate)
        predicate = Predicate_MTAdditions::falsePredicate();
    auto sortDescriptors = episodeSortDescriptorsForPodcast(podcastUuid);
    auto observer = createEpisodeObserverForPodcastUuid(podcastUuid, predicate, sortDescriptors);
    observer->setIdentifier(podcastUuid);
    {
        std::lock_guard<pf::RecursiveLock> locked(m_episodeObserversLock);
        // Registered before it starts, so that a report made during startObserving() already finds
        // the observer under its uuid.
        m_episodeObservers[podcastUuid] = observer;
    }
    observer->startObserving();
}

void MTPodcastAndEpisodeProcessor::removeEpisodeObserverForPodcast(const pf::String& podcastUuid)
{
    std::lock_guard<pf::RecursiveLock> locked(m_episodeObserversLock);
    auto found = m_episodeObservers.find(podcastUuid);
    if (found == m_episodeObservers.end())
        return;
    found->second->stop();
    m_episodeObservers.erase(found);
}

std::shared_ptr<MTBaseQueryObserver> MTPodcastAndEpisodeProcessor::episodeObserverForPodcastUuid(
    const pf::String& podcastUuid) const
{
    std::lock_guard<pf::RecursiveLock> locked(m_episodeObserversLock);
    auto found = m_episodeObservers.find(podcastUuid);
    return found == m_episodeObservers.end() ? nullptr : found->second;
}

std::vector<pf::String> MTPodcastAndEpisodeProcessor::podcastUuids()
{
    std::vector<pf::String> uuids;
    // The block has run by the time results() returns, which is why it can fill the local vector
    // by reference.
    results([&](const std::vector<pf::ManagedObjectRef>& podcasts) {
        for (const auto& podcast : podcasts) {
            pf::Value uuid = podcast->valueForKey(kPodcastUuid);
            // A podcast whose uuid is not a string is left out, as no observer could be keyed by
            // it.
            if (uuid.isString())
                uuids.push_back(uuid.stringValue());
        }
    });
    return uuids;
}

pf::Set MTPodcastAndEpisodeProcessor::episodeUuids() const
{
    // Read outside the lock: each observer waits on its context, whose queue may be waiting for this lock.
    pf::Set uuids;
    // The list is a copy whose shared pointers keep the observers alive while they are read, even
    // if a rebuild drops them from the map meanwhile.
    for (const auto& [podcastUuid, observer] : episodeObservers()) {
        for (const auto& uuid : observer->uuids())
            uuids.add(uuid);
    }
    return uuids;
}

MTPodcastAndEpisodeProcessor::EpisodeObservers MTPodcastAndEpisodeProcessor::episodeObservers() const
{
    std::lock_guard<pf::RecursiveLock> locked(m_episodeObserversLock);
    return { m_episodeObservers.begin(), m_episodeObservers.end() };
}

void MTPodcastAndEpisodeProcessor::setEpisodeObservers(const EpisodeObservers& observers)
{
    std::lock_guard<pf::RecursiveLock> locked(m_episodeObserversLock);
    // Replaces the whole map, but neither stops the observers that leave it nor starts the ones
    // that enter.
    m_episodeObservers = { observers.begin(), observers.end() };
}
