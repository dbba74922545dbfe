#pragma once

#include "podcasts/Classes/Database/Updater/MTBaseProcessor.h"

#include <unordered_map>

// A processor whose main query is over podcasts and which keeps one episode query per podcast, keyed by podcast
// uuid. The base rebuilds every episode observer whenever the podcast uuids change; podcastPredicate,
// episodePredicateForPodcast and episodeResultsChangedForPodcast raise unless overridden.
class MTPodcastAndEpisodeProcessor : public MTBaseProcessor {
public:
    using EpisodeObservers = std::vector<std::pair<pf::String, std::shared_ptr<MTBaseQueryObserver>>>;

    pf::String entityName() override;
    pf::PredicateRef predicate() override { return podcastPredicate(); }
    // Rebuilds the episode observers; the sets are not looked at.
    void resultsChangedWithDeletedIds(const std::optional<pf::Set>&, const pf::Set&) override;

    virtual pf::PredicateRef podcastPredicate();
    virtual pf::PredicateRef episodePredicateForPodcast(const pf::String& podcastUuid);
    virtual std::vector<pf::SortDescriptor> episodeSortDescriptorsForPodcast(const pf::String&) { return {}; }
    // The base: a uuid observer whose handler queues episodeResultsChangedForPodcast on the work queue.
    virtual std::shared_ptr<MTBaseQueryObserver> createEpisodeObserverForPodcastUuid(
        const pf::String& podcastUuid, const pf::PredicateRef&, const std::vector<pf::SortDescriptor>&);
    virtual void episodeResultsChangedForPodcast(
        const pf::String& podcastUuid, const std::optional<pf::Set>& deletedIds, const pf::Set& insertedIds);

    // Queues the rebuild of every episode observer on the work queue.
    void updateEpisodePredicates();
    // Creates, registers and starts the episode observer of one podcast (a nil predicate observes nothing).
    void addEpisodeObserverForPodcast(const pf::String& podcastUuid);
    // Stops and drops the podcast's observer, if any.
    void removeEpisodeObserverForPodcast(const pf::String& podcastUuid);
    std::shared_ptr<MTBaseQueryObserver> episodeObserverForPodcastUuid(const pf::String& podcastUuid) const;

    // The main query's podcast uuids, in fetch order.
    std::vector<pf::String> podcastUuids();
    // The union of every episode observer's uuids.
    pf::Set episodeUuids() const;

    EpisodeObservers episodeObservers() const;
    void setEpisodeObservers(const EpisodeObservers&);

protected:
    MTPodcastAndEpisodeProcessor() = default;

private:
    mutable pf::RecursiveLock m_episodeObserversLock;
    std::unordered_map<pf::String, std::shared_ptr<MTBaseQueryObserver>> m_episodeObservers;
};
