/*
 * Models one playable item whose behaviour comes from its asset's script rather than from decoded
 * media. The constructor turns the script into a list of timed events. The item's time is not
 * counted by ticks but worked out from an anchor pair (item time, media clock) and a rate. A seek
 * lands after a delay by moving that anchor, and the player holding the item then restarts its own
 * time tracking. Where both locks are held, the player's is taken before the item's, and callbacks
 * are run through a queue with neither held.
 */
#include "platform/av/MediaPlayerItem.h"

#include "platform/av/MediaPlayer.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/notifications/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace pf {

bool PlayerItemTrack::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void PlayerItemTrack::setEnabled(bool enabled)
{
    MediaService::shared().recordCall(
        "setTrackEnabled", { { "track", m_assetTrack->trackID() }, { "enabled", enabled } });
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
}

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::create(std::shared_ptr<MediaAsset> asset)
{
    MediaService::shared().recordCall("createPlayerItem", { { "url", asset ? asset->url().absoluteString() : "" } });
    std::shared_ptr<MediaPlayerItem> item(new MediaPlayerItem(std::move(asset)));
    // Runs after the shared pointer has taken ownership, because it calls shared_from_this, which
    // does not work from within the constructor.
    item->scheduleAlternateTracks();
    return item;
}

void MediaPlayerItem::scheduleAlternateTracks()
{
    const Value alternates = m_asset ? m_asset->script()["alternateTracks"] : Value();
    double delay = alternates.isDictionary() ? alternates.dictionaryValue()["availableAfter"].doubleValue() : 0;
    // Written as a negation so that a NaN delay, like zero or a negative one, makes the alternates
    // available at once, with no notification posted.
    if (!(delay > 0)) {
        m_alternatesAvailable = true;
        return;
    }
    // Held weakly so that a long delay does not keep an abandoned item alive; if the item is gone,
    // nothing is posted.
    std::weak_ptr<MediaPlayerItem> weakItem = std::static_pointer_cast<MediaPlayerItem>(shared_from_this());
    dispatch::Queue::main()->after(delay, [weakItem] {
        auto item = weakItem.lock();
        if (!item)
            return;
        // Set before posting, so that an observer asking for alternateTrackCount on hearing the
        // notification gets the real count.
        item->m_alternatesAvailable = true;
        NotificationCenter::defaultCenter()->post(PlayerItemAlternateTracksAvailableNotification, item);
    });
}

// Answers 0 until the alternates have become available, and also for a type that is neither audio
// nor subtitle. A negative count in the script is raised to 0.
int64_t MediaPlayerItem::alternateTrackCount(int64_t type) const
{
    if (!m_alternatesAvailable || !m_asset)
        return 0;
    const Value alternates = m_asset->script()["alternateTracks"];
    if (!alternates.isDictionary())
        return 0;
    const char* key = type == AlternateTrackAudio ? "audio" : type == AlternateTrackSubtitle ? "subtitles" : nullptr;
    return key ? std::max<int64_t>(alternates.dictionaryValue()[key].int64Value(), 0) : 0;
}

MediaPlayerItem::MediaPlayerItem(std::shared_ptr<MediaAsset> asset)
    : m_asset(std::move(asset))
{
    if (!m_asset || !m_asset->isScripted()) {
        // With no scripted asset the item still gets one event, a failure due at 0, so it fails by
        // the same path as a scripted failure.
        m_events.push_back(Dictionary { { "at", 0 }, { "status", "failed" }, { "error", MediaService::FileNotFound } });
        return;
    }
    const Value& events = m_asset->script()["events"];
    if (events.isArray()) {
        m_events = events.arrayValue();
        // The sort is stable so that events due at the same time keep their script order: entries
        // at 2, 0, 2 become 0, then the two at 2 as written. An array that is present but empty is
        // kept, and gets no default ready event.
        std::stable_sort(m_events.begin(), m_events.end(), [](const Value& a, const Value& b) {
            return a.dictionaryValue()["at"].doubleValue() < b.dictionaryValue()["at"].doubleValue();
        });
        return;
    }
    double duration = m_asset->duration().isNumeric() ? m_asset->duration().seconds() : 0;
    // A script without an events array gives an item that is ready at 0 and fully loaded; a
    // duration that is not numeric is loaded as 0.
    m_events.push_back(Dictionary { { "at", 0 }, { "status", "ready" }, { "likelyToKeepUp", true },
        { "bufferEmpty", false }, { "loadedRanges", Array { Array { 0, duration } } } });
}

bool MediaPlayerItem::isExternalProtectionRequired() const
{
    return m_asset && m_asset->script()["requiresExternalProtection"].boolValue();
}

PlayerItemStatus MediaPlayerItem::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

ErrorRef MediaPlayerItem::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool MediaPlayerItem::isPlaybackLikelyToKeepUp() const
{
    std::lock_guard lock(m_mutex);
    return m_likelyToKeepUp;
}

bool MediaPlayerItem::isPlaybackBufferEmpty() const
{
    std::lock_guard lock(m_mutex);
    return m_bufferEmpty;
}

std::vector<MediaTimeRange> MediaPlayerItem::loadedTimeRanges() const
{
    std::lock_guard lock(m_mutex);
    return m_loadedRanges;
}

std::pair<double, double> MediaPlayerItem::presentationSize() const
{
    std::lock_guard lock(m_mutex);
    return m_presentationSize;
}

std::vector<std::shared_ptr<PlayerItemTrack>> MediaPlayerItem::tracks() const
{
    std::lock_guard lock(m_mutex);
    return m_tracks;
}

// Indefinite until the item is ready to play, even if the asset already knows its duration.
MediaTime MediaPlayerItem::duration() const
{
    std::lock_guard lock(m_mutex);
    if (m_status != PlayerItemStatus::ReadyToPlay || !m_asset)
        return MediaTime::indefinite();
    return m_asset->duration();
}

// Needs the item's lock. Anchored at 58 with rate 1, five seconds later this gives 63, cut to 60
// if the item is ready and lasts 60. Before the item is ready only the lower bound of 0 applies.
double MediaPlayerItem::timeLocked() const
{
    double time = m_anchorTime + m_rate * (Clock::media() - m_anchorClock);
    if (time < 0)
        time = 0;
    if (m_status == PlayerItemStatus::ReadyToPlay && m_asset && m_asset->duration().isNumeric())
        time = std::min(time, m_asset->duration().seconds());
    return time;
}

void MediaPlayerItem::setTimebaseRateLocked(double rate)
{
    // The time must be read before the clock anchor and rate change, as it depends on both. From
    // anchor 10 at rate 1, a change to rate 2 after four seconds anchors at 14, so three seconds
    // later the time is 20. Leaving out this step would apply the new rate to time already played.
    m_anchorTime = timeLocked();
    m_anchorClock = Clock::media();
    m_rate = rate;
}

MediaTime MediaPlayerItem::currentTime() const
{
    std::lock_guard lock(m_mutex);
    return MediaTime::makeWithSeconds(timeLocked(), 1000000000);
}

// Only the latest seek lands. A new one takes the pending completion's place, and the older
// completion is told false through the callback queue rather than from inside this call. The
// tolerances are only recorded; the landing uses the requested time itself.
void MediaPlayerItem::seekToTime(const MediaTime& time, const MediaTime& toleranceBefore,
    const MediaTime& toleranceAfter, std::function<void(bool)> completion)
{
    MediaService::shared().recordCall("seek",
        { { "url", m_asset ? m_asset->url().absoluteString() : "" }, { "to", time.seconds() },
            { "toleranceBefore", toleranceBefore.seconds() }, { "toleranceAfter", toleranceAfter.seconds() } });
    std::function<void(bool)> cancelled;
    uint64_t generation;
    double delay = 0.05;
    if (m_asset && m_asset->script()["seekDelay"].isNumber())
        delay = m_asset->script()["seekDelay"].doubleValue();
    {
        std::lock_guard lock(m_mutex);
        cancelled = std::move(m_pendingSeek);
        m_pendingSeek = std::move(completion);
        // Marks this seek as the latest. If seek 5 is made while seek 4 waits, the landing of 4
        // finds the count at 5 and does nothing.
        generation = ++m_seekGeneration;
    }
    auto queue = MediaService::callbackQueue();
    if (cancelled)
        queue->async([cancelled = std::move(cancelled)] { cancelled(false); });
    // A strong reference, so the item lives until the landing and the completion is still called
    // if everyone else has let go of it.
    auto self = std::static_pointer_cast<MediaPlayerItem>(shared_from_this());
    queue->after(delay, [self, generation, target = time.seconds()] {
        // The completion is called here, after landSeek has released both locks, so it may seek
        // again or query the item.
        if (auto finished = self->landSeek(generation, target))
            finished(true);
    });
}

std::function<void(bool)> MediaPlayerItem::landSeek(uint64_t generation, double target)
{
    std::shared_ptr<MediaPlayer> player;
    {
        // The item's lock is held just long enough to find the player, then released, so that the
        // player's lock can be taken first below.
        std::lock_guard lock(m_mutex);
        player = m_player.lock();
    }
    // The player's lock first, as everywhere: no tick may be taken between the jump and the player's new time line,
    // or it would report every interval between the old time and the new one.
    std::unique_lock<std::mutex> playerLock;
    if (player)
        playerLock = std::unique_lock(player->m_mutex);
    std::function<void(bool)> finished;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_seekGeneration)
            return nullptr;
        finished = std::move(m_pendingSeek);
        m_pendingSeek = nullptr;
        // A NaN or negative target lands at 0. A target past the end is stored as it is and cut by
        // timeLocked once a numeric duration applies. The rate is untouched, so a playing item
        // goes on from the new time.
        m_anchorTime = std::isnan(target) ? 0 : std::max(0.0, target);
        m_anchorClock = Clock::media();
    }
    // The player may have changed items before its lock was taken; its tracking is restarted only
    // if it still holds this one. The item's lock is already released here, since the player reads
    // the item under that lock.
    if (player && player->m_item.get() == this) {
        player->resetTimeTrackingLocked();
        player->scheduleLocked();
    }
    return finished;
}

void MediaPlayerItem::setAudioTimePitchAlgorithm(const String& algorithm)
{
    MediaService::shared().recordCall("setAudioTimePitchAlgorithm", { { "algorithm", algorithm } });
    m_timePitch = algorithm;
}

void MediaPlayerItem::setCanUseExtendedReadAhead(bool allowed)
{
    MediaService::shared().recordCall("setCanUseExtendedReadAhead", { { "allowed", allowed } });
}

void MediaPlayerItem::setLikelyToKeepUpTrigger(double seconds)
{
    MediaService::shared().recordCall("setLikelyToKeepUpTrigger", { { "seconds", seconds } });
}

void MediaPlayerItem::setExternalMetadata(std::vector<std::shared_ptr<MetadataItem>> items)
{
    std::lock_guard lock(m_mutex);
    m_externalMetadata = std::move(items);
}

std::vector<std::shared_ptr<MetadataItem>> MediaPlayerItem::externalMetadata() const
{
    std::lock_guard lock(m_mutex);
    return m_externalMetadata;
}

MediaPlayerItem::ObserverToken MediaPlayerItem::addObserver(Observer observer)
{
    auto entry = std::make_shared<ObserverEntry>();
    entry->observer = std::move(observer);
    std::lock_guard lock(m_mutex);
    m_observers.push_back(entry);
    // The entry itself serves as the token, and removeObserver finds it by address.
    return entry;
}

// Unlike removing a time observer from the player, removing an unknown token, or the same one
// twice, raises an exception.
void MediaPlayerItem::removeObserver(const ObserverToken& token)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(
        m_observers.begin(), m_observers.end(), [&](const auto& entry) { return entry.get() == token.get(); });
    if (found == m_observers.end())
        Exception::raise(InvalidArgumentException, "Cannot remove an observer that is not registered with the item");
    (*found)->removed.store(true);
    m_observers.erase(found);
}

bool MediaPlayerItem::hasSeekInFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_pendingSeek != nullptr;
}

// Delivers to those registered at the time of the call; observers added later do not hear these
// changes. One change goes to all of them before the next is delivered.
void MediaPlayerItem::announce(std::vector<Change> changes, const dispatch::QueueRef& queue)
{
    if (changes.empty())
        return;
    std::vector<std::shared_ptr<ObserverEntry>> observers;
    {
        std::lock_guard lock(m_mutex);
        observers = m_observers;
    }
    if (observers.empty())
        return;
    auto self = shared_from_this();
    queue->async([self, observers = std::move(observers), changes = std::move(changes)] {
        for (const auto& change : changes) {
            for (const auto& entry : observers) {
                if (!entry->removed.load())
                    entry->observer(change.keyPath, change.oldValue);
            }
        }
    });
}

std::shared_ptr<MediaSelectionOption> MediaPlayerItem::selectedMediaOptionInMediaSelectionGroup(
    const MediaSelectionGroup& group) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_selectedOptions.find(group.characteristic());
    // A stored null is a deliberate empty selection and is returned as null; the default applies
    // only while nothing has been chosen for the characteristic.
    return found == m_selectedOptions.end() ? group.defaultOption() : found->second;
}

void MediaPlayerItem::selectMediaOption(
    const std::shared_ptr<MediaSelectionOption>& option, const MediaSelectionGroup& group)
{
    std::shared_ptr<MediaSelectionOption> chosen;
    if (option) {
        // The group's own equal option is stored, not the caller's object. An option with no equal
        // in the group leaves the selection as it was, and nothing is recorded.
        chosen = group.optionEqualTo(*option);
        if (!chosen)
            return;
    } else if (!group.allowsEmptySelection())
        chosen = group.defaultOption();
    MediaService::shared().recordCall("selectMediaOption",
        { { "characteristic", group.characteristic() },
            { "option", chosen ? Value(chosen->displayName()) : Value::null() } });
    std::lock_guard lock(m_mutex);
    m_selectedOptions[group.characteristic()] = std::move(chosen);
}

} // namespace pf
