/*
 * Answers questions about an episode from its stored attributes and turns the answers into titles,
 * links and display texts, without storing anything on the episode. The play-state tests build on
 * each other, from the raw state up to what is shown as played, and the played texts start from
 * that last test. The membership tests read the podcast's resolved settings, obtain a predicate
 * for them and evaluate it on the episode in memory. Position rules share one end-of-track
 * formula, and the remaining-time text alone moves to the queue of the episode's context by
 * itself.
 */
#include "framework/Utilities/Date+GVAdditions.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Utility/MTEpisodeUnavailableUtil.h"
#include "podcasts/Classes/Utility/MTRestrictionsUtil.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Float constants widened to double, as the stored playhead is a float.
constexpr double resumeMinimum = 0.10000000149011612;
constexpr double endOfTrackMargin = 60;
constexpr double endOfTrackFraction = 0.8999999761581421;

pf::String localized(const pf::String& key, const pf::String& value = "")
{
    return pf::Bundle::mainBundle()->localizedString(key, value, pf::String());
}

// The episode must already be owned by a shared pointer, since this hands out another owner of the
// same object. The const is cast away so that the result can be wrapped as a predicate's subject.
std::shared_ptr<MTEpisode> self(const MTEpisode& episode)
{
    return std::const_pointer_cast<MTEpisode>(std::static_pointer_cast<const MTEpisode>(episode.shared_from_this()));
}

// A null predicate counts as no match.
bool evaluate(const pf::PredicateRef& predicate, const MTEpisode& episode)
{
    return predicate && predicate->evaluate(pf::Value(self(episode)));
}

struct PodcastSettings {
    int64_t episodeLimit { 0 };
    bool deletePlayedEpisodes { false };
};

// An episode without a podcast keeps the defaults, limit 0 (all episodes) and no deletion of
// played ones.
PodcastSettings settingsOfPodcast(const MTEpisode& episode)
{
    PodcastSettings settings;
    if (auto podcast = episode.podcast()) {
        settings.episodeLimit = podcast->episodeLimitResolvedValue();
        settings.deletePlayedEpisodes = podcast->deletePlayedEpisodesResolvedValue();
    }
    return settings;
}

// The user-episode rule is asked of episode after episode of the same few shows (the recency rules check each
// candidate): building and parsing its predicate each time cost more than evaluating it. The last few are kept per
// thread, by show and settings. Limits 6 to 9 bound the publication date from today's start, so they are built
// anew each time.
pf::PredicateRef userEpisodesPredicate(const pf::String& podcastUuid, const PodcastSettings& settings)
{
    struct Entry {
        pf::String podcastUuid;
        int64_t episodeLimit { 0 };
        bool deletePlayedEpisodes { false };
        pf::PredicateRef predicate;
    };
    constexpr size_t capacity = 4;
    // Being per thread, the entries and the write position need no lock. A slot not yet filled has
    // a null predicate, which the search below skips.
    thread_local std::array<Entry, capacity> entries;
    thread_local size_t next = 0;
    // These limits are kept out of the search and out of the store: an entry kept past midnight
    // would still compare with the earlier day's start.
    const bool dated = settings.episodeLimit >= 6 && settings.episodeLimit <= 9;
    if (!dated) {
        for (auto& entry : entries) {
            if (entry.predicate && entry.episodeLimit == settings.episodeLimit
                && entry.deletePlayedEpisodes == settings.deletePlayedEpisodes && entry.podcastUuid == podcastUuid)
                return entry.predicate;
        }
    }
    auto predicate = MTEpisode::predicateForUserEpisodesOnPodcastUuid(
        podcastUuid, settings.episodeLimit, settings.deletePlayedEpisodes);
    if (dated)
        return predicate;
    // Slots are overwritten in turn, whether or not they were used lately: the fifth different key
    // on a thread replaces the first.
    auto& entry = entries[next];
    next = (next + 1) % capacity;
    entry = { podcastUuid, settings.episodeLimit, settings.deletePlayedEpisodes, predicate };
    return predicate;
}

// A null uuid is written as the word null, so the link keeps both of its parameters.
pf::URL episodeLink(const char* format, const MTEpisode& episode)
{
    auto orNull = [](const pf::String& text) { return text.isNull() ? pf::String("null") : text; };
    return pf::URL::fromString(pf::format(format, orNull(episode.podcastUuid()), orNull(episode.uuid())));
}

// The date and duration wording of the texts below is this library's own.
pf::String verboseDisplayStringWithoutTime(pf::Date date)
{
    return Date_GVAdditions::dateStringFromDate(date, pf::DateFormatterLongStyle, pf::DateFormatterNoStyle, false);
}

bool isLessThanWeekOld(pf::Date date)
{
    return Date_GVAdditions::wasLessThanAWeekAgo(date);
}

} // namespace

namespace MTEpisodeTexts {

pf::String friendlyDisplayString(pf::Date date)
{
    if (Date_GVAdditions::wasLessThanAWeekAgo(date))
        return Date_GVAdditions::dayOfWeekFromDate(date);
    return Date_GVAdditions::dateStringFromDate(date, pf::DateFormatterMediumStyle, pf::DateFormatterNoStyle, false);
}

pf::String abbreviatedFriendlyDisplayString(pf::Date date)
{
    if (Date_GVAdditions::wasLessThanAWeekAgo(date))
        return Date_GVAdditions::dateFormatterWithTemplate("EEE")->string(date);
    return Date_GVAdditions::dateStringFromDate(date, pf::DateFormatterShortStyle, pf::DateFormatterNoStyle, false);
}

pf::String prettyShortStringWithDuration(double seconds, bool includeTimeRemainingPhrase, bool abbreviated)
{
    // The upper bound keeps the minute count well inside the range of long long; converting a
    // larger double would be undefined.
    constexpr double largest = 1e12;
    // Not-a-number is replaced before the clamp because clamp would pass it through to the integer
    // conversion. Negative times become 0 and read as "0 min".
    double clamped = std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, largest);
    // Rounding comes before the split into hours, so minutes never show as 60: 3599 s gives 60
    // minutes, then 1 hour and 0 minutes, and reads "1 hr". 3601 s gives 61 and reads "1 hr 1
    // min".
    auto minutes = static_cast<long long>(std::ceil(clamped / 60));
    long long hours = minutes / 60;
    minutes %= 60;
    pf::String text;
    if (hours && minutes)
        text = pf::format(abbreviated ? "%lldh %lldm" : "%lld hr %lld min", hours, minutes);
    else if (hours)
        text = pf::format(abbreviated ? "%lldh" : "%lld hr", hours);
    else
        text = pf::format(abbreviated ? "%lldm" : "%lld min", minutes);
    if (!includeTimeRemainingPhrase)
        return text;
    return pf::format(localized("TIME_REMAINING_FORMAT", "%@ left"), text);
}

} // namespace MTEpisodeTexts

using MTEpisodeTexts::friendlyDisplayString;
using MTEpisodeTexts::prettyShortStringWithDuration;

bool MTEpisode::isPlayed() const
{
    return playState() == 0;
}

bool MTEpisode::isPartiallyPlayed() const
{
    return playState() == 1;
}

bool MTEpisode::isUnplayed() const
{
    return playState() == 2;
}

bool MTEpisode::isVisuallyPlayed() const
{
    return !isBackCatalogItem() && isPlayed();
}

// setPlayState clears the back-catalog mark on each change it stores, so a caller has to set the
// mark after setting the state to played by hand, not before.
bool MTEpisode::isBackCatalogItem() const
{
    if (playState() != 0 || !playStateManuallySet())
        return false;
    return backCatalog();
}

bool MTEpisode::isPartiallyPlayedBackCatalogItem() const
{
    return isBackCatalogItem() && isPlayheadPartiallyPlayed();
}

// Has a much lower threshold than isPlayheadPartiallyPlayed and also an upper end: 8 s into an
// hour-long episode is resumable but not yet partially played.
bool MTEpisode::isPlayheadResumable() const
{
    return isPlayhead(playhead(), duration());
}

bool MTEpisode::isPlayheadPartiallyPlayed() const
{
    return playhead() > kMTEpisodePlayheadCuttoffForPariallyPlayed;
}

// Looks at the file system on each call that has a path, so the answer can change without any
// change to the episode.
bool MTEpisode::hasValidDownloadManagerPath() const
{
    const pf::String& path = downloadManagerPath();
    if (path.isEmpty())
        return false;
    pf::URL url = pf::URL::fromString(path);
    return !url.isNull() && pf::FileManager::defaultManager().fileExists(url.path());
}

// An asset URL counts as soon as it is set, without a look at the disk; the download manager's
// path counts only while its file exists.
bool MTEpisode::isDownloaded() const
{
    return !assetURL().isNull() || hasValidDownloadManagerPath();
}

// Local copies go before the remote enclosure, in the same order as isDownloaded tests them. With
// none of the three set the result is a null URL.
pf::URL MTEpisode::bestUrl() const
{
    pf::String text;
    if (!assetURL().isNull())
        text = assetURL();
    else if (hasValidDownloadManagerPath())
        text = downloadManagerPath();
    else
        text = enclosureURL();
    return text.isNull() ? pf::URL() : pf::URL::fromString(text);
}

bool MTEpisode::isRestricted() const
{
    if (MTRestrictionsUtil::isExplicitContentAllowed())
        return false;
    // An episode counts as explicit by its own mark or by its podcast's.
    if (isExplicit())
        return true;
    auto owner = podcast();
    return owner && owner->isExplicit();
}

uint64_t MTEpisode::reasonForNotPlayable() const
{
    return MTEpisodeUnavailableUtil::unavailableReasonForEpisode(self(*this));
}

bool MTEpisode::isPlayable() const
{
    return reasonForNotPlayable() == MTEpisodeUnavailableReasonPlayable;
}

bool MTEpisode::isShareable() const
{
    if (isExternalType())
        return false;
    auto owner = podcast();
    return owner && owner->isSharable();
}

// Goes through the per-thread predicate store, while the two tests after it build their predicates
// on each call.
bool MTEpisode::isUserEpisode() const
{
    auto settings = settingsOfPodcast(*this);
    return evaluate(userEpisodesPredicate(podcastUuid(), settings), *this);
}

bool MTEpisode::isInMyEpisodes() const
{
    auto settings = settingsOfPodcast(*this);
    return evaluate(
        predicateForMyEpisodesOnPodcastUuid(podcastUuid(), settings.episodeLimit, settings.deletePlayedEpisodes),
        *this);
}

bool MTEpisode::isInPodcastDetailsUnplayedTab() const
{
    auto settings = settingsOfPodcast(*this);
    return evaluate(predicateForEpisodesOnUnplayedTabOnPodcastUuid(
                        podcastUuid(), settings.episodeLimit, settings.deletePlayedEpisodes),
        *this);
}

// Ignores case, and reads a missing or unknown type as full, so a new type name in a feed behaves
// like an ordinary episode.
int64_t MTEpisode::episodeTypeResolvedValue() const
{
    const pf::String& type = episodeType();
    if (type.isEmpty())
        return 0;
    if (type.equalsIgnoringCase(kEpisodeTypeTrailer))
        return 1;
    if (type.equalsIgnoringCase(kEpisodeTypeBonus))
        return 2;
    return 0;
}

bool MTEpisode::isTrailer() const
{
    return episodeTypeResolvedValue() == 1;
}

bool MTEpisode::isBonus() const
{
    return episodeTypeResolvedValue() == 2;
}

// An unknown duration gives 0 instead of a division by zero. The result is not capped: a playhead
// past the stored duration gives more than 1.
double MTEpisode::playbackProgress() const
{
    double total = duration();
    if (total == 0)
        return 0;
    return static_cast<double>(playhead()) / total;
}

// Negative when the playhead lies past the duration, or when the duration is unset and reads as 0.
double MTEpisode::timeRemaining() const
{
    return duration() - static_cast<double>(playhead());
}

double MTEpisode::endOfTrack() const
{
    return endOfTrackForDuration(duration());
}

// The two candidates meet at 600 s. Above that the fixed margin wins: 1200 s gives max(1140, 1080)
// = 1140. Below it the fraction wins: 300 s gives max(240, 270) = about 270.
double MTEpisode::endOfTrackForDuration(double duration)
{
    // fmax ignores a not-a-number operand.
    return std::fmax(duration - endOfTrackMargin, duration * endOfTrackFraction);
}

// Accepts positions from the minimum up to, but not including, the end of track. With duration 0
// the end of track is max(-60, 0) = 0, so no position is resumable.
bool MTEpisode::isPlayhead(double playhead, double duration)
{
    if (playhead < resumeMinimum)
        return false;
    return endOfTrackForDuration(duration) > playhead;
}

// The tests are for null, not for empty: an empty string in an earlier choice still wins over the
// later ones.
pf::String MTEpisode::bestTitle() const
{
    if (!melvikTitle().isNull())
        return melvikTitle();
    if (!cleanedTitle().isNull())
        return cleanedTitle();
    return title();
}

pf::String MTEpisode::bestSummary() const
{
    return melvikSubtitle();
}

pf::URL MTEpisode::playURL() const
{
    return episodeLink("podcasts://play?podcastUuid=%@&episodeUuid=%@", *this);
}

pf::URL MTEpisode::displayURL() const
{
    return episodeLink("podcasts://show?podcastUuid=%@&episodeUuid=%@", *this);
}

pf::String MTEpisode::playedText() const
{
    if (!isVisuallyPlayed())
        return pf::String();
    auto lastPlayed = dateForKey(kEpisodeLastDatePlayed);
    if (!lastPlayed)
        return localized("EPISODE_PLAYED");
    return pf::format(localized("EPISODE_LAST_PLAYED_ON_DATE_FORMAT"), verboseDisplayStringWithoutTime(*lastPlayed));
}

pf::String MTEpisode::playedTextForDrivlo() const
{
    if (!isVisuallyPlayed())
        return pf::String();
    auto lastPlayed = dateForKey(kEpisodeLastDatePlayed);
    // A missing date leaves this null and leads to the return below, so the later dereferences of
    // lastPlayed are reached only with a date.
    pf::String friendly = lastPlayed ? friendlyDisplayString(*lastPlayed) : pf::String();
    if (friendly.isEmpty())
        return localized("EPISODE_PLAYED");
    // Today has to be tested before the week, or an episode played today would get the weekday
    // wording.
    if (Date_GVAdditions::isToday(*lastPlayed))
        return localized("EPISODE_PLAYED_TODAY");
    if (isLessThanWeekOld(*lastPlayed))
        return pf::format(localized("EPISODE_PLAYED_ON_DAY_FORMAT"), friendly);
    return pf::format(localized("EPISODE_PLAYED_ON_DATE_FORMAT"), friendly);
}

pf::String MTEpisode::timeRemainingStringForEpisode(const std::shared_ptr<MTEpisode>& episode)
{
    return timeRemainingStringForEpisode(episode, false);
}

pf::String MTEpisode::timeRemainingStringForEpisode(const std::shared_ptr<MTEpisode>& episode, bool abbreviated)
{
    if (!episode)
        return pf::String();
    auto context = episode->managedObjectContext();
    if (!context)
        return pf::String();
    double remaining = 0;
    // Attributes may be read only on the queue of the episode's context. The call waits, so the
    // block can write to the local by reference.
    context->performBlockAndWait([&] { remaining = episode->timeRemaining(); });
    // Written as a negated test so that not-a-number also ends here, along with zero and negative
    // times.
    if (!(remaining > 0))
        return pf::String();
    return prettyShortStringWithDuration(remaining, true, abbreviated);
}
