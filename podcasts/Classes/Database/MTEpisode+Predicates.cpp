/*
 * Builds the predicates that select episodes: small ones that test a single key, and larger ones
 * that combine them into the lists of a podcast. The lists rest on a split between episodes inside
 * the podcast's episode limit and others that are listed in spite of it. Overloads that take a
 * context read the podcast's limit and delete-played settings there, then pass them on as plain
 * values. Date bounds are worked out when a predicate is built, so one kept past midnight still
 * uses the earlier day.
 */
#include "platform/text/Calendar.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Utility/MTStoreIdentifier.h"

using Predicate_MTAdditions::AND;
using Predicate_MTAdditions::OR;

namespace {

// The predicates below are built directly rather than parsed from formats: the recency rules make several per
// fetch. Each is the predicate its format in the comment parses to.

// "%K = %@"
pf::PredicateRef equals(const char* key, const pf::Value& value)
{
    // An absent value is turned into an explicit null, so the predicate tests the key against
    // null.
    return pf::Predicate::comparison(
        pf::String(key), pf::PredicateOperatorType::EqualTo, value.isNone() ? pf::Value::null() : value);
}

// "%K = NULL" or "%K != NULL"
pf::PredicateRef isNull(const char* key, bool null)
{
    return pf::Predicate::comparison(pf::String(key),
        null ? pf::PredicateOperatorType::EqualTo : pf::PredicateOperatorType::NotEqualTo, pf::Value::null());
}

// "%K < %ld"
pf::PredicateRef lessThan(const char* key, int64_t bound)
{
    return pf::Predicate::comparison(pf::String(key), pf::PredicateOperatorType::LessThan, pf::Value(bound));
}

pf::PredicateRef onOrAfter(const char* key, std::optional<pf::Date> date)
{
    // A bound the calendar cannot name leaves nothing inside it.
    if (!date)
        return Predicate_MTAdditions::falsePredicate();
    return Predicate_MTAdditions::predicateForDateKeyIsGreaterThanOrEqualToDate(key, *date);
}

// Midnight that starts the current day in the calendar's zone, moved back by the given number of days; the
// calendar rolls the day over month and year ends.
std::optional<pf::Date> startOfDayDaysAgo(const pf::Calendar& calendar, int64_t days)
{
    // Only year, month and day are asked for, and only they are set on the result, which is what
    // puts it at midnight. The day may drop to zero or below: 3 March minus 7 gives day -4, which
    // the calendar resolves to 24 February in a year without a leap day.
    auto components
        = calendar.components(pf::CalendarUnitYear | pf::CalendarUnitMonth | pf::CalendarUnitDay, pf::Date::now());
    pf::DateComponents start;
    start.year = components.year;
    start.month = components.month;
    start.day = components.day.value_or(1) - days;
    return calendar.date(start);
}

// The order of the result does not matter, since it is only used on the right side of "in".
pf::Array arrayOfSet(const pf::Set& set)
{
    return pf::Array(set.values());
}

} // namespace

pf::Set MTEpisode::userDefaultPropertiesAffectingPredicates()
{
    return pf::Set { pf::Value(kMTPodcastDeletePlayedEpisodesDefaultKey) };
}

pf::PredicateRef MTEpisode::predicateForAllEpisodesOnPodcastUuid(const pf::String& podcastUuid)
{
    return equals(kEpisodePodcastUuid, podcastUuid);
}

pf::PredicateRef MTEpisode::predicateForSaved(bool value)
{
    return equals(kEpisodeSaved, value);
}

pf::PredicateRef MTEpisode::predicateForSuppressAutoDownload(bool value)
{
    return equals(kEpisodeSuppressAutoDownload, value);
}

pf::PredicateRef MTEpisode::predicateForIsNew(bool value)
{
    return equals(kEpisodeIsNew, value);
}

pf::PredicateRef MTEpisode::predicateForSentNotification(bool value)
{
    return equals(kEpisodeSentNotification, value);
}

pf::PredicateRef MTEpisode::predicateForExplicit(bool value)
{
    return equals(kEpisodeExplicit, value);
}

pf::PredicateRef MTEpisode::predicateForUnplayedTabFlag(bool value)
{
    return equals(kEpisodeUnplayedTab, value);
}

pf::PredicateRef MTEpisode::predicateForUserEpisode(bool value)
{
    return equals(kEpisodeUserEpisode, value);
}

pf::PredicateRef MTEpisode::predicateForBacklog(bool value)
{
    return equals(kEpisodeBackCatalog, value);
}

pf::PredicateRef MTEpisode::predicateForPlayStateManuallySet(bool value)
{
    return equals(kEpisodePlayStateManuallySet, value);
}

pf::PredicateRef MTEpisode::predicateForFromMelvik(bool value)
{
    return equals(kEpisodeFromMelvik, value);
}

pf::PredicateRef MTEpisode::predicateForFeedDeleted(bool value)
{
    return equals(kEpisodeFeedDeleted, value);
}

pf::PredicateRef MTEpisode::predicateForVideo(bool value)
{
    return equals(kEpisodeVideo, value);
}

pf::PredicateRef MTEpisode::predicateForAudio(bool value)
{
    return equals(kEpisodeAudio, value);
}

pf::PredicateRef MTEpisode::predicateForMetadataFirstSyncEligible(bool value)
{
    return equals(kEpisodeMetadataFirstSyncEligible, value);
}

pf::PredicateRef MTEpisode::predicateForExternalType(bool value)
{
    return equals(kEpisodeExternalType, value);
}

pf::PredicateRef MTEpisode::predicateForPodcastIsHidden(bool value)
{
    // The key path crosses from the episode to its podcast, so the flag tested is the podcast's.
    // It is joined once and reused by later calls.
    static const pf::String path = pf::String(kEpisodePodcast) + "." + kPodcastHidden;
    return pf::Predicate::comparison(path, pf::PredicateOperatorType::EqualTo, pf::Value(value));
}

// Played means a play state of exactly 0. Other numbers count as unplayed, so a caller must not
// read 0 as "not started".
pf::PredicateRef MTEpisode::predicateForPlayed(bool played)
{
    return pf::Predicate::comparison(pf::Expression::keyPath(kEpisodePlayState),
        pf::Expression::constantValue(pf::Value(int64_t(0))), pf::ComparisonPredicateModifier::Direct,
        played ? pf::PredicateOperatorType::EqualTo : pf::PredicateOperatorType::NotEqualTo);
}

pf::PredicateRef MTEpisode::predicateForDownloaded(bool downloaded)
{
    // An episode counts as downloaded when it has an asset URL. The flag is inverted because
    // isNull takes true to mean that the value is missing.
    return isNull(kEpisodeAssetURL, !downloaded);
}

pf::PredicateRef MTEpisode::predicateForHasBeenPlayed()
{
    return isNull(kEpisodeLastDatePlayed, false);
}

pf::PredicateRef MTEpisode::predicateForEpisodeUuid(const pf::String& uuid)
{
    return equals(kEpisodeUuid, uuid);
}

pf::PredicateRef MTEpisode::predicateForEpisodeUuids(const pf::Set& uuids)
{
    return pf::Predicate::withFormat("%K in %@", kEpisodeUuid, arrayOfSet(uuids));
}

pf::PredicateRef MTEpisode::predicateForEpisodeGuid(const pf::String& guid)
{
    return equals(kEpisodeGuid, guid);
}

pf::PredicateRef MTEpisode::predicateForEpisodeGuids(const pf::Set& guids)
{
    return pf::Predicate::withFormat("%K in %@", kEpisodeGuid, arrayOfSet(guids));
}

pf::PredicateRef MTEpisode::predicateForPersitentId(int64_t persistentID)
{
    return equals(kEpisodePersistentID, persistentID);
}

pf::PredicateRef MTEpisode::predicateForEpisodeTitle(const pf::String& title)
{
    return equals(kEpisodeTitle, title);
}

pf::PredicateRef MTEpisode::predicateForEpisodeGuid(const pf::String& guid, const pf::String& podcastUuid)
{
    // The podcast is part of the test because separate feeds can carry the same guid.
    return pf::Predicate::withFormat("%K = %@ AND %K = %@", kEpisodeGuid, guid, kEpisodePodcastUuid, podcastUuid);
}

pf::PredicateRef MTEpisode::predicateForEpisodeTitle(const pf::String& title, const pf::String& podcastUuid)
{
    return pf::Predicate::withFormat("%K = %@ AND %K = %@", kEpisodeTitle, title, kEpisodePodcastUuid, podcastUuid);
}

pf::PredicateRef MTEpisode::predicateForEpisodeStoreTrackId(int64_t storeTrackId)
{
    // The id is converted in both directions and either result may match, so the caller need not
    // know which kind of id it holds or which kind was stored.
    return pf::Predicate::withFormat("(%K = %@ OR %K = %@)", kEpisodeStoreTrackId,
        MTStoreIdentifier::vespelIdToOrrinId(storeTrackId), kEpisodeStoreTrackId,
        MTStoreIdentifier::orrinIdToVespelId(storeTrackId));
}

pf::PredicateRef MTEpisode::predicateForEpisodeStoreTrackIds(const pf::Set& storeTrackIds)
{
    pf::Array orrinIds;
    pf::Array vespelIds;
    for (auto& number : storeTrackIds) {
        std::optional<int64_t> id;
        // An entry that is not a number leaves the id unset. Ids the helper reports as empty are
        // left out of both lists, so such an entry cannot match episodes that lack a real store
        // id.
        if (number.isNumber())
            id = number.int64Value();
        if (MTStoreIdentifier::isEmptyNumber(id))
            continue;
        orrinIds.push_back(pf::Value(MTStoreIdentifier::vespelIdNumberToOrrinIdNumber(id)));
        vespelIds.push_back(pf::Value(MTStoreIdentifier::orrinIdNumberToVespelIdNumber(id)));
    }
    return pf::Predicate::withFormat(
        "(%K in %@ OR %K in %@)", kEpisodeStoreTrackId, orrinIds, kEpisodeStoreTrackId, vespelIds);
}

pf::PredicateRef MTEpisode::predicateForEpisodesImportedAfterDate(std::optional<pf::Date> date)
{
    // With no date, every episode passes. With one, the comparison is strict: an episode imported
    // at exactly that moment is left out.
    if (!date)
        return pf::Predicate::withValue(true);
    return Predicate_MTAdditions::predicateForDateKeyIsGreaterThanDate(kEpisodeImportDate, *date);
}

pf::PredicateRef MTEpisode::predicateForEpisodeType(int64_t type)
{
    switch (type) {
    case 0:
        // Type 0 is defined by exclusion, so an episode with an unfamiliar type string counts as
        // an ordinary one. The [c] makes the comparisons ignore case, as feeds may differ in how
        // they write the type.
        return pf::Predicate::withFormat("%K !=[c] %@ AND %K !=[c] %@", kEpisodeEpisodeType, kEpisodeTypeTrailer,
            kEpisodeEpisodeType, kEpisodeTypeBonus);
    case 1:
        return pf::Predicate::withFormat("%K ==[c] %@", kEpisodeEpisodeType, kEpisodeTypeTrailer);
    case 2:
        return pf::Predicate::withFormat("%K ==[c] %@", kEpisodeEpisodeType, kEpisodeTypeBonus);
    default:
        // No episode has a type outside the three.
        return Predicate_MTAdditions::falsePredicate();
    }
}

pf::PredicateRef MTEpisode::predicateForEpisodeTypeFilter(int64_t filter)
{
    // Filters 1 to 3 are the episode types plus one, because 0 is taken by "no filter": filter 2
    // selects type 1, the trailers. Filter 4 joins trailers and bonus episodes.
    switch (filter) {
    case 1:
        return predicateForEpisodeType(0);
    case 2:
        return predicateForEpisodeType(1);
    case 3:
        return predicateForEpisodeType(2);
    case 4:
        return OR(predicateForEpisodeType(1), predicateForEpisodeType(2));
    default:
        // 0, and any filter this system does not know, filters nothing.
        return Predicate_MTAdditions::truePredicate();
    }
}

pf::PredicateRef MTEpisode::predicateForHasSeasonNumber()
{
    return pf::Predicate::withFormat("%K > 0", kEpisodeSeasonNumber);
}

pf::PredicateRef MTEpisode::predicateForSeasonNumber(int64_t seasonNumber)
{
    // A missing season may be stored as null or as 0, so both are tested. Zero and negative
    // arguments all ask for episodes without a season.
    if (seasonNumber < 1)
        return pf::Predicate::withFormat("(%K = NULL OR %K = 0)", kEpisodeSeasonNumber, kEpisodeSeasonNumber);
    return equals(kEpisodeSeasonNumber, seasonNumber);
}

pf::PredicateRef MTEpisode::predicateForEpisodesWithSeasonNumbersOnPodcastUuid(const pf::String& podcastUuid)
{
    return AND(predicateForAllEpisodesOnPodcastUuid(podcastUuid), predicateForHasSeasonNumber());
}

pf::PredicateRef MTEpisode::predicateForEpisodesInStationShow(const pf::String& playlistSettingsUuid)
{
    // One matching settings object is enough, since an episode may be linked to several.
    return pf::Predicate::withFormat("ANY %K.%K = %@", kEpisodeSettings, kPlaylistSettingUuid, playlistSettingsUuid);
}

pf::PredicateRef MTEpisode::predicateForIsBackCatalogItem()
{
    return AND(AND(predicateForBacklog(true), predicateForPlayed(true)), predicateForPlayStateManuallySet(true));
}

pf::PredicateRef MTEpisode::predicateForVisuallyPlayed(bool played)
{
    // The two branches are exact opposites and must be changed together. A played episode from the
    // back catalog still shows as unplayed: with play state 0 and the backlog flag set it fails
    // the first branch and passes the second.
    if (played)
        return AND(predicateForPlayed(true), predicateForBacklog(false));
    return OR(predicateForPlayed(false), predicateForBacklog(true));
}

pf::PredicateRef MTEpisode::predicateForSavedTab(bool onTab)
{
    // Also a pair of opposites: either flag puts an episode on the tab, so both must be false to
    // keep it off.
    if (onTab)
        return OR(predicateForSaved(true), predicateForFromMelvik(true));
    return AND(predicateForSaved(false), predicateForFromMelvik(false));
}

pf::PredicateRef MTEpisode::predicateForPreviouslyPlayed()
{
    return AND(predicateForHasBeenPlayed(), predicateForPodcastIsHidden(false));
}

pf::PredicateRef MTEpisode::predicateForEpisodesOnUnplayedTab()
{
    return AND(predicateForUnplayedTabFlag(true), predicateForPodcastIsHidden(false));
}

pf::PredicateRef MTEpisode::predicateForUserEpisodes()
{
    return AND(predicateForUserEpisode(true), predicateForPodcastIsHidden(false));
}

pf::PredicateRef MTEpisode::predicateForListenNow()
{
    return AND(
        AND(equals(kEpisodeListenNowEpisode, true), predicateForPodcastIsHidden(false)), predicateForUserEpisode(true));
}

pf::PredicateRef MTEpisode::predicateForRecentlyPlayed()
{
    // A rolling window of 86400 seconds, or 24 hours, and not the calendar day that
    // predicateForEpisodesPublishedToday uses.
    pf::Date since = pf::Date::now().addingTimeInterval(-86400);
    auto played
        = OR(Predicate_MTAdditions::predicateForDateKeyIsGreaterThanOrEqualToDate(kEpisodeLastDatePlayed, since),
            Predicate_MTAdditions::predicateForDateKeyIsGreaterThanOrEqualToDate(
                kEpisodeLastUserMarkedAsPlayedDate, since));
    // A recent date is not enough; the episode must still be in the played state. One played an
    // hour ago and then set back to unplayed is left out.
    return AND(played, predicateForPlayed(true));
}

pf::PredicateRef MTEpisode::predicateForEpisodesPublishedToday()
{
    pf::Calendar calendar;
    // There is only a lower bound, so an episode with a publication date in the future matches
    // too.
    return onOrAfter(kEpisodePubDate, startOfDayDaysAgo(calendar, 0));
}

pf::PredicateRef MTEpisode::predicateForEpisodesPublishedThisWeek()
{
    pf::Calendar calendar;
    auto start = startOfDayDaysAgo(calendar, 0);
    pf::DateComponents back;
    // Counts one week back from today's midnight, not from the start of the calendar week. On a
    // Thursday the range begins at midnight on the Thursday before.
    back.weekOfYear = -1;
    return onOrAfter(kEpisodePubDate, start ? calendar.dateByAdding(back, *start) : std::nullopt);
}

pf::PredicateRef MTEpisode::predicateForEpisodesPublishedThisMonth()
{
    pf::Calendar calendar;
    auto start = startOfDayDaysAgo(calendar, 0);
    pf::DateComponents back;
    // A calendar month back, so the length of the range varies: on 15 March it begins on 15
    // February.
    back.month = -1;
    return onOrAfter(kEpisodePubDate, start ? calendar.dateByAdding(back, *start) : std::nullopt);
}

pf::PredicateRef MTEpisode::predicateForSavedEpisodesOnPodcastUuid(const pf::String& podcastUuid)
{
    return AND(predicateForAllEpisodesOnPodcastUuid(podcastUuid), predicateForSaved(true));
}

pf::PredicateRef MTEpisode::predicateForEpisodesFromMelvikOnPodcastUuid(const pf::String& podcastUuid)
{
    return AND(predicateForAllEpisodesOnPodcastUuid(podcastUuid), predicateForFromMelvik(true));
}

pf::PredicateRef MTEpisode::predicateForEpisodesInFeedForPodcastUuid(const pf::String& podcastUuid)
{
    return AND(predicateForAllEpisodesOnPodcastUuid(podcastUuid), predicateForFeedDeleted(false));
}

pf::PredicateRef MTEpisode::predicateForNewEpisodesOnPodcastUuid(const pf::String& podcastUuid)
{
    return AND(predicateForAllEpisodesOnPodcastUuid(podcastUuid), predicateForIsNew(true));
}

pf::PredicateRef MTEpisode::predicateForEpisodesOnSavedTabForPodcastUuid(const pf::String& podcastUuid)
{
    return AND(
        predicateForAllEpisodesOnPodcastUuid(podcastUuid), OR(predicateForSaved(true), predicateForFromMelvik(true)));
}

// The argument is a setting code, not always a number of episodes. Codes 1 to 5 bound the episode
// level, codes 6 to 9 bound the publication date, and 0 sets no limit.
pf::PredicateRef MTEpisode::predicateForEpisodesDeterminedByLimitSettings(int64_t episodeLimit)
{
    switch (episodeLimit) {
    case 0:
        return Predicate_MTAdditions::truePredicate();
    case 1:
    case 2:
    case 3:
        // These codes serve as the bound themselves: code 2 keeps levels below 2.
        return lessThan(kEpisodeLevel, episodeLimit);
    case 4:
        return lessThan(kEpisodeLevel, 5);
    case 5:
        return lessThan(kEpisodeLevel, 10);
    case 6:
    case 7:
    case 8:
    case 9: {
        // Indexed by the code minus 6, so code 8 reads entry 2 and keeps episodes published since
        // midnight 14 days ago. The table needs one entry for each of the four case labels above.
        static constexpr int64_t days[] = { 1, 7, 14, 30 };
        pf::Calendar calendar = pf::Calendar::current();
        return onOrAfter(kEpisodePubDate, startOfDayDaysAgo(calendar, days[episodeLimit - 6]));
    }
    default:
        // No lower bound: every episode that has a publication date.
        return isNull(kEpisodePubDate, false);
    }
}

pf::PredicateRef MTEpisode::predicateForLimittedEpisodesOnPodcastUuid(
    const pf::String& podcastUuid, int64_t episodeLimit, bool deletePlayedEpisodes)
{
    // The limit and the play state are separate conditions, and an episode has to meet both.
    // Unplayed episodes pass the state test in either mode. When played episodes are kept, those
    // whose state was not set by hand pass as well, while one marked as played by hand is dropped
    // in both modes.
    auto limit = predicateForEpisodesDeterminedByLimitSettings(episodeLimit);
    auto state = predicateForPlayed(false);
    if (!deletePlayedEpisodes)
        state = OR(predicateForPlayed(false), AND(predicateForPlayed(true), predicateForPlayStateManuallySet(false)));
    return AND(AND(limit, state), predicateForAllEpisodesOnPodcastUuid(podcastUuid));
}

// Selects the episodes listed in spite of failing the limited predicate. Pass the predicate built
// for the same podcast and the same delete setting, or the two halves will not fit together.
pf::PredicateRef MTEpisode::predicateForOtherEpisodesOnPodcastUuid(
    const pf::String& podcastUuid, const pf::PredicateRef& limittedEpisodesPredicate, bool deletePlayedEpisodes)
{
    // The negation covers the whole limited predicate, including its play state part. Episodes
    // within the limit but in the wrong state therefore also get this far, and the conditions
    // below have to turn them away.
    auto base = AND(
        predicateForAllEpisodesOnPodcastUuid(podcastUuid), pf::Predicate::notPredicate(limittedEpisodesPredicate));
    // Beyond the limit, an unplayed episode needs a reason to stay: a play state set by hand,
    // being saved, or coming from Melvik. With limit code 1, an unplayed episode at level 5 is
    // listed if it is saved and left out if it has none of the three.
    auto kept = OR(predicateForPlayStateManuallySet(true), OR(predicateForSaved(true), predicateForFromMelvik(true)));
    auto counted = AND(predicateForPlayed(false), kept);
    // When played episodes are kept, those not set by hand are listed here without regard to the
    // limit, since the limited predicate lets them in only up to its bound.
    if (!deletePlayedEpisodes)
        counted = OR(counted, AND(predicateForPlayed(true), predicateForPlayStateManuallySet(false)));
    return AND(base, counted);
}

pf::PredicateRef MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(
    const pf::String& podcastUuid, int64_t episodeLimit, bool deletePlayedEpisodes)
{
    // Built first because the other half is defined as its negation, which also keeps the two from
    // overlapping.
    auto limitted = predicateForLimittedEpisodesOnPodcastUuid(podcastUuid, episodeLimit, deletePlayedEpisodes);
    auto others = predicateForOtherEpisodesOnPodcastUuid(podcastUuid, limitted, deletePlayedEpisodes);
    return AND(OR(limitted, others), predicateForAllEpisodesOnPodcastUuid(podcastUuid));
}

pf::PredicateRef MTEpisode::predicateForMyEpisodesOnPodcastUuid(
    const pf::String& podcastUuid, int64_t episodeLimit, bool deletePlayedEpisodes)
{
    // Deliberately the same selection as the unplayed tab, so a change to that predicate changes
    // this one too.
    return predicateForEpisodesOnUnplayedTabOnPodcastUuid(podcastUuid, episodeLimit, deletePlayedEpisodes);
}

pf::PredicateRef MTEpisode::predicateForUserEpisodesOnPodcastUuid(
    const pf::String& podcastUuid, int64_t episodeLimit, bool deletePlayedEpisodes)
{
    // The second half matters for played episodes: with deletion on, a saved episode that has been
    // played fails the unplayed tab predicate and gets in only through the saved one.
    return AND(OR(predicateForEpisodesOnUnplayedTabOnPodcastUuid(podcastUuid, episodeLimit, deletePlayedEpisodes),
                   predicateForEpisodesOnSavedTabForPodcastUuid(podcastUuid)),
        predicateForAllEpisodesOnPodcastUuid(podcastUuid));
}

pf::PredicateRef MTEpisode::predicateForRecentlyPlayedEpisodesToBeDeletedOnPodcastUuid(
    const pf::String& podcastUuid, bool deletePlayedEpisodes)
{
    // With deletion turned off nothing may be selected, so the predicate is a constant false and
    // not merely a looser filter.
    if (!deletePlayedEpisodes)
        return pf::Predicate::withValue(false);
    // Each step narrows the selection to protect something: episodes whose state was set by hand,
    // saved ones and those from Melvik stay out. An episode finished two hours ago is selected
    // only if none of these apply. One finished two days ago with no later mark is outside the
    // recent window.
    auto result = AND(predicateForAllEpisodesOnPodcastUuid(podcastUuid), predicateForRecentlyPlayed());
    result = AND(result, predicateForPlayStateManuallySet(false));
    result = AND(result, predicateForSaved(false));
    return AND(result, predicateForFromMelvik(false));
}

namespace {

// Plain copies of the podcast's settings, so predicates can be built outside the context's block.
// The defaults stand when the podcast is not found: code 0 sets no limit, and played episodes are
// kept.
struct ResolvedSettings {
    int64_t episodeLimit { 0 };
    bool deletePlayedEpisodes { false };
};

ResolvedSettings resolvedSettings(const pf::String& podcastUuid, pf::ManagedObjectContext& context)
{
    ResolvedSettings settings;
    // The podcast belongs to the context, so it is looked up and read inside the block and does
    // not leave it. Waiting is needed because the block fills a local that is returned right
    // after.
    context.performBlockAndWait([&] {
        if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(context, podcastUuid)) {
            settings.deletePlayedEpisodes = podcast->deletePlayedEpisodesResolvedValue();
            settings.episodeLimit = podcast->episodeLimitResolvedValue();
        }
    });
    return settings;
}

} // namespace

pf::PredicateRef MTEpisode::predicateForUserEpisodesOnPodcastUuid(
    const pf::String& podcastUuid, pf::ManagedObjectContext& context)
{
    // An unknown podcast uuid still yields a predicate, built from the default settings. It keeps
    // its test on the podcast uuid, so it does not widen to other podcasts.
    auto settings = resolvedSettings(podcastUuid, context);
    return predicateForUserEpisodesOnPodcastUuid(podcastUuid, settings.episodeLimit, settings.deletePlayedEpisodes);
}

pf::PredicateRef MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(
    const pf::String& podcastUuid, pf::ManagedObjectContext& context)
{
    // The settings are read once, at this call. After the podcast's limit or delete setting
    // changes, the predicate has to be built again to follow it.
    auto settings = resolvedSettings(podcastUuid, context);
    return predicateForEpisodesOnUnplayedTabOnPodcastUuid(
        podcastUuid, settings.episodeLimit, settings.deletePlayedEpisodes);
}

pf::PredicateRef MTEpisode::predicateForMyEpisodesOnPodcastUuid(
    const pf::String& podcastUuid, pf::ManagedObjectContext& context)
{
    return predicateForEpisodesOnUnplayedTabOnPodcastUuid(podcastUuid, context);
}
