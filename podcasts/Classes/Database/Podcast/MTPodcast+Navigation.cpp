/*
 * Finds episodes of one podcast by play history, by position next to another episode, by age and
 * by season. Most public methods only fix the flags of a few general queries, which build a
 * predicate, choose a sort order and fetch inside a wait on the podcast's context. Many of these
 * fetches take a single object, so the sort order decides the answer and must be changed with the
 * same care as the predicate. Waits can nest, because some queries call others from inside their
 * own block. When the context is gone, the answer is null, empty, false or zero.
 */
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"

#include <utility>

using Predicate_MTAdditions::AND;

namespace {

using EpisodeRef = MTPodcast::EpisodeRef;
using EpisodeList = MTPodcast::EpisodeList;

// Runs the work in a wait on the podcast's context; a podcast whose context is gone answers the fallback.
template <typename Result, typename Work> Result waitOnContext(const MTPodcast& podcast, Result fallback, Work&& work)
{
    auto context = podcast.managedObjectContext();
    if (!context)
        return fallback;
    // The fallback fixes the result type, which is why callers pass a typed empty value such as
    // EpisodeRef() instead of nullptr. The block writes through a reference to this local, so the
    // call has to wait until the block has finished. Work may call another method that waits on
    // the same context, so the wait must accept being entered again from its own block.
    Result result = std::move(fallback);
    context->performBlockAndWait([&] { result = work(*context); });
    return result;
}

EpisodeList fetchEpisodes(pf::ManagedObjectContext& context, const pf::PredicateRef& predicate,
    const std::vector<pf::SortDescriptor>& sortDescriptors, int64_t limit)
{
    // The false asks for loaded objects rather than faults, and a limit of 0 means no limit.
    auto objects = ManagedObjectContext_MTAdditions::objectsInEntity(
        context, kMTEpisodeEntityName, predicate, sortDescriptors, false, limit);
    EpisodeList episodes;
    episodes.reserve(objects.size());
    for (auto& object : objects) {
        // Objects of another class are dropped after the fetch, so the list can be shorter than
        // the limit even when more rows match.
        if (auto episode = std::dynamic_pointer_cast<MTEpisode>(object))
            episodes.push_back(std::move(episode));
    }
    return episodes;
}

EpisodeRef fetchFirstEpisode(pf::ManagedObjectContext& context, const pf::PredicateRef& predicate,
    const std::vector<pf::SortDescriptor>& sortDescriptors)
{
    // Only one row is fetched, so the caller's sort order must put the wanted episode first.
    auto episodes = fetchEpisodes(context, predicate, sortDescriptors, 1);
    return episodes.empty() ? nullptr : episodes.front();
}

std::vector<pf::SortDescriptor> recencySortDescriptors()
{
    // The latest play date wins, then the higher play state, then the older publication date. Of
    // two episodes with equal play date and play state, published on 1 March and 8 March, the one
    // from 1 March comes first.
    return { { kEpisodeLastDatePlayed, false }, { kEpisodePlayState, false }, { kEpisodePubDate, true } };
}

pf::PredicateRef externalTypeZero()
{
    // The played, neighbour and newest or oldest queries add this condition. The season queries,
    // the manually added look-up and the newest uuid look-up do not, so their results may include
    // episodes the others leave out.
    return MTEpisode::predicateForExternalType(false);
}

pf::PredicateRef excludingUuid(const pf::PredicateRef& predicate, const pf::String& uuid)
{
    // A null or empty uuid means that no episode is excluded; callers pass pf::String() for that.
    if (uuid.isNull() || uuid.isEmpty())
        return predicate;
    return AND(predicate, pf::Predicate::notPredicate(MTEpisode::predicateForEpisodeUuid(uuid)));
}

} // namespace

// ---- Most recently played

EpisodeRef MTPodcast::mostRecentlyPlayedEpisode() const
{
    return mostRecentlyPlayedEpisodeExcludingExplicit(0);
}

EpisodeRef MTPodcast::mostRecentlyPlayedEpisodeExcludingExplicit(int64_t excludeExplicit) const
{
    return mostRecentlyPlayedEpisodeExcludingEpisodeUuid(pf::String(), false, excludeExplicit);
}

EpisodeRef MTPodcast::mostRecentlyPlayedEpisodeRestrictedToLibrary(bool restrictedToLibrary) const
{
    return mostRecentlyPlayedEpisodeExcludingEpisodeUuid(pf::String(), restrictedToLibrary);
}

EpisodeRef MTPodcast::mostRecentlyPlayedEpisodeExcludingEpisodeUuid(const pf::String& uuid) const
{
    return mostRecentlyPlayedEpisodeExcludingEpisodeUuid(uuid, false);
}

EpisodeRef MTPodcast::mostRecentlyPlayedEpisodeExcludingEpisodeUuid(
    const pf::String& uuid, bool restrictedToLibrary) const
{
    return mostRecentlyPlayedEpisodeExcludingEpisodeUuid(uuid, restrictedToLibrary, 0);
}

EpisodeRef MTPodcast::mostRecentlyPlayedEpisodeExcludingEpisodeUuid(
    const pf::String& uuid, bool restrictedToLibrary, int64_t) const
{
    return waitOnContext(*this, EpisodeRef(), [&](pf::ManagedObjectContext& context) {
        // The parameter uuid hides the method of the same name, so the podcast's own uuid needs
        // this-> here. Without it the query would look for a podcast under the uuid of the episode
        // to exclude.
        auto predicate = AND(
            AND(MTEpisode::predicateForAllEpisodesOnPodcastUuid(this->uuid()), MTEpisode::predicateForHasBeenPlayed()),
            externalTypeZero());
        predicate = excludingUuid(predicate, uuid);
        if (restrictedToLibrary)
            predicate = AND(predicate, MTEpisode::predicateForUserEpisode(true));
        return fetchFirstEpisode(context, predicate, recencySortDescriptors());
    });
}

EpisodeRef MTPodcast::mostRecentlyManuallyAddedEpisode() const
{
    return waitOnContext(*this, EpisodeRef(), [&](pf::ManagedObjectContext& context) {
        auto predicate = AND(
            MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid()), MTEpisode::predicateForPlayStateManuallySet(true));
        // Uses the same order as the played look-up, so among manually set episodes the last play
        // date decides, not the time at which the state was set.
        return fetchFirstEpisode(context, predicate, recencySortDescriptors());
    });
}

// ---- Neighbours

EpisodeList MTPodcast::_episodesNextToEpisode(const EpisodeRef& episode, bool after, bool usePlayOrder,
    bool restrictToUserEpisodes, bool excludePlayed, int64_t, int64_t limit) const
{
    // Without a reference episode there is no date to compare with, so the list is empty and the
    // context is not touched.
    if (!episode)
        return {};
    return waitOnContext(*this, EpisodeList(), [&](pf::ManagedObjectContext& context) {
        pf::Date reference(episode->pubDate());
        // In play order "after" follows the podcast's direction; by date it always means newer.
        bool olderEpisodes = usePlayOrder ? (playbackNewestToOldest() != !after) : !after;
        auto datePredicate = olderEpisodes
            ? Predicate_MTAdditions::predicateForDateKeyIsLessThanDate(kEpisodePubDate, reference)
            : Predicate_MTAdditions::predicateForDateKeyIsGreaterThanDate(kEpisodePubDate, reference);
        // For user episodes, the podcast's resolved episode limit and its setting for deleting
        // played episodes are part of the condition; the other branch depends on neither.
        auto base = restrictToUserEpisodes ? MTEpisode::predicateForUserEpisodesOnPodcastUuid(
                        uuid(), episodeLimitResolvedValue(), deletePlayedEpisodesResolvedValue())
                                           : MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid());
        if (excludePlayed)
            base = AND(MTEpisode::predicateForPlayed(false), base);
        auto predicate = AND(AND(base, datePredicate), externalTypeZero());
        // The sort runs away from the reference date, so the nearest neighbour comes first and a
        // limit of 1 picks it. With a reference on day 10 and others on days 7, 8, 12 and 14, the
        // older side gives 8, 7 and the newer side 12, 14. Reversing the sort would return the
        // farthest episode instead.
        return fetchEpisodes(context, predicate, sortDescriptorsForNewestToOldest(olderEpisodes), limit);
    });
}

EpisodeRef MTPodcast::_episodeNextToEpisode(const EpisodeRef& episode, bool after, bool usePlayOrder,
    bool restrictToUserEpisodes, bool excludePlayed, int64_t excludeExplicit) const
{
    auto episodes = _episodesNextToEpisode(
        episode, after, usePlayOrder, restrictToUserEpisodes, excludePlayed, excludeExplicit, 1);
    return episodes.empty() ? nullptr : episodes.front();
}

EpisodeRef MTPodcast::_episodeAfterEpisode(
    const EpisodeRef& episode, bool usePlayOrder, bool restrictToUserEpisodes, bool excludePlayed) const
{
    return _episodeAfterEpisode(episode, usePlayOrder, restrictToUserEpisodes, excludePlayed, 0);
}

EpisodeRef MTPodcast::_episodeAfterEpisode(const EpisodeRef& episode, bool usePlayOrder, bool restrictToUserEpisodes,
    bool excludePlayed, int64_t excludeExplicit) const
{
    return _episodeNextToEpisode(episode, true, usePlayOrder, restrictToUserEpisodes, excludePlayed, excludeExplicit);
}

EpisodeRef MTPodcast::_episodeBeforeEpisode(
    const EpisodeRef& episode, bool usePlayOrder, bool restrictToUserEpisodes, bool excludePlayed) const
{
    // Shares the neighbour query with the "after" methods; only the direction flag differs.
    return _episodeNextToEpisode(episode, false, usePlayOrder, restrictToUserEpisodes, excludePlayed, 0);
}

EpisodeRef MTPodcast::episodeAfterEpisode(const EpisodeRef& episode) const
{
    return _episodeAfterEpisode(episode, true, false, false);
}

EpisodeRef MTPodcast::userEpisodeAfterEpisode(const EpisodeRef& episode) const
{
    return _episodeAfterEpisode(episode, true, true, false);
}

EpisodeList MTPodcast::userEpisodesAfterEpisode(const EpisodeRef& episode) const
{
    return episodesAfterEpisode(episode, true);
}

EpisodeList MTPodcast::episodesAfterEpisode(const EpisodeRef& episode, bool restrictToUserEpisodes) const
{
    // A limit of 0 returns the whole rest of the podcast in play order, starting with the next
    // episode.
    return _episodesNextToEpisode(episode, true, true, restrictToUserEpisodes, false, 0, 0);
}

EpisodeRef MTPodcast::episodeNewerThanEpisode(const EpisodeRef& episode) const
{
    return episodeNewerThanEpisode(episode, false);
}

EpisodeRef MTPodcast::episodeNewerThanEpisode(const EpisodeRef& episode, bool excludePlayed) const
{
    // Play order is switched off here, so "after" means a later publication date even for a
    // podcast played from newest to oldest.
    return _episodeAfterEpisode(episode, false, false, excludePlayed);
}

EpisodeRef MTPodcast::userEpisodeNewerThanEpisode(
    const EpisodeRef& episode, bool excludePlayed, int64_t excludeExplicit) const
{
    return _episodeAfterEpisode(episode, false, true, excludePlayed, excludeExplicit);
}

EpisodeRef MTPodcast::episodeOlderThanEpisode(const EpisodeRef& episode) const
{
    // "Before" without play order means an earlier publication date.
    return _episodeBeforeEpisode(episode, false, false, false);
}

// ---- Newest and oldest

EpisodeRef MTPodcast::_latestOrOldestEpisode(bool latest, bool restrictToUserEpisodes, bool excludePlayed) const
{
    return _latestOrOldestEpisode(latest, restrictToUserEpisodes, excludePlayed, 0);
}

EpisodeRef MTPodcast::_latestOrOldestEpisode(
    bool latest, bool restrictToUserEpisodes, bool excludePlayed, int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(latest, restrictToUserEpisodes, excludePlayed, excludeExplicit, pf::String(), 0);
}

EpisodeRef MTPodcast::_latestOrOldestEpisode(bool latest, bool restrictToUserEpisodes, bool excludePlayed,
    int64_t excludeExplicit, const pf::String& excludingEpisodeUuid) const
{
    return _latestOrOldestEpisode(
        latest, restrictToUserEpisodes, excludePlayed, excludeExplicit, excludingEpisodeUuid, 0);
}

EpisodeRef MTPodcast::_latestOrOldestEpisodeEpisodeTypeFilter(bool latest, bool restrictToUserEpisodes,
    bool excludePlayed, int64_t excludeExplicit, int64_t episodeTypeFilter) const
{
    // The null uuid adds no exclusion, so only the type filter narrows the result further.
    return _latestOrOldestEpisode(
        latest, restrictToUserEpisodes, excludePlayed, excludeExplicit, pf::String(), episodeTypeFilter);
}

// The other overloads and the newest and oldest methods end here. The flag latest only chooses the
// sort direction: with episodes from days 3, 5 and 9, true returns day 9 and false day 3.
EpisodeRef MTPodcast::_latestOrOldestEpisode(bool latest, bool restrictToUserEpisodes, bool excludePlayed, int64_t,
    const pf::String& excludingEpisodeUuid, int64_t episodeTypeFilter) const
{
    return waitOnContext(*this, EpisodeRef(), [&](pf::ManagedObjectContext& context) {
        auto predicate = restrictToUserEpisodes ? MTEpisode::predicateForUserEpisodesOnPodcastUuid(
                             uuid(), episodeLimitResolvedValue(), deletePlayedEpisodesResolvedValue())
                                                : MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid());
        // This tests the visually played condition, whereas the neighbour and season queries and
        // firstUserEpisodeNotPlayed use predicateForPlayed. They are separate predicates, so do
        // not swap one for the other without checking both.
        if (excludePlayed)
            predicate = AND(MTEpisode::predicateForVisuallyPlayed(false), predicate);
        predicate = excludingUuid(predicate, excludingEpisodeUuid);
        // Zero means no type filter; the two full-episode methods pass 1.
        if (episodeTypeFilter)
            predicate = AND(predicate, MTEpisode::predicateForEpisodeTypeFilter(episodeTypeFilter));
        predicate = AND(predicate, externalTypeZero());
        return fetchFirstEpisode(context, predicate, sortDescriptorsForNewestToOldest(latest));
    });
}

EpisodeRef MTPodcast::newestEpisode() const
{
    return _latestOrOldestEpisode(true, false, false);
}

EpisodeRef MTPodcast::newestEpisodeExcludingUuid(const pf::String& uuid, int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(true, false, false, excludeExplicit, uuid);
}

EpisodeRef MTPodcast::newestFullEpisode() const
{
    return _latestOrOldestEpisodeEpisodeTypeFilter(true, false, false, 0, 1);
}

EpisodeRef MTPodcast::newestEpisodeNotPlayedExcludingExplicit(int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(true, false, true, excludeExplicit);
}

EpisodeRef MTPodcast::newestUserEpisodeExcludingExplicit(int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(true, true, false, excludeExplicit);
}

EpisodeRef MTPodcast::newestUserEpisodeNotPlayedExcludingExplicit(int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(true, true, true, excludeExplicit);
}

EpisodeRef MTPodcast::oldestEpisode() const
{
    return _latestOrOldestEpisode(false, false, false);
}

EpisodeRef MTPodcast::oldestEpisodeExcludingExplicit(int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(false, false, false, excludeExplicit);
}

EpisodeRef MTPodcast::oldestFullEpisode() const
{
    return _latestOrOldestEpisodeEpisodeTypeFilter(false, false, false, 0, 1);
}

EpisodeRef MTPodcast::oldestEpisodeNotPlayed() const
{
    return _latestOrOldestEpisode(false, false, true);
}

EpisodeRef MTPodcast::oldestEpisodeNotPlayedExcludingExplicit(int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(false, false, true, excludeExplicit);
}

EpisodeRef MTPodcast::oldestUserEpisode() const
{
    return _latestOrOldestEpisode(false, true, false);
}

EpisodeRef MTPodcast::oldestUserEpisodeExcludingExplicit(int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(false, true, false, excludeExplicit);
}

EpisodeRef MTPodcast::oldestUserEpisodeNotPlayedExcludingExplicit(int64_t excludeExplicit) const
{
    return _latestOrOldestEpisode(false, true, true, excludeExplicit);
}

EpisodeRef MTPodcast::firstUserEpisodeNotPlayed() const
{
    return waitOnContext(*this, EpisodeRef(), [&](pf::ManagedObjectContext& context) {
        auto predicate = AND(AND(MTEpisode::predicateForUserEpisodesOnPodcastUuid(
                                     uuid(), episodeLimitResolvedValue(), deletePlayedEpisodesResolvedValue()),
                                 MTEpisode::predicateForPlayed(false)),
            externalTypeZero());
        // The podcast's play order decides which unplayed episode is first, so this is not
        // necessarily the oldest one.
        return fetchFirstEpisode(context, predicate, sortDescriptorsForPlayOrder());
    });
}

// ---- Seasons

EpisodeRef MTPodcast::oldestEpisodeInLatestSeasonOrShow() const
{
    return oldestEpisodeInLatestSeasonOrShowExcludingPlayed(false, 0);
}

EpisodeRef MTPodcast::oldestEpisodeInLatestSeasonOrShowExcludingPlayed(
    bool excludePlayed, int64_t excludeExplicit) const
{
    return waitOnContext(*this, EpisodeRef(), [&](pf::ManagedObjectContext&) {
        EpisodeRef episode;
        int64_t season = latestSeasonNumber();
        // A season number of 0 means that no numbered season was found, and the look-up goes
        // straight to the whole show.
        if (season > 0) {
            // Oldest first with a limit of 1 gives the opening episode of the season, or its first
            // unplayed one when played episodes are excluded.
            auto episodes = episodesInSeasonNumber(season, true, excludePlayed, excludeExplicit, 1);
            if (episodes && !episodes->empty())
                episode = episodes->front();
        }
        // Also reached when the season gave nothing. If season 3 is the latest and all of it is
        // played, excluding played episodes leads to the oldest unplayed episode of the whole
        // show.
        if (!episode) {
            episode = excludePlayed ? oldestEpisodeNotPlayedExcludingExplicit(excludeExplicit)
                                    : oldestEpisodeExcludingExplicit(excludeExplicit);
        }
        return episode;
    });
}

std::shared_ptr<pf::FetchRequest> MTPodcast::_fetchRequestForDistinctSeasons() const
{
    auto request = pf::FetchRequest::fetchRequestWithEntityName(kMTEpisodeEntityName);
    request->setPredicate(MTEpisode::predicateForEpisodesWithSeasonNumbersOnPodcastUuid(uuid()));
    request->setResultType(pf::FetchRequestResultType::Dictionary);
    // Distinct rows are compared by the fetched properties, so the season number has to be the
    // only one. Episodes in seasons 1, 1 and 2 give the two rows 1 and 2; adding the uuid would
    // give three.
    request->setPropertiesToFetch({ pf::PropertyToFetch(kEpisodeSeasonNumber) });
    request->setReturnsDistinctResults(true);
    request->setSortDescriptors({ { kEpisodeSeasonNumber, true } });
    return request;
}

// Counts numbered episodes, not different seasons. Two episodes that both belong to season 1 give
// true here, while hasMultipleSeasons gives false for them.
bool MTPodcast::hasAtLeastOneSeason() const
{
    return waitOnContext(*this, false, [&](pf::ManagedObjectContext& context) {
        // More than one: a lone numbered episode does not make a season list worth showing.
        return ManagedObjectContext_MTAdditions::countOfObjectsInEntity(
                   context, kMTEpisodeEntityName, MTEpisode::predicateForEpisodesWithSeasonNumbersOnPodcastUuid(uuid()))
            > 1;
    });
}

bool MTPodcast::hasMultipleSeasons() const
{
    auto seasons = seasonNumbers();
    // Seasons that could not be read count as not multiple.
    return seasons && seasons->size() > 1;
}

std::optional<std::vector<int64_t>> MTPodcast::seasonNumbers() const
{
    using Seasons = std::optional<std::vector<int64_t>>;
    return waitOnContext(*this, Seasons(), [&](pf::ManagedObjectContext& context) -> Seasons {
        pf::ErrorRef error;
        auto rows = context.executeFetchRequest(*_fetchRequestForDistinctSeasons(), &error);
        if (error)
            Error_MTAdditions::logAndThrow(error, false);
        // If the report above returns, missing rows become nullopt. A podcast without numbered
        // episodes gives an empty list instead, so callers can tell failure from absence.
        if (!rows)
            return std::nullopt;
        std::vector<int64_t> seasons;
        for (auto& row : *rows) {
            const auto& number = row.dictionaryValue()[kEpisodeSeasonNumber];
            // Rows whose season value is not a number are skipped; the ascending order of the
            // request is kept.
            if (number.isNumber())
                seasons.push_back(number.int64Value());
        }
        return seasons;
    });
}

int64_t MTPodcast::latestSeasonNumber() const
{
    return waitOnContext(*this, int64_t(0), [&](pf::ManagedObjectContext& context) {
        // Sorting by season number from high to low puts the latest season first. Only the number
        // is used, so it does not matter which episode of that season is returned.
        auto episode = fetchFirstEpisode(context, MTEpisode::predicateForEpisodesWithSeasonNumbersOnPodcastUuid(uuid()),
            { { kEpisodeSeasonNumber, false } });
        return episode ? episode->seasonNumber() : int64_t(0);
    });
}

std::optional<EpisodeList> MTPodcast::episodesInLatestSeason() const
{
    return waitOnContext(*this, std::optional<EpisodeList>(), [&](pf::ManagedObjectContext&) {
        int64_t season = latestSeasonNumber();
        // The 0 that stands for no season becomes nullopt, as distinct from an empty list.
        return season >= 1 ? episodesInSeasonNumber(season) : std::nullopt;
    });
}

std::optional<EpisodeList> MTPodcast::episodesInSeasonNumber(int64_t seasonNumber) const
{
    if (seasonNumber < 1)
        return std::nullopt;
    // This overload takes the order from the podcast's own sort setting, while the longer ones let
    // the caller choose.
    return waitOnContext(*this, std::optional<EpisodeList>(),
        [&](pf::ManagedObjectContext&) { return episodesInSeasonNumber(seasonNumber, sortAscending()); });
}

std::optional<EpisodeList> MTPodcast::episodesInSeasonNumber(int64_t seasonNumber, bool oldestEpisodesFirst) const
{
    return episodesInSeasonNumber(seasonNumber, oldestEpisodesFirst, false, 0, 0);
}

std::optional<EpisodeList> MTPodcast::episodesInSeasonNumber(
    int64_t seasonNumber, bool oldestEpisodesFirst, bool excludePlayed, int64_t, uint64_t limit) const
{
    // Seasons count from 1, so smaller numbers give nullopt without a fetch. A valid season with
    // no matching episodes gives a list that is present but empty.
    if (seasonNumber < 1)
        return std::nullopt;
    return waitOnContext(*this, std::optional<EpisodeList>(), [&](pf::ManagedObjectContext& context) {
        auto predicate = AND(
            MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid()), MTEpisode::predicateForSeasonNumber(seasonNumber));
        if (excludePlayed)
            predicate = AND(MTEpisode::predicateForPlayed(false), predicate);
        // The fetch takes a signed limit; a limit beyond it means no limit.
        int64_t signedLimit = limit > uint64_t(INT64_MAX) ? 0 : int64_t(limit);
        return std::optional<EpisodeList>(fetchEpisodes(context, predicate,
            MTEpisode::sortDescriptorsForSeasonsWithOldestEpisodesFirst(oldestEpisodesFirst), signedLimit));
    });
}

// ---- Newest episode uuid

pf::String MTPodcast::latestEpisodeUuidForPodcastUuid(const pf::String& podcastUuid, pf::ManagedObjectContext& context)
{
    pf::String result;
    context.performBlockAndWait([&] {
        // Fetches one dictionary holding just the uuid, so no episode object is needed. Descending
        // publication dates with a limit of 1 select the newest episode, and the result stays a
        // default string when the podcast has none.
        auto rows = ManagedObjectContext_MTAdditions::objectDictionariesInEntity(context, kMTEpisodeEntityName,
            MTEpisode::predicateForAllEpisodesOnPodcastUuid(podcastUuid), { { kEpisodePubDate, false } },
            { kEpisodeUuid }, false, 1, false, {});
        if (!rows.empty()) {
            result = rows.front()[kEpisodeUuid].stringValue();
        }
    });
    return result;
}

pf::String MTPodcast::newestEpisodeUuid() const
{
    // Unlike newestEpisode, this path adds no condition on the external type, so the two can name
    // different episodes.
    return waitOnContext(*this, pf::String(),
        [&](pf::ManagedObjectContext& context) { return latestEpisodeUuidForPodcastUuid(uuid(), context); });
}

// ---- Recency rules for this podcast

EpisodeRef MTPodcast::nextEpisodeToPlay() const
{
    return waitOnContext(*this, EpisodeRef(), [&](pf::ManagedObjectContext& context) {
        // The choice is left to the recency rules, which receive the podcast's uuid and run inside
        // the wait on its context.
        return MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(uuid(), context);
    });
}

EpisodeRef MTPodcast::episodeToResume() const
{
    auto episode = mostRecentlyPlayedEpisode();
    // With no played episode there is nothing to resume, and no first episode is suggested in its
    // place.
    if (!episode)
        return nullptr;
    return waitOnContext(*this, EpisodeRef(), [&](pf::ManagedObjectContext&) {
        // A resumable playhead returns the episode itself. Otherwise the next user episode in play
        // order is returned: if episode 4 was played last, cannot be resumed and playback runs
        // from oldest to newest, that is the nearest newer user episode, or null if there is none.
        return episode->isPlayheadResumable() ? episode : userEpisodeAfterEpisode(episode);
    });
}
