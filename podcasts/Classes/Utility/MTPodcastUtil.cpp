/*
 * Builds the texts that show a podcast's episode counts and the time its feed last changed, and
 * runs a few small queries. The count texts go through pluralText, which picks a zero, one or
 * other key, looks it up in the main bundle and fills the last form with the localized number. The
 * date text uses two formatters shared by the whole process under a lock. The predicate queries
 * run in a block on the library's context, while a podcast's unplayed count comes from the
 * derived-property observer.
 */
#include "podcasts/Classes/Utility/MTPodcastUtil.h"

#include "framework/View Controllers/GVAccessibilityLocalizedNumber.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/text/DateFormatter.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/Updater/MTPodcastDerivedPropertyObserver.h"

#include <mutex>

namespace {

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

// The key's text as a format of one text argument: the count in the locale's digits.
pf::String countText(const char* key, int64_t count)
{
    // The looked-up text is itself the format, so a translation has to keep its %@ or the number
    // is lost.
    return pf::format(localized(key), GVAccessibilityLocalizedNumber(pf::Value(count)));
}

// The zero and one texts are plain; any other count (negative ones too) fills the format.
pf::String pluralText(int64_t count, const char* zero, const char* one, const char* other)
{
    // A null zero key means there is no zero form, and 0 then falls through to the plural format:
    // stringForMostRecentEpisodeCount(0) fills "Most Recent %@ Episodes".
    if (count == 0 && zero)
        return localized(zero);
    if (count == 1)
        return localized(one);
    return countText(other, count);
}

int64_t clampedCount(uint64_t count)
{
    // The comparison is made unsigned, before the cast, because a count above INT64_MAX would
    // otherwise turn negative and be shown that way.
    return count > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(count);
}

} // namespace

pf::String MTPodcastUtil::stringForEpisodeCount(int64_t count)
{
    return pluralText(count, "0 Episodes", "1 Episode", "%@ Episodes");
}

pf::String MTPodcastUtil::stringForMostRecentEpisodeCount(int64_t count)
{
    return pluralText(count, nullptr, "Most Recent 1 Episode", "Most Recent %@ Episodes");
}

pf::String MTPodcastUtil::stringForUnplayedEpisodeCount(int64_t count, bool titleCase)
{
    return titleCase ? pluralText(count, "0 Unplayed Episodes", "1 Unplayed Episode", "%@ Unplayed Episodes")
                     : pluralText(count, "0 unplayed episodes", "1 unplayed episode", "%@ unplayed episodes");
}

pf::String MTPodcastUtil::stringForSavedEpisodeCount(int64_t count)
{
    return pluralText(count, "0 saved episodes", "1 saved episode", "%@ saved episodes");
}

pf::String MTPodcastUtil::stringForNewEpisodeCount(int64_t count, bool titleCase)
{
    return titleCase ? pluralText(count, "0 New Episodes", "1 New Episode", "%@ New Episodes")
                     : pluralText(count, "0 new episodes", "1 new episode", "%@ new episodes");
}

pf::String MTPodcastUtil::stringForEpisodesInFeedCount(int64_t count)
{
    return pluralText(count, "0 episodes in the feed", "1 episode in the feed", "%@ episodes in the feed");
}

pf::String MTPodcastUtil::stringForUnplayedEpisodeCount(uint64_t unplayedCount, uint64_t savedEpisodeCount)
{
    const int64_t unplayed = clampedCount(unplayedCount);
    // With the keys as texts, 3 unplayed and 0 saved give "3 unplayed episodes", while 3 unplayed
    // and 2 saved give "3 unplayed, 2 saved episodes".
    if (savedEpisodeCount == 0)
        return stringForUnplayedEpisodeCount(unplayed);
    pf::String text = pluralText(unplayed, "0 unplayed", "1 unplayed", "%@ unplayed");
    // The saved text is an argument, never a format of its own.
    return text + pf::format(", %@", stringForSavedEpisodeCount(clampedCount(savedEpisodeCount)));
}

pf::String MTPodcastUtil::stringForBrelmFeedLastChangedForPodcast(const MTPodcast& podcast)
{
    pf::Value date = podcast.valueForKey(kPodcastFeedChangedDate);
    // A value that is not a date, such as one not set, becomes an empty optional and from there a
    // null text.
    return stringForBrelmFeedLastChangedForDate(
        date.isDate() ? std::optional<pf::Date>(date.dateValue()) : std::nullopt);
}

pf::String MTPodcastUtil::stringForBrelmFeedLastChangedForDate(const std::optional<pf::Date>& date)
{
    if (!date)
        return pf::String();
    static std::once_flag once;
    static std::shared_ptr<pf::DateFormatter> dateFormatter;
    static std::shared_ptr<pf::DateFormatter> timeFormatter;
    // The formatters build their engines lazily and are not safe to share unguarded.
    static std::mutex formatterLock;
    // Concurrent first callers wait here until the lambda is done, so none of them sees a
    // formatter without its styles.
    std::call_once(once, [] {
        dateFormatter = std::make_shared<pf::DateFormatter>();
        dateFormatter->setDateStyle(pf::DateFormatterShortStyle);
        dateFormatter->setTimeStyle(pf::DateFormatterNoStyle);
        timeFormatter = std::make_shared<pf::DateFormatter>();
        timeFormatter->setDateStyle(pf::DateFormatterNoStyle);
        timeFormatter->setTimeStyle(pf::DateFormatterShortStyle);
    });
    pf::String day, time;
    {
        // Both strings are made under one lock; looking up and filling the text needs only the
        // local copies and stays outside.
        std::lock_guard<std::mutex> locked(formatterLock);
        day = dateFormatter->string(*date);
        time = timeFormatter->string(*date);
    }
    return pf::format(localized("Updated %@ at %@"), day, time);
}

uint64_t MTPodcastUtil::episodeCountForPredicate(const pf::PredicateRef& predicate)
{
    auto context = MTLibrary::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return 0;
    uint64_t count = 0;
    // The call returns after the block has run, which is why the block may write to a local
    // variable by reference.
    context->performBlockAndWait([&] {
        count = ManagedObjectContext_MTAdditions::countOfObjectsInEntity(*context, kMTEpisodeEntityName, predicate);
    });
    return count;
}

pf::Array MTPodcastUtil::episodeTitlesForPredicate(const pf::PredicateRef& predicate)
{
    auto context = MTLibrary::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return {};
    pf::Array titles;
    context->performBlockAndWait([&] {
        titles = ManagedObjectContext_MTAdditions::titlesOfObjectsInEntity(*context, kMTEpisodeEntityName, predicate);
    });
    return titles;
}

uint64_t MTPodcastUtil::countOfUnplayedEpisodesForPodcastUuid(const pf::String& podcastUuid)
{
    pf::Value count
        = MTPodcastDerivedPropertyObserver::sharedInstance()->countOfUnplayedEpisodesForPodcast(podcastUuid);
    return count.isInteger() ? count.uint64Value() : 0;
}
