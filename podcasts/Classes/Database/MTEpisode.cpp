/*
 * Creates and finds episodes and carries out the attribute changes that have side effects. Setters
 * end in notifiedStore, and many first compare with the current value so that observers hear only
 * of real changes. setPlayState is the centre of the listening state: one call can also move the
 * new mark, the playhead, the download suppression and the podcast's dates and playlists. Changes
 * to play state, playhead and play count also stamp the metadata timestamp, which makes the order
 * of calls matter during creation.
 */
#include "podcasts/Classes/Database/MTEpisode.h"

#include "framework/Utilities/String+GVAdditions.h"
#include "platform/foundation/Exception.h"
#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Utility/MTStoreIdentifier.h"
#include "podcasts/Classes/Utility/MTUTIUtil.h"

#include <cmath>
#include <functional>

namespace {

// Doubles and dates closer than this count as equal, so rewriting a value read back from the store is no change.
constexpr double valueEpsilon = 2.220446049250313e-16;

// Recorded as the source of the first play state and new mark of an inserted episode.
constexpr int32_t sourceCreation = 2;
// The one source for which setPlayState records the date of marking as played.
constexpr int32_t sourceUser = 1;

std::shared_ptr<MTEpisode> lastEpisode(pf::ManagedObjectContext& context, pf::PredicateRef predicate)
{
    pf::FetchRequest request(kMTEpisodeEntityName);
    request.setPredicate(std::move(predicate));
    // Without a sort order, which match comes last is unspecified when several episodes fit, so
    // callers should use conditions expected to match one.
    request.setSortDescriptors({});
    pf::ErrorRef error;
    auto results = context.executeFetchRequest(request, &error);
    if (!results) {
        Error_MTAdditions::logAndThrow(error, true);
        // Reached only if the call above comes back without throwing.
        return nullptr;
    }
    return results->lastObject().objectAs<MTEpisode>();
}

// Waits on the library's main-or-private context; without a database nothing runs.
void performOnLibraryContext(const std::function<void(pf::ManagedObjectContext&)>& block)
{
    auto context = MTLibrary::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return;
    // Because this waits for the block, callers can capture their locals by reference and read the
    // answer afterwards.
    context->performBlockAndWait([&] { block(*context); });
}

} // namespace

// ---- Creation and look-ups ----

std::shared_ptr<MTEpisode> MTEpisode::insertNewEpisodeInManagedObjectContext(pf::ManagedObjectContext& context)
{
    auto episode = std::dynamic_pointer_cast<MTEpisode>(context.insertNewObjectForEntityForName(kMTEpisodeEntityName));
    PF_ASSERT_PARAM(episode);
    episode->setUuid(String_GVAdditions::UUID());
    episode->setPlayState(2, false, sourceCreation);
    // All three kinds start as false, even the external one; setUti later compares with these
    // values and sets the one that fits.
    episode->notifiedStore(kEpisodeVideo, pf::Value(false));
    episode->notifiedStore(kEpisodeAudio, pf::Value(false));
    episode->notifiedStore(kEpisodeExternalType, pf::Value(false));
    // Has to follow setPlayState, which stamps the metadata with the current time; this puts it
    // back to not set.
    episode->setMetadataTimestamp(0);
    episode->setLastDatePlayed(0);
    episode->setMetadataFirstSyncEligible(true);
    episode->setImportDate(pf::Date::now().timeIntervalSinceReferenceDate());
    episode->setNew(true, sourceCreation);
    // Starts as already notified. setPodcast may set the mark too but does not clear it, so it
    // stays until a caller does.
    episode->setSentNotification(true);
    return episode;
}

std::shared_ptr<MTEpisode> MTEpisode::insertNewEpisodeInManagedObjectContext(pf::ManagedObjectContext& context,
    const pf::String& title, const std::shared_ptr<MTPodcast>& podcast, const pf::Value& pubDate, int64_t byteSize,
    const pf::String& guid, const pf::String& uti, int64_t contentId, const pf::String& enclosureUrl,
    int32_t playStateSource, int32_t importSource)
{
    auto episode = insertNewEpisodeInManagedObjectContext(context);
    // Comes before the final setPlayState so that the podcast is there to have its playlists
    // marked for update.
    episode->setPodcast(podcast);
    episode->setStoreTrackId(MTStoreIdentifier::vespelIdToOrrinId(contentId));
    episode->setImportSource(importSource);
    episode->setByteSize(byteSize);
    if (pubDate.isDate())
        episode->setPubDate(pubDate.dateValue().timeIntervalSinceReferenceDate());
    episode->setUti(uti);
    if (!guid.isNull())
        episode->setGuid(guid);
    if (!title.isNull())
        episode->setTitle(title);
    if (!enclosureUrl.isNull())
        episode->setEnclosureURL(enclosureUrl);
    // The state is already 2, but the change from automatic to manual gets past the early return
    // and records the caller's source. As the old state is not played, the suppression chosen by
    // setPodcast and the podcast's modified date stay as they are. The metadata timestamp becomes
    // the current time again.
    episode->setPlayState(2, true, playStateSource);
    return episode;
}

// The identifier is matched without regard to case or accents, unlike the enclosure URL in the
// next look-up.
std::shared_ptr<MTEpisode> MTEpisode::episodeWithMetadataIdentifier(
    const pf::String& identifier, pf::ManagedObjectContext& context)
{
    return lastEpisode(context, pf::Predicate::withFormat("metadataIdentifier ==[cd] %@", identifier));
}

std::shared_ptr<MTEpisode> MTEpisode::episodeWithEnclosureURL(const pf::String& url, pf::ManagedObjectContext& context)
{
    return lastEpisode(context, pf::Predicate::withFormat("%K == %@", kEpisodeEnclosureUrl, url));
}

// An episode of a hidden podcast counts as absent, while one without a podcast counts as present.
// Without a database the answer is false.
bool MTEpisode::exists(const pf::String& episodeUuid)
{
    bool answer = false;
    performOnLibraryContext([&](pf::ManagedObjectContext& context) {
        auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(context, episodeUuid);
        if (!episode)
            return;
        auto podcast = episode->podcast();
        answer = !podcast || !podcast->hidden();
    });
    return answer;
}

// False also stands for an unknown episode, so this can't tell a missing one from audio or video.
bool MTEpisode::isExternalMedia(const pf::String& episodeUuid)
{
    bool answer = false;
    performOnLibraryContext([&](pf::ManagedObjectContext& context) {
        if (auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(context, episodeUuid))
            answer = episode->isExternalType();
    });
    return answer;
}

// A null episode is treated as not being video.
int64_t MTEpisode::downloadSizeLimitForEpisode(const MTEpisode* episode)
{
    return downloadSizeLimitForVideo(episode && episode->isVideo());
}

int64_t MTEpisode::downloadSizeLimitForVideo(bool)
{
    return 0;
}

// ---- Stores ----

void MTEpisode::notifiedStore(const pf::String& key, const pf::Value& value)
{
    // The primitive store has to stay between the two notices, so that observers can see the old
    // value before it and the new one after it.
    willChangeValueForKey(key);
    setPrimitiveValueForKey(value, key);
    didChangeValueForKey(key);
}

// A missing date and one of exactly the reference date both read as 0.
double MTEpisode::time(const pf::String& key) const
{
    auto date = dateForKey(key);
    return date ? date->timeIntervalSinceReferenceDate() : 0;
}

void MTEpisode::storeStringIfChanged(const pf::String& key, const pf::String& value)
{
    if (stringForKey(key) == value)
        return;
    notifiedStore(key, pf::Value(value));
}

// An unset attribute reads as 0, so storing 0 on it changes nothing and leaves it unset. The
// result tells whether a store took place.
bool MTEpisode::storeIntegerIfChanged(const pf::String& key, int64_t value)
{
    if (integer(key) == value)
        return false;
    notifiedStore(key, pf::Value(value));
    return true;
}

// ---- Content setters ----

std::shared_ptr<MTPodcast> MTEpisode::podcast() const
{
    return std::dynamic_pointer_cast<MTPodcast>(objectForKey(kEpisodePodcast));
}

// Copies what it needs from the podcast at this moment: a later change to the podcast's uuid or
// download setting does not reach the episode through here.
void MTEpisode::setPodcast(const std::shared_ptr<MTPodcast>& podcast)
{
    setObjectForKey(podcast, kEpisodePodcast);
    // Without a podcast its settings read as none, 0 and NO: auto download off, notifications off.
    setPodcastUuid(podcast ? podcast->uuid() : pf::String());
    setSuppressAutoDownload(!podcast || podcast->autoDownloadResolvedValue() == 0);
    // Only ever sets the mark; moving an episode to a podcast with notifications on leaves an
    // earlier mark in place.
    if (!podcast || !podcast->notifications())
        setSentNotification(true);
}

std::vector<std::shared_ptr<MTPlaylist>> MTEpisode::playlists() const
{
    std::vector<std::shared_ptr<MTPlaylist>> result;
    for (auto& object : objectsForKey(kEpisodePlaylists)) {
        if (auto playlist = std::dynamic_pointer_cast<MTPlaylist>(object))
            result.push_back(std::move(playlist));
    }
    return result;
}

// A guid change calls the identity hook in every case, while title and author call it only when
// there is no guid to identify the episode.
void MTEpisode::setGuid(const pf::String& value)
{
    if (guid() == value)
        return;
    notifiedStore(kEpisodeGuid, pf::Value(value));
    updateUPPIdentifierIfNeeded();
}

void MTEpisode::setTitle(const pf::String& value)
{
    if (title() == value)
        return;
    notifiedStore(kEpisodeTitle, pf::Value(value));
    if (guid().isNull())
        updateUPPIdentifierIfNeeded();
}

void MTEpisode::setAuthor(const pf::String& value)
{
    if (author() == value)
        return;
    notifiedStore(kEpisodeAuthor, pf::Value(value));
    if (guid().isNull())
        updateUPPIdentifierIfNeeded();
}

void MTEpisode::setCleanedTitle(const pf::String& value)
{
    storeStringIfChanged(kEpisodeCleanedTitle, value);
}

void MTEpisode::setMelvikTitle(const pf::String& value)
{
    storeStringIfChanged(kEpisodeMelvikTitle, value);
}

void MTEpisode::setEnclosureURL(const pf::String& value)
{
    storeStringIfChanged(kEpisodeEnclosureUrl, value);
}

void MTEpisode::setWebpageURL(const pf::String& value)
{
    storeStringIfChanged(kEpisodeWebpageURL, value);
}

void MTEpisode::setMimeType(const pf::String& value)
{
    storeStringIfChanged(kEpisodeMimeType, value);
}

void MTEpisode::setEpisodeType(const pf::String& value)
{
    storeStringIfChanged(kEpisodeEpisodeType, value);
}

void MTEpisode::setExplicit(bool value)
{
    if (isExplicit() != value)
        notifiedStore(kEpisodeExplicit, pf::Value(value));
}

void MTEpisode::setFeedDeleted(bool value)
{
    if (feedDeleted() != value)
        notifiedStore(kEpisodeFeedDeleted, pf::Value(value));
}

void MTEpisode::setByteSize(int64_t value)
{
    storeIntegerIfChanged(kEpisodeByteSize, value);
}

void MTEpisode::setEpisodeLevel(int64_t value)
{
    storeIntegerIfChanged(kEpisodeLevel, value);
}

void MTEpisode::setEpisodeNumber(int64_t value)
{
    storeIntegerIfChanged(kEpisodeEpisodeNumber, value);
}

void MTEpisode::setSeasonNumber(int64_t value)
{
    storeIntegerIfChanged(kEpisodeSeasonNumber, value);
}

void MTEpisode::setTrackNum(int64_t value)
{
    storeIntegerIfChanged(kEpisodeTrackNum, value);
}

// The tolerance is so small that from 2 s upwards only identical doubles count as equal. An unset
// duration reads as 0, so setting 0 leaves it unset.
void MTEpisode::setDuration(double value)
{
    if (std::fabs(duration() - value) <= valueEpsilon)
        return;
    notifiedStore(kEpisodeDuration, pf::Value(value));
}

// An unset date reads as 0, so passing 0 stores nothing, and no existing date can be cleared to
// unset here.
void MTEpisode::setPubDate(double value)
{
    if (std::fabs(pubDate() - value) <= valueEpsilon)
        return;
    storeTime(kEpisodePubDate, value);
}

// Converts before storing, so reading back can give another number than was passed in. Code that
// compares ids has to convert its own first.
void MTEpisode::setStoreTrackId(int64_t value)
{
    notifiedStore(kEpisodeStoreTrackId, pf::Value(MTStoreIdentifier::vespelIdToOrrinId(value)));
}

void MTEpisode::setMetadataFirstSyncEligible(bool value)
{
    notifiedStore(kEpisodeMetadataFirstSyncEligible, pf::Value(value));
}

// The kinds are derived from the converted identifier, not from the raw argument, and are checked
// even when the identifier itself is unchanged. That repairs flags that no longer agree with it.
void MTEpisode::setUti(const pf::String& value)
{
    pf::String converted = MTUTIUtil::convertUti(value);
    pf::String stored = uti();
    if ((!converted.isNull() || !stored.isNull()) && stored != converted)
        notifiedStore(kEpisodeUti, pf::Value(converted));
    bool audio = MTUTIUtil::isAudio(converted);
    if (audio != isAudio())
        notifiedStore(kEpisodeAudio, pf::Value(audio));
    bool video = MTUTIUtil::isVideo(converted);
    if (video != isVideo())
        notifiedStore(kEpisodeVideo, pf::Value(video));
    // Keeps the rule that an episode is external exactly when it is neither audio nor video.
    bool external = !(audio || video);
    if (external != isExternalType())
        notifiedStore(kEpisodeExternalType, pf::Value(external));
}

// ---- Download ----

void MTEpisode::setAssetURL(const pf::String& value)
{
    notifiedStore(kEpisodeAssetURL, pf::Value(value));
    // Set both when a file arrives and when it is removed.
    setSuppressAutoDownload(true);
    if (value.isNull()) {
        // Makes the playlists recount, by which time the asset URL is already stored as null.
        setPersistentID(0);
        // Stores the reference date itself, not an empty value, and time() reads that back as 0
        // just like an unset date.
        setDownloadDate(0);
        setDownloadManagerPath(pf::String());
        setFromMelvik(false);
    }
}

void MTEpisode::setPersistentID(int64_t value)
{
    notifiedStore(kEpisodePersistentID, pf::Value(value));
    for (auto& playlist : playlists())
        playlist->updateUnplayedCount();
}

// ---- Play-position metadata ----

void MTEpisode::updateUPPTimestamp()
{
    setMetadataTimestamp(pf::Date::now().timeIntervalSinceReferenceDate());
}

// ---- Listening state ----

void MTEpisode::setPlayState(int64_t state, bool manually, int32_t source)
{
    // States are 0 played, 1 partially played and 2 unplayed. The old one is read before the store
    // because the branches below depend on the transition, not just on the new state.
    int64_t old = playState();
    // An attribute that was never stored gets past this even when its default equals the new
    // state, so the first call always records one. The source is not compared: a call that differs
    // in the source alone changes nothing.
    if (state == old && !primitiveValueForKey(kEpisodePlayState).isNone() && manually == playStateManuallySet())
        return;
    notifiedStore(kEpisodePlayState, pf::Value(state));
    updateUPPTimestamp();
    // Taking an episode out of played by hand lifts the download suppression, which setAssetURL
    // may have set.
    if (state != 0 && manually && old == 0)
        setSuppressAutoDownload(false);

    auto owner = podcast();
    bool markedPlayed = false;
    double now = pf::Date::now().timeIntervalSinceReferenceDate();
    if (state == 2) {
        // The podcast's modified date moves only when a played episode is marked unplayed by hand,
        // so newly inserted episodes do not touch it.
        if (old == 0 && manually && owner)
            owner->setModifiedDate(now);
    } else {
        setNew(false, source);
        markedPlayed = state == 0;
        // Going from partially played to played (1 to 0) rewinds to the start, while going
        // straight from unplayed (2 to 0) keeps whatever playhead is stored.
        if (state == 0 && old != 2)
            setPlayhead(0);
    }
    if (owner)
        owner->markPlaylistsForUpdate();
    notifiedStore(kEpisodePlayStateManuallySet, pf::Value(manually));
    notifiedStore(kEpisodePlayStateSource, pf::Value(static_cast<uint32_t>(source)));
    // Any stored change of state ends the back-catalog mark, even a change to played.
    if (backCatalog())
        notifiedStore(kEpisodeBackCatalog, pf::Value(false));
    if (markedPlayed && source == sourceUser)
        storeTime(kEpisodeLastUserMarkedAsPlayedDate, now);
    // Uses the same clock reading as the dates above, so the stamps of one change agree exactly.
    storeTime(kEpisodePlayStateLastModifiedDate, now);
}

// Not played means fully unplayed, state 2; the partially played state can be reached only through
// setPlayState.
void MTEpisode::setPlayed(bool played, bool manually, int32_t source)
{
    setPlayState(played ? 0 : 2, manually, source);
}

// The source is stored only together with a change, so it names whoever last flipped the mark, not
// the last caller.
void MTEpisode::setNew(bool value, int32_t source)
{
    if (value == isNew())
        return;
    notifiedStore(kEpisodeIsNew, pf::Value(value));
    notifiedStore(kEpisodeIsNewSource, pf::Value(static_cast<uint32_t>(source)));
}

void MTEpisode::setPlayhead(float seconds)
{
    float stored = playhead();
    if (seconds == stored)
        return;
    // Small steps are dropped but still add up, because the comparison is with the stored
    // position: from 100.0, a call with 100.3 is ignored and one with 100.6 is stored. Zero is
    // exempt so that a rewind from 0.3 takes effect.
    if (seconds != 0 && std::fabs(stored - seconds) < 0.5f)
        return;
    notifiedStore(kEpisodePlayhead, pf::Value(seconds));
    updateUPPTimestamp();
}

void MTEpisode::setLastDatePlayed(double seconds)
{
    if (seconds > lastDatePlayed())
        storeTime(kEpisodeLastDatePlayed, seconds);
    if (auto owner = podcast())
        owner->setLastDatePlayed(seconds);
}

// Only a changed count stamps the metadata timestamp, so setting the same count again does not
// make the record look newer.
void MTEpisode::setPlayCount(int64_t count)
{
    if (count == playCount())
        return;
    notifiedStore(kPlayCount, pf::Value(count));
    updateUPPTimestamp();
}

// Stores even an unchanged value, so observers are notified on each call.
void MTEpisode::setSaved(bool value)
{
    notifiedStore(kEpisodeSaved, pf::Value(value));
}
