/*
 * Keeps episode counts and stored episode flags of each podcast in step with the library. A report
 * of the podcasts is copied into snapshots, then reconciled on the work queue, which adds or drops
 * episode observers and recounts podcasts whose settings changed. A recount evaluates the
 * podcast's episodes in one pass, stores three counts, queues writes for flags that disagree and
 * tells the handlers on the main queue. Flag writes are batched per context and saved in groups.
 * Counts, predicates, batches and handlers are locked separately, while m_podcastCache has no lock
 * and is changed by the reconciliation.
 */
#include "podcasts/Classes/Database/Updater/MTPodcastDerivedPropertyObserver.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/UUID.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Database/Updater/MTAllPropertyChangesQueryObserver.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"

#include <algorithm>
#include <unordered_set>

namespace {

using Episodes = MTPodcastDerivedPropertyObserver::Episodes;

// None and zero differ: none means there were no episodes or no predicate to count with, zero that
// episodes exist and none matches. Five episodes without a match give 0, an empty list gives none.
std::optional<uint64_t> countMatching(const Episodes& episodes, const pf::PredicateRef& predicate)
{
    if (episodes.empty() || !predicate)
        return std::nullopt;
    uint64_t count = 0;
    for (const auto& episode : episodes) {
        if (predicate->evaluate(pf::Value(episode)))
            ++count;
    }
    return count;
}

pf::Value numberOrNone(const std::optional<uint64_t>& count)
{
    return count ? pf::Value(*count) : pf::Value();
}

// Sets or (for none) removes one derived value of a podcast, its lock held; true when it changed.
bool setHeldValue(pf::Dictionary& values, const pf::Value& value, const pf::String& key)
{
    const pf::Value* old = values.get(key);
    // An absent old value never equals, so a podcast without episodes counts as changed on every recount.
    bool changed = !(old && *old == value);
    if (value.isNone())
        values.remove(key);
    else
        values.set(key, value);
    return changed;
}

std::unordered_set<pf::String> stringSet(const std::vector<pf::String>& strings)
{
    return { strings.begin(), strings.end() };
}

} // namespace

// The keys set here decide which podcast attributes are snapshotted and compared; a change in one
// brings a recount, not a new observer. The query's handler reads the list without a lock, so it
// must stay as it is once reports come in.
void MTPodcastDerivedPropertyObserver::init()
{
    MTPodcastAndEpisodeProcessor::init();
    m_podcastDependencies = { kPodcastDeletePlayedEpisodes, kPodcastEpisodeLimit };
}

// ---- Processor parts ----

std::shared_ptr<MTBaseQueryObserver> MTPodcastDerivedPropertyObserver::createQueryObserver()
{
    auto observer = MTAllPropertyChangesQueryObserver::initWithEntityName(entityName(), predicate());
    auto weak = weakSelf<MTPodcastDerivedPropertyObserver>();
    // Runs on the private context's queue with every current podcast; it only snapshots and queues.
    observer->addResultsChangedHandler([weak](const std::vector<pf::ManagedObjectRef>& podcasts) {
        auto processor = weak.lock();
        if (!processor)
            return;
        // Plain values cross to the work queue in place of the managed objects, which belong to
        // their context's queue.
        std::vector<pf::Dictionary> snapshots;
        snapshots.reserve(podcasts.size());
        for (const auto& podcast : podcasts) {
            pf::Dictionary snapshot;
            snapshot.set(kPodcastUuid, podcast->valueForKey(kPodcastUuid));
            for (const auto& key : processor->m_podcastDependencies)
                snapshot.set(key, podcast->valueForKey(key));
            snapshots.push_back(std::move(snapshot));
        }
        processor->reportStatsForPodcasts(podcasts);
        processor->queueReconciliation(std::move(snapshots));
    });
    return observer;
}

// Coalesces reports: each call replaces the waiting snapshots, and a block is queued only when
// none is waiting. Three reports before the block runs give one pass, over the third report's
// podcasts. Nothing is lost by this, since each report carries every current podcast.
void MTPodcastDerivedPropertyObserver::queueReconciliation(std::vector<pf::Dictionary> snapshots)
{
    {
        std::lock_guard<std::mutex> locked(m_reconciliationLock);
        m_pendingSnapshots = std::move(snapshots);
        if (m_reconciliationQueued)
            return;
        m_reconciliationQueued = true;
    }
    auto weak = weakSelf<MTPodcastDerivedPropertyObserver>();
    enqueueWorkBlock([weak] {
        auto processor = weak.lock();
        if (!processor)
            return;
        std::vector<pf::Dictionary> latest;
        {
            // The snapshots are taken and the flag is cleared under one hold of the lock: a report
            // that came before is part of this pass, one that comes after queues a new pass.
            std::lock_guard<std::mutex> locked(processor->m_reconciliationLock);
            latest = std::move(processor->m_pendingSnapshots);
            // A moved-from vector has no promised content, so it is emptied explicitly.
            processor->m_pendingSnapshots.clear();
            processor->m_reconciliationQueued = false;
        }
        processor->updateEpisodePredicateForChangedResults(latest);
    });
}

pf::PredicateRef MTPodcastDerivedPropertyObserver::podcastPredicate()
{
    return MTPodcast::predicateForAllPodcasts();
}

pf::PredicateRef MTPodcastDerivedPropertyObserver::episodePredicateForPodcast(const pf::String& podcastUuid)
{
    return MTEpisode::predicateForAllEpisodesOnPodcastUuid(podcastUuid);
}

// Newest first by publication date, then the higher episode number; level and title, ascending,
// settle what is still equal. dateOfNewestEpisodeForEpisodes and uuidOfNewestEpisodeForEpisodes
// take the front element and so depend on lists in this order.
std::vector<pf::SortDescriptor> MTPodcastDerivedPropertyObserver::episodeSortDescriptorsForPodcast(const pf::String&)
{
    return { { kEpisodePubDate, false }, { kEpisodeEpisodeNumber, false }, { kEpisodeLevel, true },
        { kEpisodeTitle, true } };
}

std::shared_ptr<MTBaseQueryObserver> MTPodcastDerivedPropertyObserver::createEpisodeObserverForPodcastUuid(
    const pf::String& podcastUuid, const pf::PredicateRef& predicate,
    const std::vector<pf::SortDescriptor>& sortDescriptors)
{
    // The last argument asks for whole objects instead of faults, because a recount reads values
    // of every episode and would otherwise load them one after another.
    auto observer = MTAllPropertyChangesQueryObserver::initWithEntityName(
        kMTEpisodeEntityName, predicate, sortDescriptors, false);
    auto weak = weakSelf<MTPodcastDerivedPropertyObserver>();
    // The recount runs right within the report, not through the work queue as with the base's
    // observer. The reported objects are ignored, since the recount asks the registered observer
    // for its results itself.
    observer->addResultsChangedHandler([weak, podcastUuid](const std::vector<pf::ManagedObjectRef>&) {
        if (auto processor = weak.lock())
            processor->episodeResultsChangedForPodcastUuid(podcastUuid);
    });
    return observer;
}

// ---- Reconciliation ----

void MTPodcastDerivedPropertyObserver::updateEpisodePredicateForChangedResults(
    const std::vector<pf::Dictionary>& snapshots)
{
    // Splits the podcasts into removed, added and changed by comparing the snapshots with
    // m_podcastCache, whose keys are the known podcasts. With A and B known and B and C current, A
    // is removed, C is added, and B is recounted only if one of its dependencies changed.
    std::unordered_set<pf::String> current;
    for (const auto& snapshot : snapshots) {
        const pf::Value& uuid = snapshot[kPodcastUuid];
        if (uuid.isString())
            current.insert(uuid.stringValue());
    }
    // Must be read before the dependency loop below, which files new podcasts in the same cache
    // and would make them look known.
    std::unordered_set<pf::String> known = stringSet(knownPodcastUuids());

    std::vector<pf::String> removed, added;
    if (current != known) {
        for (const auto& uuid : known) {
            if (!current.count(uuid))
                removed.push_back(uuid);
        }
        for (const auto& uuid : current) {
            if (!known.count(uuid))
                added.push_back(uuid);
        }
    }
    std::unordered_set<pf::String> addedSet = stringSet(added);

    std::vector<pf::String> changed;
    std::unordered_set<pf::String> changedSet;
    std::unordered_map<pf::String, pf::Dictionary> snapshotByUuid;
    for (const auto& snapshot : snapshots) {
        const pf::Value& uuidValue = snapshot[kPodcastUuid];
        if (!uuidValue.isString())
            continue;
        const pf::String& uuid = uuidValue.stringValue();
        snapshotByUuid[uuid] = snapshot;
        for (const auto& key : m_podcastDependencies) {
            pf::Value old = dependentPropertyForKey(key, uuid);
            const pf::Value& now = snapshot[key];
            // A dependency without a stored value counts as changed even if the new value is none
            // too. That gives a new podcast its cache entry at first sight, and a podcast whose
            // value stays none is recounted on every pass.
            if (old.isNone() || old != now) {
                // Two changed dependencies still mean one recount: the set rejects the duplicate
                // while the vector keeps the order of the snapshots.
                if (changedSet.insert(uuid).second)
                    changed.push_back(uuid);
                setDependentPropertyValue(now, key, uuid);
            }
        }
    }
    // An added podcast has no stored dependencies and so landed in the changed list as well. It is
    // taken out, because it gets its observer below and needs no separate recount as a changed
    // one.
    std::erase_if(changed, [&](const pf::String& uuid) { return addedSet.count(uuid); });

    // The order matters: with its observer gone, the recount finds no episodes, removes the
    // podcast's counts and tells the handlers. Only then is the uuid forgotten, so that the next
    // pass does not treat the podcast as removed again.
    for (const auto& uuid : removed) {
        removeEpisodeObserverForPodcast(uuid);
        episodeResultsChangedForPodcastUuid(uuid);
        m_podcastCache.erase(uuid);
    }
    for (const auto& uuid : added) {
        // An empty uuid is still a string and gets this far as an added podcast, but no observer
        // is made for it.
        const pf::Value& value = snapshotByUuid[uuid][kPodcastUuid];
        if (value.isString() && !value.stringValue().isEmpty())
            addEpisodeObserverForPodcast(value.stringValue());
    }
    for (const auto& uuid : changed)
        episodeResultsChangedForPodcastUuid(uuid);
}

void MTPodcastDerivedPropertyObserver::reportStatsForPodcasts(const Episodes&)
{
    // Nothing is collected from these reports in this system.
}

std::vector<pf::String> MTPodcastDerivedPropertyObserver::knownPodcastUuids() const
{
    std::vector<pf::String> uuids;
    uuids.reserve(m_podcastCache.size());
    for (const auto& [uuid, values] : m_podcastCache)
        uuids.push_back(uuid);
    return uuids;
}

// ---- Recount and flags ----

// The simple predicates of the recount, made once: predicates are immutable and may be evaluated on any thread.
static const pf::PredicateRef& notPlayedPredicate()
{
    static const pf::PredicateRef predicate = MTEpisode::predicateForPlayed(false);
    return predicate;
}

// Answers the stored predicates while the settings they were made from still hold, else makes new
// ones. The answer is a copy, because another thread may replace the stored entry as soon as the
// lock is released.
MTPodcastDerivedPropertyObserver::EpisodePredicates MTPodcastDerivedPropertyObserver::episodePredicatesForPodcast(
    const pf::String& podcastUuid, pf::ManagedObjectContext& ctx)
{
    // The podcast's resolved settings, as the predicates' own look-up reads them (absent values without a podcast).
    int64_t limit = 0;
    bool deletePlayed = false;
    // The podcast is read through ctx before the lock is taken, so the call must be made where ctx
    // may be used, and a slow look-up does not hold up other podcasts' predicates.
    if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(ctx, podcastUuid)) {
        limit = podcast->episodeLimitResolvedValue();
        deletePlayed = podcast->deletePlayedEpisodesResolvedValue();
    }
    // The day limits (6 to 9) read the clock when they are made, so they are made afresh every time.
    const bool keep = limit < 6 || limit > 9;
    std::lock_guard<std::mutex> locked(m_predicatesLock);
    auto found = m_predicates.find(podcastUuid);
    // With limit 3 stored, a call that finds 3 and the same delete setting answers the stored
    // entry. One that finds 5 makes and stores a new one, and one that finds 7 makes its own and
    // erases the stored one.
    if (keep && found != m_predicates.end() && found->second.limit == limit
        && found->second.deletePlayed == deletePlayed)
        return found->second;
    EpisodePredicates predicates { limit, deletePlayed,
        MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(podcastUuid, limit, deletePlayed),
        MTEpisode::predicateForUserEpisodesOnPodcastUuid(podcastUuid, limit, deletePlayed) };
    if (keep)
        m_predicates[podcastUuid] = predicates;
    else if (found != m_predicates.end())
        m_predicates.erase(found);
    return predicates;
}

void MTPodcastDerivedPropertyObserver::episodeResultsChangedForPodcastUuid(const pf::String& podcastUuid)
{
    // They stay none without an observer, without a library context or without episodes, and a
    // none removes the stored count further down instead of leaving an outdated number.
    std::optional<uint64_t> newCount, unplayedCount, myMediaCount;
    if (auto observer = episodeObserverForPodcastUuid(podcastUuid)) {
        auto context = observer->managedObjectContext();
        observer->results([&](const std::vector<pf::ManagedObjectRef>& episodes) {
            // The podcast's settings are looked up through this context, while the episodes and
            // the later flag writes stay with the observer's own context.
            auto ctx = MTLibrary::sharedInstance()->mainOrPrivateContext();
            if (!ctx)
                return;
            // Episodes turned back into faults since the last recount are read again together.
            context->fulfillFaults(episodes);
            auto predicates = episodePredicatesForPodcast(podcastUuid, *ctx);
            // One pass gives the counts and the flags' verdicts: each episode meets each predicate once.
            auto verdicts = verdictsForEpisodes(episodes, predicates.unplayedTab, predicates.userEpisodes);
            if (!episodes.empty()) {
                // From none to zero, now that there are episodes to count. Take four episodes on
                // the tab: one unplayed, two played, and one unplayed but external. The unplayed
                // count is then 2 and the my-media count 3, since that one leaves out the external
                // episode but keeps the played ones.
                newCount = unplayedCount = myMediaCount = 0;
                for (const auto& verdict : verdicts) {
                    *newCount += verdict.isNew;
                    *unplayedCount += verdict.onUnplayedTab;
                    // The unplayed tab on purpose: my media is what that tab shows, played or not.
                    *myMediaCount += verdict.onTab && !verdict.external;
                }
            }
            // Called for an empty list too, so that the podcast's next episode is cleared.
            // Otherwise it only compares and queues; the episodes themselves are not changed
            // during the recount.
            updateFlags(episodes, verdicts, predicates.unplayedTab, predicates.userEpisodes, podcastUuid, *context);
            keepEpisodesLoaded(podcastUuid, *context);
        });
    }
    bool changed = false;
    if (!podcastUuid.isEmpty()) {
        // The three counts under one hold of the podcast's values.
        auto values = derivedValues(podcastUuid, true);
        std::lock_guard<std::mutex> locked(values->lock);
        changed = setHeldValue(values->values, numberOrNone(newCount), kCountOfNewEpisodesKey);
        // The call stands before "|| changed" on purpose: the other way round, a change of the
        // first count would short-circuit and leave this count unstored.
        changed = setHeldValue(values->values, numberOrNone(unplayedCount), kCountOfUnplayedEpisodesKey) || changed;
        changed = setHeldValue(values->values, numberOrNone(myMediaCount), kCountOfMyMediaEpisodesKey) || changed;
    }
    // One notice covers all three counts, and it is given after the lock on the values has been
    // released.
    if (changed)
        notifyObserversForPodcast(podcastUuid);
}

void MTPodcastDerivedPropertyObserver::keepEpisodesLoaded(
    const pf::String& podcastUuid, pf::ManagedObjectContext& context)
{
    // Keeps the most recently counted podcasts in m_loadedOrder, newest at the front, and lets
    // those beyond m_loadedLimit fall off the back. With a limit of 2 and the order B, A, counting
    // C gives C, B and evicts A.
    std::vector<pf::String> evicted;
    {
        std::lock_guard<std::mutex> locked(m_loadedLock);
        auto found = m_loadedPositions.find(podcastUuid);
        // Splicing moves the list node itself, so the iterator stored in m_loadedPositions stays
        // valid and needs no update.
        if (found != m_loadedPositions.end())
            m_loadedOrder.splice(m_loadedOrder.begin(), m_loadedOrder, found->second);
        else
            m_loadedPositions.emplace(podcastUuid, m_loadedOrder.insert(m_loadedOrder.begin(), podcastUuid));
        while (m_loadedOrder.size() > m_loadedLimit) {
            evicted.push_back(std::move(m_loadedOrder.back()));
            // The uuid has just been moved out of the list node, so the map entry is erased by the
            // moved copy; the list's own string no longer holds a usable key.
            m_loadedPositions.erase(evicted.back());
            m_loadedOrder.pop_back();
        }
    }
    // Done after the lock is released, as it takes the episode observers' lock and works on the
    // context.
    turnEpisodesIntoFaults(evicted, context);
}

void MTPodcastDerivedPropertyObserver::releaseEpisodesNotKeptLoaded(
    std::vector<pf::String> podcastUuids, pf::ManagedObjectContext& context)
{
    {
        std::lock_guard<std::mutex> locked(m_loadedLock);
        // What remains are podcasts that were pushed out of the kept list or have not been counted
        // yet; the kept ones stay loaded for their next recount.
        std::erase_if(podcastUuids, [&](const pf::String& uuid) { return m_loadedPositions.count(uuid); });
    }
    turnEpisodesIntoFaults(podcastUuids, context);
}

// Refreshing without merging drops an object's held values. The object stays in the observer's
// results, and its next use, or the recount's fulfillFaults, reads the values from the store
// again.
void MTPodcastDerivedPropertyObserver::turnEpisodesIntoFaults(
    const std::vector<pf::String>& podcastUuids, pf::ManagedObjectContext& context)
{
    for (const auto& uuid : podcastUuids) {
        auto observer = episodeObserverForPodcastUuid(uuid);
        // Only objects of this context, whose queue runs this: another context's are not touched from here.
        if (!observer || observer->managedObjectContext().get() != &context)
            continue;
        // The controller is read directly instead of through results(), because the caller already
        // runs on this context's queue. A controller that has fetched nothing reads as an empty
        // list.
        for (const auto& episode : observer->_frc()->fetchedObjects().value_or(Episodes {})) {
            // Unsaved changes stay with their object until the save.
            if (!episode->hasChanges())
                context.refreshObject(episode, false);
        }
    }
}

namespace {

// Asks the processor to start loading an object's held values (a hint only): they sit in attribute order from the
// first attribute's value on.
void prefetchValues(const pf::ManagedObject& object)
{
    const auto& attributes = object.entity().attributes();
    if (attributes.empty())
        return;
    const pf::Value* first = object.attributeValueForKey(attributes.front()->name());
    if (!first)
        return;
    const char* begin = reinterpret_cast<const char*>(first);
    const char* end = begin + attributes.size() * sizeof(pf::Value);
    // One hint every 64 bytes: values that span 160 bytes, for instance, get three, at offsets 0,
    // 64 and 128. A prefetch does not fault on a bad address, so the hints cannot change a result,
    // only the speed.
    for (const char* line = begin; line < end; line += 64)
        __builtin_prefetch(line);
}

} // namespace

// The answer runs parallel to the episodes: verdict i belongs to episode i, and updateFlags pairs
// them by that index. A missing tab or user predicate makes its verdicts false.
std::vector<MTPodcastDerivedPropertyObserver::Verdict> MTPodcastDerivedPropertyObserver::verdictsForEpisodes(
    const Episodes& episodes, const pf::PredicateRef& predicateForUnplayedTab,
    const pf::PredicateRef& predicateForUserEpisodes)
{
    static const pf::PredicateRef isNew = MTEpisode::predicateForIsNew(true);
    static const pf::PredicateRef external = MTEpisode::predicateForExternalType(true);
    std::vector<Verdict> verdicts;
    verdicts.reserve(episodes.size());
    // The episodes' values lie far apart in memory: those of the episodes a little ahead are asked for early, so
    // that their loads overlap the evaluation of this one.
    constexpr size_t objectsAhead = 4;
    // Values are asked for later than objects because finding their address means reading the
    // object first. At i = 0 the object of episode 4 and the values of episode 2 are requested, so
    // episode 4's values follow at i = 2, when its object should have arrived.
    constexpr size_t valuesAhead = 2;
    for (size_t i = 0; i < episodes.size(); ++i) {
        if (i + objectsAhead < episodes.size())
            __builtin_prefetch(episodes[i + objectsAhead].get());
        if (i + valuesAhead < episodes.size() && episodes[i + valuesAhead])
            prefetchValues(*episodes[i + valuesAhead]);
        const auto& episode = episodes[i];
        const pf::Value value(episode);
        Verdict verdict;
        verdict.isNew = isNew->evaluate(value);
        verdict.onTab = predicateForUnplayedTab && predicateForUnplayedTab->evaluate(value);
        // Only what the tab shows is counted further: the tab AND not played, the tab AND not external.
        verdict.onUnplayedTab = verdict.onTab && notPlayedPredicate()->evaluate(value);
        // False also for an external episode off the tab, so this verdict says something only
        // together with onTab.
        verdict.external = verdict.onTab && external->evaluate(value);
        verdict.user = predicateForUserEpisodes && predicateForUserEpisodes->evaluate(value);
        verdicts.push_back(verdict);
    }
    return verdicts;
}

// For callers that have no verdicts yet; the recount passes its own to updateFlags and so avoids
// evaluating the episodes twice.
void MTPodcastDerivedPropertyObserver::updateFlagForEpisodes(const Episodes& episodes,
    const pf::PredicateRef& predicateForUnplayedTab, const pf::PredicateRef& predicateForUserEpisodes,
    const pf::String& podcastUuid, pf::ManagedObjectContext& ctx)
{
    updateFlags(episodes, verdictsForEpisodes(episodes, predicateForUnplayedTab, predicateForUserEpisodes),
        predicateForUnplayedTab, predicateForUserEpisodes, podcastUuid, ctx);
}

void MTPodcastDerivedPropertyObserver::updateFlags(const Episodes& episodes, const std::vector<Verdict>& verdicts,
    const pf::PredicateRef& predicateForUnplayedTab, const pf::PredicateRef& predicateForUserEpisodes,
    const pf::String& podcastUuid, pf::ManagedObjectContext& ctx)
{
    // Without episodes or without both predicates no flag can be judged, but the podcast must not
    // go on naming a next episode, so that uuid is cleared before leaving.
    if (!predicateForUnplayedTab || !predicateForUserEpisodes || episodes.empty()) {
        auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(ctx, podcastUuid);
        // Set only when there is something to clear, so that an already null uuid does not mark
        // the podcast as changed.
        if (podcast && !podcast->nextEpisodeUuid().isNull())
            podcast->setNextEpisodeUuid(pf::String());
        return;
    }
    auto next = MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(podcastUuid, ctx);
    // With no next episode the uuid stays null, and the comparison below then expects the
    // listen-now mark to be off for every episode.
    pf::String nextUuid = next ? next->uuid() : pf::String();

    // The stored flags read as their accessors read them, with the keys made once rather than per episode.
    static const struct {
        pf::String uuid { kEpisodeUuid };
        pf::String unplayedTab { kEpisodeUnplayedTab };
        pf::String userEpisode { kEpisodeUserEpisode };
        pf::String listenNowEpisode { kEpisodeListenNowEpisode };
    } keys;
    pf::Set stale;
    for (size_t i = 0; i < episodes.size(); ++i) {
        auto* episode = dynamic_cast<const MTEpisode*>(episodes[i].get());
        if (!episode)
            continue;
        // The held uuid, not a copy: only a stale episode's is kept.
        const pf::String& uuid = episode->stringForKey(keys.uuid);
        // One differing flag is enough. If the next episode is E2 and the mark still sits on E1,
        // both are stale: E1 has a mark it should lose and E2 lacks one.
        if (verdicts[i].onUnplayedTab != episode->boolForKey(keys.unplayedTab)
            || verdicts[i].user != episode->boolForKey(keys.userEpisode)
            || (!nextUuid.isNull() && uuid == nextUuid) != episode->boolForKey(keys.listenNowEpisode))
            stale.add(pf::Value(uuid));
    }
    // Nothing is queued when all flags agree. This is what ends the circle in which a write is
    // saved, the save brings a recount, and the recount looks at the flags again.
    if (stale.isEmpty())
        return;

    // The same condition as the onUnplayedTab verdict, in a form that the later write can evaluate
    // for itself: the episodes may have changed by then, so the predicates travel with the update
    // and the verdicts do not.
    auto unplayedPredicate = Predicate_MTAdditions::AND(predicateForUnplayedTab, notPlayedPredicate());
    std::vector<pf::String> staleEpisodes;
    staleEpisodes.reserve(stale.size());
    for (const auto& uuid : stale)
        staleEpisodes.push_back(uuid.stringValue());
    // Written on the observers' own context (the private-queue one), after this recount has finished.
    queueFlagUpdate(std::static_pointer_cast<pf::ManagedObjectContext>(ctx.shared_from_this()),
        { podcastUuid, std::move(staleEpisodes), unplayedPredicate, predicateForUserEpisodes, nextUuid });
}

// ---- Batched flag writes ----

void MTPodcastDerivedPropertyObserver::queueFlagUpdate(
    const std::shared_ptr<pf::ManagedObjectContext>& context, FlagUpdate update)
{
    {
        std::lock_guard<std::mutex> locked(m_flagBatchesLock);
        // A batch that exists has its write queued already.
        auto batch = std::find_if(m_flagBatches.begin(), m_flagBatches.end(),
            [&](const FlagBatch& batch) { return batch.context == context; });
        if (batch != m_flagBatches.end()) {
            batch->updates.push_back(std::move(update));
            return;
        }
        // The batch is filed with its first update under the lock, and its write is queued
        // afterwards. Updates that arrive in between join the batch and are written with it.
        m_flagBatches.push_back({ context, {} });
        m_flagBatches.back().updates.push_back(std::move(update));
    }
    auto weak = weakSelf<MTPodcastDerivedPropertyObserver>();
    // The context is held strongly, so that it lasts until the write, but the processor weakly:
    // once it is gone, its batches are gone too and there is nothing to write.
    auto write = [weak, context] {
        if (auto processor = weak.lock())
            processor->writeFlagUpdates(*context);
    };
    // Through the work queue when running: a pass there (the start-up's reconciliation) recounts podcast after
    // podcast with waits on the context, and the batch must wait for the whole pass, not slip in between.
    if (workQueue())
        enqueueWorkBlock([context, write] { context->performBlock(write); });
    else
        context->performBlock(write);
}

void MTPodcastDerivedPropertyObserver::writeFlagUpdates(pf::ManagedObjectContext& context)
{
    std::vector<FlagUpdate> updates;
    {
        std::lock_guard<std::mutex> locked(m_flagBatchesLock);
        auto batch = std::find_if(m_flagBatches.begin(), m_flagBatches.end(),
            [&](const FlagBatch& batch) { return batch.context.get() == &context; });
        if (batch == m_flagBatches.end())
            return;
        // The batch leaves the list before anything is written. Updates that come from now on,
        // including those from recounts that the saves below set off, start a new batch with a
        // write of its own.
        updates = std::move(batch->updates);
        m_flagBatches.erase(batch);
    }
    // A podcast recounted twice in one batch: its later predicates and next episode hold, over all its stale
    // episodes.
    std::vector<FlagUpdate> merged;
    std::unordered_map<pf::String, size_t> indexByPodcast;
    for (auto& update : updates) {
        // An existing index is kept by emplace, so "added" marks a podcast's first update, whose
        // place will be merged.size(). Updates for A, B and A give A at 0 and B at 1, and the
        // third is folded into index 0.
        auto [found, added] = indexByPodcast.emplace(update.podcastUuid, merged.size());
        if (added) {
            merged.push_back(std::move(update));
            continue;
        }
        FlagUpdate& earlier = merged[found->second];
        std::unordered_set<pf::String> known(earlier.staleEpisodes.begin(), earlier.staleEpisodes.end());
        for (auto& uuid : update.staleEpisodes) {
            if (!known.count(uuid))
                earlier.staleEpisodes.push_back(uuid);
        }
        earlier.unplayedPredicate = std::move(update.unplayedPredicate);
        earlier.userPredicate = std::move(update.userPredicate);
        earlier.nextUuid = std::move(update.nextUuid);
    }
    try {
        // If flagUpdatesPerSave were 10, 25 podcasts would go in groups of 10, 10 and 5. A failure
        // in one group leaves it and the groups after it unwritten, while groups saved earlier
        // stay saved. The updates are moved out of merged, as each is used once.
        for (size_t begin = 0; begin < merged.size(); begin += flagUpdatesPerSave) {
            const size_t end = std::min(merged.size(), begin + flagUpdatesPerSave);
            writeFlagUpdateGroup(context,
                std::vector<FlagUpdate>(std::make_move_iterator(merged.begin() + static_cast<ptrdiff_t>(begin)),
                    std::make_move_iterator(merged.begin() + static_cast<ptrdiff_t>(end))));
        }
    } catch (const pf::Exception& exception) {
        // A failed fetch or save ends this batch (the library has logged the error); letting it escape would end
        // the process through the context's queue. The next recount of the podcasts finds their flags again.
        if (exception.name() != kMTLibraryErrorException)
            throw;
        MTInitializeLogCategories();
        MTLogCategoryDatabase.error("Episode flag update abandoned: %@", exception.reason());
    }
}

// One group of podcasts: one fetch of their stale episodes, then at most one save. A save is due for tab,
// user-episode and new marks; a change of the listen-now mark alone reaches the store with the context's next save.
void MTPodcastDerivedPropertyObserver::writeFlagUpdateGroup(
    pf::ManagedObjectContext& context, const std::vector<FlagUpdate>& group)
{
    // Fetched in pieces that the store binds as one statement each, all before any change: a fetch made with
    // changes pending filters them all again.
    constexpr size_t uuidsPerFetch = 1000;
    // The pointers lead into group, which is neither changed nor released while this runs.
    std::unordered_map<pf::String, const FlagUpdate*> updateForEpisode;
    std::vector<std::shared_ptr<MTEpisode>> episodes;
    pf::Set uuids;
    // Fetches the uuids gathered so far and empties the set for the next piece. With 2500
    // different uuids the loop below fetches 1000 twice, and the call after it fetches the
    // remaining 500.
    auto fetch = [&] {
        for (const auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(
                 context, kMTEpisodeEntityName, pf::Predicate::withFormat("%K in %@", kEpisodeUuid, uuids), {})) {
            if (auto episode = std::dynamic_pointer_cast<MTEpisode>(object))
                episodes.push_back(std::move(episode));
        }
        uuids = pf::Set();
    };
    for (const auto& update : group) {
        for (const auto& uuid : update.staleEpisodes) {
            updateForEpisode[uuid] = &update;
            uuids.add(pf::Value(uuid));
            if (uuids.size() == uuidsPerFetch)
                fetch();
        }
    }
    if (!uuids.isEmpty())
        fetch();

    // The listen-now marks first: setting one looks the podcast's episodes up in the store, which costs the more
    // the more changes are pending.
    std::vector<std::pair<std::shared_ptr<MTEpisode>, const FlagUpdate*>> found;
    found.reserve(episodes.size());
    for (const auto& episode : episodes) {
        // The fetch mixes the episodes of all podcasts in the group without a sort order, so each
        // is led back to its podcast's update by uuid. An episode deleted since the recount is not
        // fetched and drops out here.
        auto update = updateForEpisode.find(episode->uuid());
        if (update == updateForEpisode.end())
            continue;
        found.emplace_back(episode, update->second);
        // A null next uuid means that the podcast has no next episode, so its stale episodes all
        // lose the mark.
        bool listenNow = !update->second->nextUuid.isNull() && episode->uuid() == update->second->nextUuid;
        if (listenNow != episode->listenNowEpisode())
            episode->setListenNowEpisode(listenNow);
    }
    // The predicates are evaluated again on the current values, so an episode played since the
    // recount gets the present answer. Each flag is set only where it differs, which keeps a group
    // that has come right meanwhile from causing a save.
    bool save = false;
    for (auto& [episode, update] : found) {
        const pf::Value value(episode);
        bool onTab = update->unplayedPredicate->evaluate(value);
        if (onTab != episode->unplayedTab()) {
            episode->setUnplayedTab(onTab);
            save = true;
        }
        bool user = update->userPredicate->evaluate(value);
        if (user != episode->userEpisode()) {
            episode->setUserEpisode(user);
            save = true;
        }
        // Judged by the verdict just computed: an episode that is new but not a user episode loses
        // its new mark in the same save.
        if (episode->isNew() && !user) {
            episode->setNew(false, 11);
            save = true;
        }
    }
    if (save)
        ManagedObjectContext_MTAdditions::saveInCurrentBlock(context);
    // The save's recounts have kept the podcasts they counted last; the others' episodes, read for this write, go.
    std::vector<pf::String> podcasts;
    podcasts.reserve(group.size());
    for (const auto& update : group)
        podcasts.push_back(update.podcastUuid);
    releaseEpisodesNotKeptLoaded(std::move(podcasts), context);
}

// ---- Derived values ----

std::shared_ptr<MTPodcastDerivedPropertyObserver::DerivedValues> MTPodcastDerivedPropertyObserver::derivedValues(
    const pf::String& podcastUuid, bool create) const
{
    // Only the look-up is done under the cache's lock. The shared pointer keeps the values alive
    // after it is released, and callers then take the podcast's own lock, so work on one podcast
    // does not hold up the others.
    std::lock_guard<std::mutex> locked(m_cacheLock);
    auto found = m_cache.find(podcastUuid);
    if (found != m_cache.end())
        return found->second;
    // Null comes back only in this case, so a caller that passes true may use the answer
    // unchecked.
    if (!create)
        return nullptr;
    auto values = std::make_shared<DerivedValues>();
    m_cache.emplace(podcastUuid, values);
    return values;
}

// The copy is made while the lock is still held, since the return value is built before the guard
// goes away. The caller can then read it without locking.
pf::Dictionary MTPodcastDerivedPropertyObserver::derivedPropertiesForPodcast(const pf::String& podcastUuid)
{
    auto values = derivedValues(podcastUuid, true);
    std::lock_guard<std::mutex> locked(values->lock);
    return values->values;
}

pf::Value MTPodcastDerivedPropertyObserver::derivedPropertyValueForKey(
    const pf::String& key, const pf::String& podcastUuid) const
{
    if (podcastUuid.isEmpty())
        return pf::Value();
    // Asking for an unknown podcast files an empty entry for it and answers none.
    auto values = derivedValues(podcastUuid, true);
    std::lock_guard<std::mutex> locked(values->lock);
    const pf::Value* value = values->values.get(key);
    return value ? *value : pf::Value();
}

// Answers whether the value changed, and leaves telling the handlers to the caller. Setting 3
// twice answers true, then false; setting none answers true each time, because an absent value is
// taken as a change.
bool MTPodcastDerivedPropertyObserver::setDerivedPropertyValue(
    const pf::Value& value, const pf::String& key, const pf::String& podcastUuid)
{
    if (podcastUuid.isEmpty())
        return false;
    auto values = derivedValues(podcastUuid, true);
    std::lock_guard<std::mutex> locked(values->lock);
    return setHeldValue(values->values, value, key);
}

// None, not zero, while the podcast has not been counted or when its last recount found no
// episodes.
pf::Value MTPodcastDerivedPropertyObserver::countOfUnplayedEpisodesForPodcast(const pf::String& podcastUuid) const
{
    return derivedPropertyValueForKey(kCountOfUnplayedEpisodesKey, podcastUuid);
}

pf::Value MTPodcastDerivedPropertyObserver::countOfMyMediaEpisodesForPodcast(const pf::String& podcastUuid) const
{
    return derivedPropertyValueForKey(kCountOfMyMediaEpisodesKey, podcastUuid);
}

// Reads m_podcastCache without a lock, so it must not run at the same time as a reconciliation,
// which changes that map.
pf::Value MTPodcastDerivedPropertyObserver::dependentPropertyForKey(
    const pf::String& key, const pf::String& podcastUuid) const
{
    auto found = m_podcastCache.find(podcastUuid);
    if (found == m_podcastCache.end())
        return pf::Value();
    const pf::Value* value = found->second.get(key);
    return value ? *value : pf::Value();
}

void MTPodcastDerivedPropertyObserver::setDependentPropertyValue(
    const pf::Value& value, const pf::String& key, const pf::String& podcastUuid)
{
    // The subscript files the podcast even when the value is none, and that entry alone makes it a
    // known podcast for the next reconciliation.
    auto& values = m_podcastCache[podcastUuid];
    if (value.isNone())
        values.remove(key);
    else
        values.set(key, value);
}

// ---- Handlers ----

void MTPodcastDerivedPropertyObserver::notifyObserversForPodcast(const pf::String& podcastUuid)
{
    auto weak = weakSelf<MTPodcastDerivedPropertyObserver>();
    // The walk is over a copy, so handlers may come and go meanwhile. Two notices queued before
    // the main queue gets to them make two calls, and each passes the values of the moment it
    // runs, not those of its recount.
    for (const auto& entry : handlers()) {
        pf::dispatch::Queue::main()->async([weak, token = entry.first, podcastUuid] {
            auto processor = weak.lock();
            if (!processor)
                return;
            // A handler removed after the report was queued is not called: its owner may be gone.
            auto handler = processor->handlerForToken(token);
            if (!handler)
                return;
            // A copy taken now, under the podcast's lock: the live values keep changing on other queues.
            handler(podcastUuid, processor->derivedPropertiesForPodcast(podcastUuid));
        });
    }
}

// Answers a copy, so that the handler is called with the lock released. The mutex is not
// recursive, and a handler that removes itself or adds another would otherwise block for ever.
MTPodcastDerivedPropertyObserver::DerivedPropertyChangeHandler MTPodcastDerivedPropertyObserver::handlerForToken(
    const pf::String& token) const
{
    std::lock_guard<std::mutex> locked(m_handlersLock);
    for (const auto& [registered, handler] : m_handlers) {
        if (registered == token)
            return handler;
    }
    return nullptr;
}

std::vector<std::pair<pf::String, MTPodcastDerivedPropertyObserver::DerivedPropertyChangeHandler>>
MTPodcastDerivedPropertyObserver::handlers() const
{
    std::lock_guard<std::mutex> locked(m_handlersLock);
    return m_handlers;
}

// Adding does not call the handler; it first hears of a podcast at that podcast's next change, so
// a caller that needs the present values must read them itself.
pf::String MTPodcastDerivedPropertyObserver::addDerivedPropertyChangeHandler(DerivedPropertyChangeHandler handler)
{
    pf::String token = pf::UUID::create().string();
    std::lock_guard<std::mutex> locked(m_handlersLock);
    m_handlers.emplace_back(token, std::move(handler));
    return token;
}

void MTPodcastDerivedPropertyObserver::removeDerivedPropertyChangeHandler(const pf::String& token)
{
    if (token.isEmpty())
        return;
    std::lock_guard<std::mutex> locked(m_handlersLock);
    std::erase_if(m_handlers, [&](const auto& entry) { return entry.first == token; });
}

// ---- Counting ----

std::optional<uint64_t> MTPodcastDerivedPropertyObserver::countOfNewEpisodesForEpisodes(const Episodes& episodes)
{
    // This and the counts below work on whatever list they are given and do not touch the stored
    // values; the recount gets its numbers from the verdicts instead.
    return countMatching(episodes, MTEpisode::predicateForIsNew(true));
}

std::optional<uint64_t> MTPodcastDerivedPropertyObserver::countOfUnplayedEpisodesForEpisodes(
    const Episodes& episodes, const pf::PredicateRef& tab)
{
    // Without a tab predicate nothing can be judged, so the answer is none before any combination
    // is built.
    if (!tab)
        return std::nullopt;
    return countMatching(episodes, Predicate_MTAdditions::AND(tab, MTEpisode::predicateForPlayed(false)));
}

// All three conditions must hold. Of five episodes on the tab, with two played and one of the
// unplayed ones external, two are counted.
std::optional<uint64_t> MTPodcastDerivedPropertyObserver::countOfUnplayedMediaEpisodesForEpisodes(
    const Episodes& episodes, const pf::PredicateRef& tab)
{
    if (!tab)
        return std::nullopt;
    return countMatching(episodes,
        Predicate_MTAdditions::AND(Predicate_MTAdditions::AND(tab, MTEpisode::predicateForPlayed(false)),
            MTEpisode::predicateForExternalType(false)));
}

// Played episodes count as well. Given the tab predicate, this is the condition behind the
// recount's my-media count. The predicate is required here, where the tab-based counts above
// accept a missing one.
std::optional<uint64_t> MTPodcastDerivedPropertyObserver::countOfMyMediaEpisodesForEpisodes(
    const Episodes& episodes, const pf::PredicateRef& mine)
{
    PF_ASSERT_PARAM(mine);
    return countMatching(episodes, Predicate_MTAdditions::AND(mine, MTEpisode::predicateForExternalType(false)));
}

std::optional<uint64_t> MTPodcastDerivedPropertyObserver::countOfAudioEpisodesForEpisodes(const Episodes& episodes)
{
    return countMatching(episodes, MTEpisode::predicateForAudio(true));
}

std::optional<uint64_t> MTPodcastDerivedPropertyObserver::countOfSavedEpisodesForEpisodes(const Episodes& episodes)
{
    return countMatching(episodes, MTEpisode::predicateForSaved(true));
}

std::optional<uint64_t> MTPodcastDerivedPropertyObserver::countOfFeedEpisodesForEpisodes(const Episodes& episodes)
{
    return countMatching(episodes, MTEpisode::predicateForFeedDeleted(false));
}

std::optional<uint64_t> MTPodcastDerivedPropertyObserver::countOfUserEpisodesForEpisodes(
    const Episodes& episodes, const pf::PredicateRef& user)
{
    PF_ASSERT_PARAM(user);
    return countMatching(episodes, user);
}

std::optional<pf::Date> MTPodcastDerivedPropertyObserver::dateOfNewestEpisodeForEpisodes(const Episodes& episodes)
{
    if (episodes.empty())
        return std::nullopt;
    // The front element is taken without a search, so the list must come sorted newest first. If
    // that episode has no date the answer is none, even when later ones have dates.
    pf::Value date = episodes.front()->valueForKey(kEpisodePubDate);
    if (!date.isDate())
        return std::nullopt;
    return date.dateValue();
}

pf::String MTPodcastDerivedPropertyObserver::uuidOfNewestEpisodeForEpisodes(const Episodes& episodes)
{
    if (episodes.empty())
        return pf::String();
    pf::Value uuid = episodes.front()->valueForKey(kEpisodeUuid);
    // The default string stands both for an empty list and for a uuid value that is not a string,
    // so callers cannot tell the two apart.
    return uuid.isString() ? uuid.stringValue() : pf::String();
}
