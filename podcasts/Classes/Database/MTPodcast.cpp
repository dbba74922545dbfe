/*
 * Creates podcasts and carries out those changes that reach beyond a single attribute. Setters
 * pass through a few store helpers, which compare with the current value where a needless write
 * matters, and then trigger what depends on the change: episode identifiers, the needs-update bit
 * of stations, the sync dirty flag or the next-episode cursor. Yes/no settings share one flags
 * word, and URLs for feeds and sharing are chosen from stored candidates in a fixed order of
 * preference. The cursor rule is a process-wide function pointer that has to be installed before
 * cursor updates have any effect.
 */
#include "podcasts/Classes/Database/MTPodcast.h"

#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "podcasts/Classes/Database/MTCategory.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/MTShowSettingsFactory.h"
#include "podcasts/Classes/Database/MTShowTypeUtil.h"
#include "podcasts/Classes/Database/MTSyncUtil.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Utility/MTStoreIdentifier.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Doubles and dates closer than this are the same value to the setters.
constexpr double sameValueTolerance = 2.220446049250313e-16;

// Shared by all podcasts; null means that no rule is installed. It is atomic so that installing a
// rule on one thread and using it on another is not a data race.
std::atomic<MTPodcast::CursorUpdater> cursorUpdater { nullptr };

// Entries that are null or of another class are left out; the rest keep their order.
template <typename T> std::vector<std::shared_ptr<T>> typed(const std::vector<pf::ManagedObjectRef>& objects)
{
    std::vector<std::shared_ptr<T>> result;
    result.reserve(objects.size());
    for (auto& object : objects) {
        if (auto typedObject = std::dynamic_pointer_cast<T>(object))
            result.push_back(std::move(typedObject));
    }
    return result;
}

// Null text gives a null URL without going through the parser.
pf::URL urlFromString(const pf::String& text)
{
    return text.isNull() ? pf::URL() : pf::URL::fromString(text);
}

} // namespace

// ---- Creation

std::shared_ptr<MTPodcast> MTPodcast::insertNewPodcastInManagedObjectContext(pf::ManagedObjectContext& context,
    bool subscribed, const pf::String& feedUrl, const pf::String& title, const pf::String& author,
    const pf::String& provider, const pf::String& category, const pf::String& imageUrl, const pf::String& description)
{
    // Looked up before anything is inserted, so a known feed keeps its uuid, dates and settings;
    // of the arguments passed in, only the feed URL is used then.
    auto podcast = ManagedObjectContext_MTPodcast::podcastForFeedUrl(context, feedUrl);
    if (podcast) {
        // A feed is never subscribed twice: the existing show comes back into view as it is.
        podcast->setHidden(false);
        MTSyncUtil::setSyncDirtyFlag(true);
        return podcast;
    }
    // Null if the context hands back nothing or an object of another class; the set-up below is
    // then skipped and the caller receives null.
    podcast = std::dynamic_pointer_cast<MTPodcast>(context.insertNewObjectForEntityForName(kMTPodcastEntityName));
    if (podcast) {
        // Comes before the category step, which registers the show by this uuid.
        podcast->setUuid(String_GVAdditions::UUID());
        podcast->setAddedDate(pf::Date::now().timeIntervalSinceReferenceDate());
        podcast->setModifiedDate(pf::Date::now().timeIntervalSinceReferenceDate());
        podcast->setUpdateInterval(kMTPodcastSettingUseDefault);
        podcast->updateLastTouchDate();
        if (!category.isNull()) {
            // The show is linked to its category through the category's record; the podcast's own
            // category attribute is not written here.
            if (auto record = MTCategory::categoryForName(category, context, true))
                record->addPodcastUuid(podcast->uuid());
        }
        podcast->setFeedURL(feedUrl);
        podcast->setAuthor(author);
        podcast->setProvider(provider);
        podcast->setImageURL(imageUrl);
        podcast->setTitle(title);
        podcast->setItemDescription(description);
        podcast->setSubscribed(subscribed);
        podcast->setDeletePlayedEpisodes(kMTPodcastSettingUseDefault);
        podcast->setAutoDownloadType(kMTPodcastAutoDownloadTypeUseDefault);
        podcast->setPlaybackNewestToOldest(true);
        podcast->setSortAscending(false);
        podcast->setEpisodeLimit(0);
        podcast->setNeedsArtworkUpdate(true);
        // Written directly because setUpdatedDate(0) would do nothing: an unset date already reads
        // as 0 and storeTime sees no difference. This way the attribute holds a real date at the
        // reference point.
        podcast->setDate(kPodcastUpdatedDate, pf::Date(0));
        // Subscribed and unsubscribed shows take their next position from separate sequences.
        podcast->setSortOrder(
            int64_t(subscribed ? ManagedObjectContext_MTPodcast::nextSortOrderForSubscribedPodcasts(context)
                               : ManagedObjectContext_MTPodcast::nextSortOrderForNotSubscribedPodcasts(context)));
    }
    MTSyncUtil::setSyncDirtyFlag(true);
    return podcast;
}

// Runs the plain creation first, so the identifier is also written to a podcast that already
// existed for the feed. An empty converted identifier leaves both attributes alone.
std::shared_ptr<MTPodcast> MTPodcast::insertNewPodcastInManagedObjectContext(pf::ManagedObjectContext& context,
    bool subscribed, const pf::String& feedUrl, const pf::String& title, const pf::String& author,
    const pf::String& provider, const pf::String& category, const pf::String& imageUrl, const pf::String& description,
    int64_t orrinId)
{
    auto podcast = insertNewPodcastInManagedObjectContext(
        context, subscribed, feedUrl, title, author, provider, category, imageUrl, description);
    int64_t storeId = MTStoreIdentifier::vespelIdToOrrinId(orrinId);
    if (podcast && MTStoreIdentifier::isNotEmpty(storeId)) {
        podcast->setStoreCollectionId(storeId);
        podcast->setPodcastPID(storeId);
    }
    return podcast;
}

// Read from the preferences at each call, so a changed preference takes effect at once.
int64_t MTPodcast::updateIntervalDefaultValue()
{
    return MTPreferences::sharedUserDefaults()->integerForKey(kMTPodcastUpdateIntervalDefaultKey);
}

// ---- Stored values

double MTPodcast::time(const pf::String& key) const
{
    // A missing date becomes 0, which cannot be told apart from a date exactly at the reference
    // point.
    auto date = dateForKey(key);
    return date ? date->timeIntervalSinceReferenceDate() : 0;
}

// Takes key then value, the reverse of setValueForKey.
void MTPodcast::notifiedStore(const pf::String& key, const pf::Value& value)
{
    // The store frames a real change with will-change and did-change and leaves an equal value alone.
    setValueForKey(value, key);
}

void MTPodcast::storeStringIfChanged(const pf::String& key, const pf::String& value)
{
    // The both-null test is spelled out so that clearing an absent string counts as no change,
    // whatever == answers for two nulls.
    pf::String current = stringForKey(key);
    if (current == value || (current.isNull() && value.isNull()))
        return;
    notifiedStore(key, pf::Value(value));
}

void MTPodcast::storeDouble(const pf::String& key, double value)
{
    // A missing value compares as 0, so storing 0 into an unset attribute writes nothing. A
    // comparison with NaN is false, so NaN is not stored either.
    if (std::fabs(doubleForKey(key).value_or(0) - value) > sameValueTolerance)
        notifiedStore(key, pf::Value(value));
}

void MTPodcast::storeTime(const pf::String& key, double value)
{
    // Present-day times are hundreds of millions of seconds, where neighbouring doubles lie much
    // further apart than the tolerance; in practice any different time is written.
    if (std::fabs(time(key) - value) > sameValueTolerance)
        notifiedStore(key, pf::Value(pf::Date(value)));
}

int32_t MTPodcast::autoDownloadType() const
{
    // Clamping matters for the shared-default marker: a stored 4294967295 becomes 2147483647,
    // which is kMTPodcastAutoDownloadTypeUseDefault, where a bare cast would give -1.
    return int32_t(std::clamp<int64_t>(
        integer(kPodcastAutoDownloadType), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// ---- Setters with side effects

void MTPodcast::setTitle(const pf::String& value)
{
    // An unchanged title has to stop here, since the step after the store visits every episode of
    // the show.
    pf::String current = title();
    if (current == value || (current.isNull() && value.isNull()))
        return;
    notifiedStore(kPodcastTitle, pf::Value(value));
    // After the store, so an episode that looks at its podcast's title finds the new one.
    updateEpisodesMetadataIdentifiers();
}

void MTPodcast::setUpdatedFeedURL(const pf::String& value)
{
    // There is no comparison first: passing the same URL again still visits every episode and
    // marks the library for sync.
    notifiedStore(kPodcastUpdatedFeedUrl, pf::Value(value));
    updateEpisodesMetadataIdentifiers();
    MTSyncUtil::setSyncDirtyFlag(true);
}

void MTPodcast::setSubscribed(bool value)
{
    // The sync flag is raised even when the value stays the same, so avoid calling this just to
    // confirm a state.
    notifiedStore(kPodcastSubscribed, pf::Value(value));
    MTSyncUtil::setSyncDirtyFlag(true);
}

void MTPodcast::setDeletePlayedEpisodes(int64_t value)
{
    notifiedStore(kPodcastDeletePlayedEpisodes, pf::Value(value));
    markPlaylistsForUpdate();
}

void MTPodcast::setLastDatePlayed(double value)
{
    // The two dates advance independently. With last played 100 and modified 50, a call with 80
    // leaves the first at 100 and moves the second to 80.
    if (value > lastDatePlayed())
        notifiedStore(kPodcastLastDatePlayed, pf::Value(pf::Date(value)));
    setModifiedDate(value);
}

void MTPodcast::setModifiedDate(double value)
{
    // An older or equal time is ignored, so replaying past events cannot move the date back.
    if (value > modifiedDate())
        notifiedStore(kPodcastModifiedDate, pf::Value(pf::Date(value)));
}

void MTPodcast::setFlags(int64_t value)
{
    if (value == flags())
        return;
    notifiedStore(kPodcastFlags, pf::Value(value));
}

void MTPodcast::setShowTypeSetting(int64_t showType)
{
    if (showType == showTypeSetting())
        return;
    // Valid types end at 3; a refused one leaves both the stored type and the show's settings as
    // they were.
    if (showType >= kMTPodcastShowTypeCount) {
        GVLogger::sharedLogger()->logFile("MTPodcast+DB", 374, "WARNING: Ignoring attempt to set an invalid show type");
        return;
    }
    // The type is stored before its defaults are applied, so code run by applySettings already
    // sees the new type.
    notifiedStore(kPodcastShowTypeSetting, pf::Value(showType));
    if (showType != kMTShowTypeNone) {
        auto settings = MTShowSettingsFactory::defaultSettingsForShowType(showType);
        // shared_from_this needs the podcast to be owned by a shared pointer; calling this on an
        // object that is not throws.
        MTShowTypeUtil::applySettings(*settings, std::static_pointer_cast<MTPodcast>(shared_from_this()));
    }
}

// ---- Relationships

std::vector<std::shared_ptr<MTEpisode>> MTPodcast::episodes() const
{
    return typed<MTEpisode>(objectsForKey("episodes"));
}

std::vector<std::shared_ptr<MTPlaylist>> MTPodcast::playlists() const
{
    return typed<MTPlaylist>(objectsForKey("playlists"));
}

std::vector<std::shared_ptr<MTPodcastPlaylistSettings>> MTPodcast::playlistSettings() const
{
    return typed<MTPodcastPlaylistSettings>(objectsForKey("playlistSettings"));
}

// ---- Flags word

bool MTPodcast::_stateForFlag(int64_t bit) const
{
    // Shifting a 64-bit value by a negative amount or by 64 and more is undefined in C++, so such
    // bits read as false.
    if (bit < 0 || bit > 63)
        return false;
    // The unsigned cast makes bit 63 an ordinary bit. With flags 10 (binary 1010), bits 1 and 3
    // answer true and bit 2 false.
    return (uint64_t(flags()) >> bit) & 1;
}

void MTPodcast::_setFlag(int64_t bit, bool state)
{
    // Out-of-range bits are ignored silently, and a bit already in the wanted state causes no
    // write.
    if (bit < 0 || bit > 63 || _stateForFlag(bit) == state)
        return;
    // Changes one bit and keeps the rest: clearing bit 1 in 10 gives 10 & ~2 = 8.
    uint64_t mask = uint64_t(1) << bit;
    uint64_t current = uint64_t(flags());
    setFlags(int64_t(state ? (current | mask) : (current & ~mask)));
}

void MTPodcast::setSortAscending(bool state)
{
    _setFlag(kMTPodcastFlagSortAscending, state);
    // Stations are marked after the flag is stored, so a station that is refreshed later works
    // with the new order.
    markPlaylistsForUpdate();
    MTSyncUtil::setSyncDirtyFlag(true);
}

void MTPodcast::setPlaybackNewestToOldest(bool state)
{
    // Read before the flag is written; afterwards the old state is gone and the change could not
    // be detected.
    bool before = playbackNewestToOldest();
    _setFlag(kMTPodcastFlagPlaybackNewestToOldest, state);
    markPlaylistsForUpdate();
    MTSyncUtil::setSyncDirtyFlag(true);
    // False asks the cursor rule not to save, in keeping with setters leaving the save to their
    // caller.
    if (before != state)
        updateCursorPosition(false);
}

// ---- Derived values

pf::URL MTPodcast::currentFeedURL() const
{
    // The updated address wins over the original one, but only when its form is supported;
    // otherwise the original is tried under the same test.
    pf::String updated = updatedFeedURL();
    if (MTDB::isSupportedUrlString(updated))
        return urlFromString(updated);
    pf::String original = feedURL();
    if (MTDB::isSupportedUrlString(original))
        return urlFromString(original);
    return pf::URL();
}

pf::URL MTPodcast::bestAvailableStoreCleanURL() const
{
    pf::String clean = storeCleanURL();
    // An empty string is treated like a missing one, so that shareURL falls back to the feed.
    return clean.length() > 0 ? urlFromString(clean) : pf::URL();
}

pf::URL MTPodcast::shareURL() const
{
    pf::URL url = bestAvailableStoreCleanURL();
    return url.isNull() ? currentFeedURL() : url;
}

pf::URL MTPodcast::twitterShareURL() const
{
    // The clean store URL acts only as the condition; the link returned is the short one, and it
    // is null if no short URL is stored.
    if (storeCleanURL().isNull())
        return pf::URL();
    return urlFromString(storeShortURL());
}

pf::URL MTPodcast::bestFeedURLExcludingRedirectURL(bool exclude) const
{
    pf::String redirect = redirectURL().absoluteString();
    // Order of preference: the redirect (only when allowed), the updated feed, then the original
    // feed. Empty strings never become candidates.
    std::vector<pf::String> candidates;
    if (redirect.length() > 0 && !exclude)
        candidates.push_back(redirect);
    if (pf::String updated = updatedFeedURL(); updated.length() > 0)
        candidates.push_back(updated);
    if (pf::String original = feedURL(); original.length() > 0)
        candidates.push_back(original);

    for (auto& candidate : candidates) {
        // Excluding also covers a stored feed URL that is itself the redirect. If updated equals
        // the redirect and original is another address, original is used.
        if (exclude && candidate == redirect)
            continue;
        pf::URL url = urlFromString(candidate);
        // A candidate recognised as a redirect ends the search with null; the candidates after it
        // are not tried.
        if (exclude && isRedirectURL(url.absoluteString()))
            return pf::URL();
        return url;
    }
    return pf::URL();
}

pf::String MTPodcast::bestDescription() const
{
    pf::String description = itemDescription();
    // Text without markup is returned untouched, which skips the stripping work.
    if (String_GVAdditions::hasHTML(description))
        return String_GVAdditions::stringByStrippingHTML(description);
    return description;
}

// ---- Go-dark state

bool MTPodcast::isDark() const
{
    return isAuthenticatedDark() || isPastAutodownloadDark() || isPastFeedDark();
}

void MTPodcast::resetGoDark()
{
    // Has to be tested before the count is cleared. A count of 5 or more raises the sync flag; 4
    // or less is reset without it.
    if (darkCount() >= kMTGoDarkCountLimit)
        MTSyncUtil::setSyncDirtyFlag(true);
    setDarkCount(0);
    setDarkCountLocal(0);
    updateLastTouchDate();
}

void MTPodcast::updateLastTouchDate()
{
    setLastTouchDate(pf::Date::now().timeIntervalSinceReferenceDate());
}

// ---- Counts

uint64_t MTPodcast::countOfMyEpisodes() const
{
    // A podcast no longer attached to a context counts 0 episodes.
    auto context = managedObjectContext();
    if (!context)
        return 0;
    uint64_t count = 0;
    // The uuid and the resolved settings are read inside the block so that they are read on the
    // context's queue. Capturing by reference is fine because the call waits for the block to
    // finish.
    context->performBlockAndWait([&] {
        auto predicate = MTEpisode::predicateForUserEpisodesOnPodcastUuid(
            uuid(), episodeLimitResolvedValue(), deletePlayedEpisodesResolvedValue());
        count = ManagedObjectContext_MTAdditions::countOfObjectsInEntity(*context, kMTEpisodeEntityName, predicate);
    });
    return count;
}

// ---- Upkeep

void MTPodcast::updateEpisodesMetadataIdentifiers()
{
    for (auto& episode : episodes())
        episode->updateUPPIdentifierIfNeeded();
}

void MTPodcast::markPlaylistsForUpdate()
{
    // Goes through the settings records, not playlists(), so a station without a record for this
    // show is not reached, and a record without a station is marked alone.
    for (auto& settings : playlistSettings()) {
        settings->setNeedsUpdate(true);
        if (auto station = settings->playlist())
            station->setNeedsUpdate(true);
    }
}

bool MTPodcast::updateCursorPosition(bool save)
{
    // Loaded once, so the test and the call use the same pointer even if another thread swaps the
    // rule in between.
    auto updater = cursorUpdater.load();
    return updater ? updater(*this, save) : false;
}

MTPodcast::CursorUpdater MTPodcast::setCursorUpdater(CursorUpdater updater)
{
    // Returns the rule that was installed before, which lets a caller put it back later.
    return cursorUpdater.exchange(updater);
}

// ---- Predicates

pf::PredicateRef MTPodcast::predicateForPodcastWithFeedUrl(const pf::String& feedUrl)
{
    // Compares the original feed address only; a show is not found by its updated address.
    return pf::Predicate::withFormat("%K == %@", kPodcastFeedUrl, feedUrl);
}

pf::PredicateRef MTPodcast::predicateForSubscribed(bool subscribed)
{
    return pf::Predicate::withFormat("%K == %@", kPodcastSubscribed, subscribed);
}
