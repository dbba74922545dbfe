#pragma once

#include "podcasts/Classes/Database/Updater/MTPodcastAndEpisodeProcessor.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

class MTEpisode;

// Derived-value keys of a podcast; each value is an unsigned number, absent when not computed or without episodes.
inline constexpr const char* kCountOfNewEpisodesKey = "kCountOfNewEpisodesKey";
inline constexpr const char* kCountOfUnplayedEpisodesKey = "kCountOfUnplayedEpisodesKey";
inline constexpr const char* kCountOfMyMediaEpisodesKey = "kCountOfMyMediaEpisodesKey";

// The library's derived-property processor. For every non-hidden podcast it keeps three counts from the podcast's
// episodes (new, unplayed on the unplayed tab, my media on the unplayed tab), tells its handlers on the main queue
// when a podcast's counts change, and keeps the episodes' unplayedTab, userEpisode, listenNowEpisode and isNew
// flags, with the podcast's next episode, in the store. Nothing in the bundle starts it: until start(), every count
// reads as absent. Counts may be read from any thread.
class MTPodcastDerivedPropertyObserver : public MTPodcastAndEpisodeProcessor {
public:
    using Episodes = std::vector<pf::ManagedObjectRef>;
    // Called on the main queue with a copy of the podcast's derived values, taken when the call runs.
    using DerivedPropertyChangeHandler
        = std::function<void(const pf::String& podcastUuid, const pf::Dictionary& derivedProperties)>;

    static std::shared_ptr<MTPodcastDerivedPropertyObserver> sharedInstance()
    {
        return sharedInstanceOf<MTPodcastDerivedPropertyObserver>("MTPodcastDerivedPropertyObserver");
    }

    // ---- Processor parts.
    std::shared_ptr<MTBaseQueryObserver> createQueryObserver() override;
    pf::PredicateRef podcastPredicate() override;
    pf::PredicateRef episodePredicateForPodcast(const pf::String& podcastUuid) override;
    std::vector<pf::SortDescriptor> episodeSortDescriptorsForPodcast(const pf::String& podcastUuid) override;
    std::shared_ptr<MTBaseQueryObserver> createEpisodeObserverForPodcastUuid(
        const pf::String& podcastUuid, const pf::PredicateRef&, const std::vector<pf::SortDescriptor>&) override;

    // ---- Own work.
    // Reconciles the known podcasts with the main query's snapshots, on the work queue.
    void updateEpisodePredicateForChangedResults(const std::vector<pf::Dictionary>& snapshots);
    // A statistics hook, called with the podcasts of every main-query report; it keeps nothing.
    void reportStatsForPodcasts(const Episodes& podcasts);
    // Recounts the podcast and brings its episode flags up to date.
    void episodeResultsChangedForPodcastUuid(const pf::String& podcastUuid);
    // Inside a perform on ctx. Queues the store update of the stale flags on the private-queue context, in the batch
    // of flag updates described below.
    void updateFlagForEpisodes(const Episodes&, const pf::PredicateRef& predicateForUnplayedTab,
        const pf::PredicateRef& predicateForUserEpisodes, const pf::String& podcastUuid, pf::ManagedObjectContext& ctx);

    // The unplayed-tab and user-episode predicates of a podcast from its resolved settings, kept while those stay
    // (unless they bound episodes by day, which depends on the day the predicate is made).
    struct EpisodePredicates {
        int64_t limit { 0 };
        bool deletePlayed { false };
        pf::PredicateRef unplayedTab;
        pf::PredicateRef userEpisodes;
    };
    EpisodePredicates episodePredicatesForPodcast(const pf::String& podcastUuid, pf::ManagedObjectContext& ctx);

    // ---- Counts.
    // Always 0: the stored new-episode count is read with derivedPropertyValueForKey.
    pf::Value countOfNewEpisodesForPodcast(const pf::String&) const { return pf::Value(uint64_t(0)); }
    pf::Value countOfUnplayedEpisodesForPodcast(const pf::String& podcastUuid) const;
    pf::Value countOfMyMediaEpisodesForPodcast(const pf::String& podcastUuid) const;
    // A copy of the podcast's derived values, taken under their lock; the (empty) entry is made when missing.
    pf::Dictionary derivedPropertiesForPodcast(const pf::String& podcastUuid);
    // None for a null or empty uuid.
    pf::Value derivedPropertyValueForKey(const pf::String& key, const pf::String& podcastUuid) const;
    // Whether the value changed; none removes the key. NO for a null or empty uuid.
    bool setDerivedPropertyValue(const pf::Value&, const pf::String& key, const pf::String& podcastUuid);
    // The last seen podcast attributes the counts depend on (work queue only).
    pf::Value dependentPropertyForKey(const pf::String& key, const pf::String& podcastUuid) const;
    void setDependentPropertyValue(const pf::Value&, const pf::String& key, const pf::String& podcastUuid);
    void notifyObserversForPodcast(const pf::String& podcastUuid);

    std::vector<std::pair<pf::String, DerivedPropertyChangeHandler>> handlers() const;
    pf::String addDerivedPropertyChangeHandler(DerivedPropertyChangeHandler);
    // An empty token does nothing.
    void removeDerivedPropertyChangeHandler(const pf::String& token);

    // Uuids of the podcasts currently known to the reconciliation (work queue only).
    std::vector<pf::String> knownPodcastUuids() const;
    const std::vector<pf::String>& podcastDependencies() const { return m_podcastDependencies; }

    // ---- Counting over one podcast's episodes (newest first); none for an empty list.
    static std::optional<uint64_t> countOfNewEpisodesForEpisodes(const Episodes&);
    static std::optional<uint64_t> countOfUnplayedEpisodesForEpisodes(
        const Episodes&, const pf::PredicateRef& predicateForEpisodesOnUnplayedTab);
    static std::optional<uint64_t> countOfUnplayedMediaEpisodesForEpisodes(
        const Episodes&, const pf::PredicateRef& predicateForEpisodesOnUnplayedTab);
    static std::optional<uint64_t> countOfMyMediaEpisodesForEpisodes(
        const Episodes&, const pf::PredicateRef& predicateForMyEpisodes);
    static std::optional<uint64_t> countOfAudioEpisodesForEpisodes(const Episodes&);
    static std::optional<uint64_t> countOfSavedEpisodesForEpisodes(const Episodes&);
    static std::optional<uint64_t> countOfFeedEpisodesForEpisodes(const Episodes&);
    static std::optional<uint64_t> countOfUserEpisodesForEpisodes(
        const Episodes&, const pf::PredicateRef& predicateForUserEpisodes);
    static std::optional<pf::Date> dateOfNewestEpisodeForEpisodes(const Episodes&);
    static pf::String uuidOfNewestEpisodeForEpisodes(const Episodes&);

    // How many podcasts' episode lists stay loaded between recounts; the episodes of the podcasts recounted less
    // recently turn back into faults (their values are read again, in one store read, at their next recount).
    size_t loadedEpisodeListsLimit() const { return m_loadedLimit; }
    void setLoadedEpisodeListsLimit(size_t limit) { m_loadedLimit = limit; }

    pf::String className() const override { return "MTPodcastDerivedPropertyObserver"; }

protected:
    void init() override;

private:
    friend class MTSingleton;
    MTPodcastDerivedPropertyObserver() = default;

    struct DerivedValues {
        mutable std::mutex lock;
        pf::Dictionary values;
    };
    std::shared_ptr<DerivedValues> derivedValues(const pf::String& podcastUuid, bool create) const;

    // What one pass over a podcast's episodes finds of each: the counts and the flag check use it.
    struct Verdict {
        bool isNew { false };
        bool external { false };
        bool onTab { false };
        bool onUnplayedTab { false };
        bool user { false };
    };
    static std::vector<Verdict> verdictsForEpisodes(const Episodes&, const pf::PredicateRef& predicateForUnplayedTab,
        const pf::PredicateRef& predicateForUserEpisodes);
    void updateFlags(const Episodes&, const std::vector<Verdict>&, const pf::PredicateRef& predicateForUnplayedTab,
        const pf::PredicateRef& predicateForUserEpisodes, const pf::String& podcastUuid, pf::ManagedObjectContext& ctx);

    DerivedPropertyChangeHandler handlerForToken(const pf::String& token) const;

    // Reports of the main query that arrive while one reconciliation is queued are folded into it: each podcast is
    // reconciled once per batch of store changes, with the latest snapshots.
    void queueReconciliation(std::vector<pf::Dictionary> snapshots);

    // The stale flags that recounts find are written in batches rather than one save per podcast, since every
    // save is heard by every podcast's episode query: a batch collects what the recounts of one pass find (the
    // pass that observes the library at start-up, or the recounts that one save causes) and is written once the
    // pass is over, in a few saves of at most flagUpdatesPerSave podcasts each.
    struct FlagUpdate {
        pf::String podcastUuid;
        std::vector<pf::String> staleEpisodes;
        pf::PredicateRef unplayedPredicate;
        pf::PredicateRef userPredicate;
        pf::String nextUuid;
    };
    struct FlagBatch {
        std::shared_ptr<pf::ManagedObjectContext> context;
        std::vector<FlagUpdate> updates;
    };
    static constexpr size_t flagUpdatesPerSave = 250;
    void queueFlagUpdate(const std::shared_ptr<pf::ManagedObjectContext>&, FlagUpdate);
    // On the context's queue.
    void writeFlagUpdates(pf::ManagedObjectContext&);
    void writeFlagUpdateGroup(pf::ManagedObjectContext&, const std::vector<FlagUpdate>&);

    // On the episode observers' context, after a podcast's recount: it becomes the most recently counted, and the
    // episodes of the podcasts beyond the limit become faults.
    void keepEpisodesLoaded(const pf::String& podcastUuid, pf::ManagedObjectContext&);
    // The same for episodes read outside a recount (the flag writes): those of podcasts not kept loaded become faults.
    void releaseEpisodesNotKeptLoaded(std::vector<pf::String> podcastUuids, pf::ManagedObjectContext&);
    void turnEpisodesIntoFaults(const std::vector<pf::String>& podcastUuids, pf::ManagedObjectContext&);

    std::atomic<size_t> m_loadedLimit { 500 };
    std::mutex m_loadedLock;
    std::list<pf::String> m_loadedOrder; // most recently counted first
    std::unordered_map<pf::String, std::list<pf::String>::iterator> m_loadedPositions;
    mutable std::mutex m_cacheLock;
    mutable std::unordered_map<pf::String, std::shared_ptr<DerivedValues>> m_cache;
    mutable std::mutex m_handlersLock;
    std::vector<std::pair<pf::String, DerivedPropertyChangeHandler>> m_handlers;
    // Recounts come from the work queue and the private context's queue.
    std::mutex m_predicatesLock;
    std::unordered_map<pf::String, EpisodePredicates> m_predicates;
    std::mutex m_reconciliationLock;
    bool m_reconciliationQueued { false };
    std::vector<pf::Dictionary> m_pendingSnapshots;
    std::mutex m_flagBatchesLock;
    std::vector<FlagBatch> m_flagBatches; // one per context with updates waiting
    // Work queue only.
    std::unordered_map<pf::String, pf::Dictionary> m_podcastCache;
    std::vector<pf::String> m_podcastDependencies;
};
