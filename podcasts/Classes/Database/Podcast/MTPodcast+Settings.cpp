// The podcast's resolved settings, its sort orders and the podcast look-ups.
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/MTShowTypeUtil.h"
#include "podcasts/Classes/Database/MTShowsPreferencesDataStore.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"

#include <cmath>
#include <limits>

// ---- Resolved settings

int64_t MTPodcast::episodeLimitResolvedValue() const
{
    // The stored limit wins unless it is the use-default marker. The preference is read again on
    // each call, so a podcast left on the marker follows a later change of the preference without
    // being rewritten.
    int64_t limit = episodeLimit();
    return limit == kMTPodcastSettingUseDefault ? episodeLimitDefaultValue() : limit;
}

bool MTPodcast::deletePlayedEpisodesResolvedValue() const
{
    int64_t value = deletePlayedEpisodes();
    // The marker has to be caught before the number is turned into a bool, or "use the default"
    // would itself be read as a yes or a no.
    if (value == kMTPodcastSettingUseDefault)
        return deletePlayedEpisodesDefaultValue() != 0;
    return value != 0;
}

int32_t MTPodcast::autoDownloadResolvedValue() const
{
    int32_t type = autoDownloadType();
    return type == kMTPodcastAutoDownloadTypeUseDefault ? autoDownloadDefaultValue() : type;
}

int64_t MTPodcast::showTypeResolvedValue() const
{
    int64_t showType = showTypeSetting();
    // The count is one past the last accepted type, so a stored number equal to it or above it is
    // answered as kMTShowTypeNone.
    return showType < kMTPodcastShowTypeCount ? showType : kMTShowTypeNone;
}

int64_t MTPodcast::showTypeInFeedResolvedValue() const
{
    return MTShowTypeUtil::showTypeFromString(showTypeInFeed());
}

bool MTPodcast::isSerialShowTypeInFeed() const
{
    // Asks what the feed declares; the show type stored in the podcast's own setting has no say
    // here.
    return showTypeInFeedResolvedValue() == kMTShowTypeSerial;
}

int64_t MTPodcast::episodeLimitDefaultValue()
{
    return MTPreferences::sharedUserDefaults()->integerForKey(kMTPodcastEpisodeLimitDefaultKey);
}

int64_t MTPodcast::deletePlayedEpisodesDefaultValue()
{
    return MTPreferences::sharedUserDefaults()->integerForKey(kMTPodcastDeletePlayedEpisodesDefaultKey);
}

int32_t MTPodcast::autoDownloadDefaultValue()
{
    // Kept as a float; truncated toward zero, with NaN and out-of-range values clamped.
    double value = std::trunc(MTPreferences::sharedUserDefaults()->doubleForKey(kMTPodcastAutoDownloadStateDefaultKey));
    // NaN has to go first: every comparison with it is false, so it would pass both range tests
    // below and reach the cast, whose result is then undefined.
    if (std::isnan(value))
        return 0;
    // Casting a double outside the int32_t range is undefined, hence the clamps. Both limits are
    // exact as doubles. A stored 2.9 gives 2, -2.9 gives -2, and 3e9 gives 2147483647.
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

void MTPodcast::setRemovePlayedEpisodesSetting(int64_t value, const pf::String& podcastUuid)
{
    auto context = MTLibrary::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return;
    ManagedObjectContext_MTAdditions::performBlockAndWaitWithSave(*context, [&] {
        // The look-up, both readings and the change share one block, so they see the same object
        // on its context. An unknown uuid changes nothing.
        auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(*context, podcastUuid);
        if (!podcast)
            return;
        // Resolved values are compared, not stored ones, so only a real switch from keeping to
        // removing clears the placard flag. With the preference at 0, going from the marker to 1
        // is false to true and clears it; with the preference at 1 the same call is true to true
        // and leaves it alone.
        bool before = podcast->deletePlayedEpisodesResolvedValue();
        podcast->setDeletePlayedEpisodes(value);
        bool after = podcast->deletePlayedEpisodesResolvedValue();
        if (!before && after)
            podcast->setShowPlacardForRemovePlayedEpisodes(false);
    });
}

// ---- Sort orders of podcast lists. The manual order puts the largest sortOrder first, and the date orders break
// ties by title descending, as the shows list has always done.

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForManualOrder()
{
    return { { kPodcastSortOrder, false } };
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForAllPodcasts()
{
    // The order is asked of the shared store on each call, so a vector kept by a caller does not
    // follow later changes.
    return MTShowsPreferencesDataStore::sharedInstance()->sortDescriptors();
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForLastDatePlayed()
{
    return { { kPodcastLastDatePlayed, false } };
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForRecentlyUpdated()
{
    return { { kPodcastFeedChangedDate, false }, { kPodcastTitle, false } };
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForDateAdded()
{
    return { { kPodcastAddedDate, false }, { kPodcastTitle, false } };
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForTitle()
{
    // Titles run ascending; among equal titles the latest updated date comes first.
    return { { kPodcastTitle, true }, { kPodcastUpdatedDate, false } };
}

// ---- Sort orders of one podcast's episodes: the episode level always runs against the date, the title is always
// ascending.

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForNewestToOldest(bool newestToOldest)
{
    bool ascending = !newestToOldest;
    // Later keys only settle ties in the earlier ones. For true, date and episode number descend
    // while level and title ascend; for false, date, number and title ascend while level descends.
    return { { kEpisodePubDate, ascending }, { kEpisodeEpisodeNumber, ascending }, { kEpisodeLevel, !ascending },
        { kEpisodeTitle, true } };
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForOldestOnTop()
{
    return sortDescriptorsForNewestToOldest(false);
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForNewestOnTop()
{
    return sortDescriptorsForNewestToOldest(true);
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForSortOrder() const
{
    // The setting is phrased the other way round from the parameter: ascending means oldest first,
    // hence the negation. The play order below needs none.
    return sortDescriptorsForNewestToOldest(!sortAscending());
}

std::vector<pf::SortDescriptor> MTPodcast::sortDescriptorsForPlayOrder() const
{
    return sortDescriptorsForNewestToOldest(playbackNewestToOldest());
}

// ---- Predicates and look-ups

pf::PredicateRef MTPodcast::predicateForAllPodcasts()
{
    return pf::Predicate::withFormat("%K = 0", kPodcastHidden);
}

pf::String MTPodcast::podcastUuidForFeedUrlString(const pf::String& feedUrl)
{
    if (feedUrl.isEmpty())
        return pf::String();
    auto context = MTDB::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return pf::String();
    pf::String uuid;
    context->performBlockAndWait([&] {
        // The uuid is copied out inside the block because the managed object belongs to the
        // context's queue and must not be used after it.
        if (auto podcast = ManagedObjectContext_MTPodcast::podcastForFeedUrl(*context, feedUrl))
            uuid = podcast->uuid();
    });
    // An empty string is the single answer for an empty URL, no context and no matching podcast,
    // so callers cannot tell these apart.
    return uuid;
}

pf::String MTPodcast::podcastUuidForFeedUrl(const pf::URL& feedUrl)
{
    return podcastUuidForFeedUrlString(feedUrl.absoluteString());
}

pf::String MTPodcast::podcastUuidForEpisodeUuid(const pf::String& episodeUuid)
{
    if (episodeUuid.isEmpty())
        return pf::String();
    auto context = MTDB::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return pf::String();
    pf::String uuid;
    context->performBlockAndWait([&] {
        // Asks for just the podcast uuid as dictionaries, so no episode object has to be handled
        // for one string.
        auto dictionaries = ManagedObjectContext_MTAdditions::objectDictionariesInEntity(*context, kMTEpisodeEntityName,
            MTEpisode::predicateForEpisodeUuid(episodeUuid), {}, { kEpisodePodcastUuid }, false);
        // The first row is taken if several episodes share the uuid; with no row the answer stays
        // empty.
        if (!dictionaries.empty())
            uuid = dictionaries.front()[kEpisodePodcastUuid].stringValue();
    });
    return uuid;
}
