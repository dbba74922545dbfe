/*
 * Scans the stored sort and filter values of one podcast's episodes once, then answers newest,
 * last-played and play-order questions from those rows in memory. read() builds the object; the
 * single-episode questions hand a filter and sort keys to first(), and episodeFor() turns the
 * chosen row into a managed object. episodesAfterEpisode() filters, sorts and loads its list
 * itself. Throughout, an empty optional means the podcast's fetch must decide, while a null
 * episode or an empty list is a settled answer. The context is held by raw pointer, so it must
 * outlive this object.
 */
#include "podcasts/Classes/Database/MTPodcastEpisodeStates.h"

#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/ManagedObjectModel.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace {

using Stored = pf::PersistentStore::StoredValue;

// The stored values read per episode, by their place in a row.
enum Value : size_t { Uuid, LastDatePlayed, PlayState, PubDate, EpisodeNumber, EpisodeLevel, Title, ValueCount };
// Must stay in the order of Value: read() requests the attributes in this order, and the
// enumerators then index each row's values.
constexpr const char* valueKeys[ValueCount] = { kEpisodeUuid, kEpisodeLastDatePlayed, kEpisodePlayState,
    kEpisodePubDate, kEpisodeEpisodeNumber, kEpisodeLevel, kEpisodeTitle };

// The conditions SQLite decides per episode, by their bit.
constexpr uint64_t UserEpisode = 1;
constexpr uint64_t NotPlayed = 2;
constexpr uint64_t VisuallyNotPlayed = 4;

// Integers and reals share a rank so that 2 and 2.5 are compared by value instead of by storage
// class; blobs fall to the default and sort last.
int storageRank(int storageClass)
{
    switch (storageClass) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return 1;
    case SQLITE_TEXT:
        return 2;
    default:
        return 3;
    }
}

// SQLite's order of two values of a column without a collation (BINARY): NULL, numbers by value, text, then blobs,
// each of the last two by their bytes and then their length.
int compareStored(const Stored& a, const Stored& b)
{
    int rankA = storageRank(a.storageClass);
    int rankB = storageRank(b.storageClass);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA == 0)
        return 0;
    if (rankA == 1) {
        if (a.storageClass == SQLITE_INTEGER && b.storageClass == SQLITE_INTEGER)
            return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
        // Every 64-bit integer and double is exact in the long double of this target; SQLite stores no NaN.
        long double x = a.storageClass == SQLITE_INTEGER ? static_cast<long double>(a.integer) : a.real;
        long double y = b.storageClass == SQLITE_INTEGER ? static_cast<long double>(b.integer) : b.real;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // For "ab" and "abc" the common two bytes are equal, so the length decides and "ab" comes
    // first.
    size_t common = std::min(a.bytes.size(), b.bytes.size());
    if (int order = common ? std::memcmp(a.bytes.data(), b.bytes.data(), common) : 0)
        return order < 0 ? -1 : 1;
    return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size() ? 1 : 0;
}

// Gives a date in seconds the form of a stored number, so that compareStored can set it against a
// pubDate column holding either integers or reals.
Stored realValue(double value)
{
    Stored stored;
    stored.storageClass = SQLITE_FLOAT;
    stored.real = value;
    return stored;
}

// "uuid == X" as SQLite decides it for a text column and a text binding.
bool hasUuid(const Stored& stored, const std::string& uuid)
{
    // The class is tested first because a blob with the same bytes is not equal to text in SQLite.
    // A NULL uuid matches nothing.
    return stored.storageClass == SQLITE_TEXT && stored.bytes == uuid;
}

} // namespace

std::optional<MTPodcastEpisodeStates> MTPodcastEpisodeStates::read(
    const MTPodcast& podcast, pf::ManagedObjectContext& context)
{
    // The scan sees only what is saved, so with unsaved changes its rows could differ from what
    // the podcast's fetches return.
    if (context.hasChanges() || podcast.managedObjectContext().get() != &context)
        return std::nullopt;
    const auto& coordinator = context.persistentStoreCoordinator();
    if (!coordinator || !coordinator->managedObjectModel())
        return std::nullopt;
    const pf::String uuid = podcast.uuid();
    // The podcast's fetches filter with these same predicates.
    auto base = Predicate_MTAdditions::AND(
        MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid), MTEpisode::predicateForExternalType(false));
    // Position gives the bit: entry 0 is UserEpisode (1), entry 1 NotPlayed (2), entry 2
    // VisuallyNotPlayed (4). Reordering this array means changing those constants too.
    const pf::PredicateRef conditions[] = {
        MTEpisode::predicateForUserEpisodesOnPodcastUuid(
            uuid, podcast.episodeLimitResolvedValue(), podcast.deletePlayedEpisodesResolvedValue()),
        MTEpisode::predicateForPlayed(false),
        MTEpisode::predicateForVisuallyPlayed(false),
    };

    std::lock_guard guard(coordinator->mutex());
    auto stores = coordinator->persistentStores();
    auto* entity = coordinator->managedObjectModel()->entity(kMTEpisodeEntityName);
    // Only one store is scanned and later used to make object IDs, so with several stores episodes
    // could be missed.
    if (stores.size() != 1 || !entity)
        return std::nullopt;
    auto& store = stores.front();
    std::vector<const pf::AttributeDescription*> attributes;
    for (auto* key : valueKeys) {
        auto* attribute = entity->attribute(key);
        if (!attribute)
            return std::nullopt;
        attributes.push_back(attribute);
    }
    // The base plan selects the rows. The condition plans drop none of them; they only set bits,
    // which lets one scan serve questions with different filters.
    pf::FetchRequest request(kMTEpisodeEntityName);
    request.setPredicate(base);
    auto plan = store->planFetch(request, *entity);
    std::vector<pf::PersistentStore::FetchPlan> conditionPlans;
    for (auto& condition : conditions) {
        request.setPredicate(condition);
        conditionPlans.push_back(store->planFetch(request, *entity));
    }
    // A failed read leaves every question to the fetches, which report the failure as they do.
    pf::ErrorRef error;
    auto rows = store->scanRows(plan, attributes, conditionPlans, &error);
    if (!rows)
        return std::nullopt;
    MTPodcastEpisodeStates states;
    states.m_podcastID = podcast.objectID();
    // The direction is copied here, so episodesAfterEpisode() keeps using it even if the podcast's
    // setting changes later.
    states.m_playbackNewestToOldest = podcast.playbackNewestToOldest();
    states.m_context = &context;
    states.m_store = store;
    states.m_entity = entity;
    states.m_rows = std::move(*rows);
    return states;
}

// Finds the minimum in one pass without sorting. The result has three forms: nullopt for a tie, a
// null pointer when the filter keeps no row, or a pointer into m_rows. With dates 5, 5, 9 and a
// descending key, the second row sets the tie, then 9 compares as 1, is negated to -1, becomes
// best and clears it.
template <typename Filter>
std::optional<const MTPodcastEpisodeStates::Row*> MTPodcastEpisodeStates::first(
    const std::vector<SortKey>& keys, Filter&& keeps) const
{
    const Row* best = nullptr;
    bool tied = false;
    for (auto& row : m_rows) {
        if (!keeps(row))
            continue;
        if (!best) {
            best = &row;
            continue;
        }
        int order = 0;
        for (auto& key : keys) {
            order = compareStored(row.values[key.value], best->values[key.value]);
            if (order) {
                order = key.ascending ? order : -order;
                break;
            }
        }
        // A new best makes earlier ties irrelevant, as those rows were equal to a row that has now
        // lost.
        if (order < 0) {
            best = &row;
            tied = false;
        } else if (order == 0)
            tied = true;
    }
    if (tied)
        return std::nullopt;
    return best;
}

std::optional<MTPodcastEpisodeStates::EpisodeRef> MTPodcastEpisodeStates::episodeFor(
    const std::optional<const Row*>& row) const
{
    if (!row)
        return std::nullopt;
    // The filter kept no row, so the answer is a definite "none" and no fetch is needed.
    if (!*row)
        return EpisodeRef();
    pf::ManagedObjectRef object;
    {
        std::lock_guard guard(m_context->persistentStoreCoordinator()->mutex());
        object = m_context->existingObjectWithID(m_store->objectID(*m_entity, (*row)->primaryKey));
    }
    auto episode = std::dynamic_pointer_cast<MTEpisode>(object);
    // An episode gone since the read: the fetch decides.
    if (!episode)
        return std::nullopt;
    return episode;
}

std::optional<MTPodcastEpisodeStates::EpisodeRef> MTPodcastEpisodeStates::mostRecentlyPlayedEpisodeExcludingEpisodeUuid(
    const pf::String& uuid) const
{
    // An empty uuid excludes nothing, since the filter below then skips the uuid test.
    const std::string excluded = uuid.isEmpty() ? std::string() : uuid.utf8();
    // Latest played wins; on equal dates the higher play state, then the earlier publication date.
    static const std::vector<SortKey> keys = { { LastDatePlayed, false }, { PlayState, false }, { PubDate, true } };
    return episodeFor(first(keys, [&](const Row& row) {
        return row.values[LastDatePlayed].storageClass != SQLITE_NULL
            && (excluded.empty() || !hasUuid(row.values[Uuid], excluded));
    }));
}

// Rows without a pubDate are not filtered out here. NULL sorts lowest, so under the descending key
// such a row wins only if no kept row has a date.
std::optional<MTPodcastEpisodeStates::EpisodeRef> MTPodcastEpisodeStates::newestEpisode(
    bool restrictToUserEpisodes, bool excludePlayed) const
{
    // MTPodcast::sortDescriptorsForNewestToOldest(true).
    static const std::vector<SortKey> keys
        = { { PubDate, false }, { EpisodeNumber, false }, { EpisodeLevel, true }, { Title, true } };
    // With both flags the mask is 1 | 4 = 5: a row with conditions 7 passes, one with 3 does not,
    // as 3 & 5 is 1. A mask of 0 keeps every row.
    const uint64_t required
        = (restrictToUserEpisodes ? UserEpisode : uint64_t(0)) | (excludePlayed ? VisuallyNotPlayed : uint64_t(0));
    return episodeFor(first(keys, [&](const Row& row) { return (row.conditions & required) == required; }));
}

// Picks the next newer episode, not the newest: for a reference of 10 and dates 8, 12 and 20, the
// ascending key gives 12.
std::optional<MTPodcastEpisodeStates::EpisodeRef> MTPodcastEpisodeStates::userEpisodeNewerThanEpisode(
    const EpisodeRef& episode, bool excludePlayed) const
{
    if (!episode)
        return EpisodeRef();
    // "pubDate != NULL AND pubDate > date", the date bound as its seconds.
    const Stored reference = realValue(pf::Date(episode->pubDate()).timeIntervalSinceReferenceDate());
    // MTPodcast::sortDescriptorsForNewestToOldest(false).
    static const std::vector<SortKey> keys
        = { { PubDate, true }, { EpisodeNumber, true }, { EpisodeLevel, false }, { Title, true } };
    // Tests NotPlayed, whereas newestEpisode() tests VisuallyNotPlayed; the two bits come from
    // different predicates and are not interchangeable.
    const uint64_t required = UserEpisode | (excludePlayed ? NotPlayed : uint64_t(0));
    return episodeFor(first(keys, [&](const Row& row) {
        const auto& pubDate = row.values[PubDate];
        return (row.conditions & required) == required && pubDate.storageClass != SQLITE_NULL
            && compareStored(pubDate, reference) > 0;
    }));
}

std::optional<std::vector<MTPodcastEpisodeStates::EpisodeRef>> MTPodcastEpisodeStates::episodesAfterEpisode(
    const EpisodeRef& episode, bool restrictToUserEpisodes) const
{
    if (!episode)
        return std::vector<EpisodeRef>();
    // In play order "after" follows the podcast's direction: older episodes, newest first, when played newest
    // first (MTPodcast::sortDescriptorsForNewestToOldest(olderEpisodes)).
    const bool olderEpisodes = m_playbackNewestToOldest;
    const Stored reference = realValue(pf::Date(episode->pubDate()).timeIntervalSinceReferenceDate());
    const uint64_t required = restrictToUserEpisodes ? UserEpisode : uint64_t(0);
    std::vector<const Row*> rows;
    for (auto& row : m_rows) {
        const auto& pubDate = row.values[PubDate];
        // The NULL test matters when looking for older episodes: NULL ranks below any number and
        // would otherwise count as older.
        if ((row.conditions & required) != required || pubDate.storageClass == SQLITE_NULL)
            continue;
        int order = compareStored(pubDate, reference);
        // Both comparisons are strict, so the given episode and others sharing its date are left
        // out. With a reference of 10 and dates 8, 10, 12, the older side yields 8 and the newer
        // side 12.
        if (olderEpisodes ? order < 0 : order > 0)
            rows.push_back(&row);
    }
    // The two orders are not mirror images, because the title ascends in both; reversing one list
    // would not produce the other.
    static const std::vector<SortKey> newestFirst
        = { { PubDate, false }, { EpisodeNumber, false }, { EpisodeLevel, true }, { Title, true } };
    static const std::vector<SortKey> oldestFirst
        = { { PubDate, true }, { EpisodeNumber, true }, { EpisodeLevel, false }, { Title, true } };
    const auto& keys = olderEpisodes ? newestFirst : oldestFirst;
    auto compare = [&](const Row* a, const Row* b) {
        for (auto& key : keys) {
            if (int order = compareStored(a->values[key.value], b->values[key.value]))
                return key.ascending ? order : -order;
        }
        return 0;
    };
    std::sort(rows.begin(), rows.end(), [&](const Row* a, const Row* b) { return compare(a, b) < 0; });
    // After sorting, rows equal on all keys are adjacent, so comparing neighbours finds every tie.
    for (size_t i = 1; i < rows.size(); ++i) {
        if (compare(rows[i - 1], rows[i]) == 0)
            return std::nullopt;
    }
    if (rows.empty())
        return std::vector<EpisodeRef>();

    // The objects the context does not hold yet come by one fetch of their ids.
    std::vector<pf::ManagedObjectIDRef> ids;
    pf::Array missing;
    ids.reserve(rows.size());
    {
        std::lock_guard guard(m_context->persistentStoreCoordinator()->mutex());
        for (auto* row : rows) {
            ids.push_back(m_store->objectID(*m_entity, row->primaryKey));
            if (!m_context->objectRegisteredForID(ids.back()))
                missing.push_back(pf::Value(ids.back()));
        }
    }
    if (!missing.empty()) {
        pf::FetchRequest request(kMTEpisodeEntityName);
        request.setPredicate(pf::Predicate::withFormat("SELF IN %@", missing));
        pf::ErrorRef error;
        auto fetched = m_context->executeFetchRequest(request, &error);
        // Fewer objects than requested means an episode has gone since the scan, so the whole list
        // is left to the fetch rather than returned with a gap.
        if (!fetched || fetched->size() != missing.size())
            return std::nullopt;
    }
    std::vector<EpisodeRef> episodes;
    episodes.reserve(ids.size());
    // The fetch above has no sort order, so the list is built by walking ids, which still follow
    // the sorted rows.
    for (auto& id : ids) {
        auto next = std::dynamic_pointer_cast<MTEpisode>(m_context->objectRegisteredForID(id));
        if (!next)
            return std::nullopt;
        episodes.push_back(std::move(next));
    }
    return episodes;
}

bool MTPodcastEpisodeStates::isOf(const MTPodcast& podcast) const
{
    // A missing stored ID never matches, even against a podcast whose own ID is null.
    return m_podcastID && podcast.objectID() == m_podcastID;
}
