/*
 * Plays a scripted item against the media clock and tells observers what happens. A change follows
 * one path: under m_mutex the state is altered and the news gathered in a Pending, refreshLocked
 * sets the item's pace, scheduleLocked arms the next wake, and deliver() sends the news once the
 * lock is released. wake() does the same for time that has passed and for scripted events fallen
 * due. The player's methods ending in Locked expect m_mutex to be held, and the item's mutex is
 * taken after it, an order new code must keep.
 */
#include "platform/av/MediaPlayer.h"

#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Timeline.h"
#include "platform/notifications/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pf {

namespace {

    // Clock arithmetic in doubles: anything this close counts as reached.
    constexpr double slack = 1e-6;

    // Read on every wake while scripted events remain: the key is made once.
    const String& atKey()
    {
        // Allocated once and not freed, so a wake that runs during process exit can still read it.
        static const String* const key = new String("at");
        return *key;
    }

    Value objectOrNull(const std::shared_ptr<MediaPlayerItem>& item)
    {
        return item ? Value(item) : Value::null();
    }

    // A name that is neither of the two, a missing one included, gives Unknown.
    PlayerItemStatus statusNamed(const String& name)
    {
        if (name == "ready")
            return PlayerItemStatus::ReadyToPlay;
        if (name == "failed")
            return PlayerItemStatus::Failed;
        return PlayerItemStatus::Unknown;
    }

    // Each range becomes a pair of start and length, not start and end: 10 to 25 seconds is
    // written as 10, 15.
    Value rangesValue(const std::vector<MediaTimeRange>& ranges)
    {
        Array list;
        for (const auto& range : ranges)
            list.push_back(Array { range.start.seconds(), range.duration.seconds() });
        return list;
    }

} // namespace

std::shared_ptr<MediaPlayer> MediaPlayer::create(dispatch::QueueRef queue)
{
    MediaService::shared().recordCall("createPlayer", { { "queue", queue ? String(queue->label()) : String("main") } });
    return std::shared_ptr<MediaPlayer>(new MediaPlayer(queue ? std::move(queue) : dispatch::Queue::main()));
}

MediaPlayer::MediaPlayer(dispatch::QueueRef queue)
    : m_queue(std::move(queue))
{
}

MediaPlayer::~MediaPlayer()
{
    // The pending event holds only a weak pointer, so it neither keeps the player alive nor
    // reaches it afterwards; cancelling takes it off the timeline.
    if (m_wakeEvent)
        dispatch::detail::Timeline::shared().cancel(m_wakeEvent);
}

std::shared_ptr<MediaPlayerItem> MediaPlayer::currentItem() const
{
    std::lock_guard lock(m_mutex);
    return m_item;
}

void MediaPlayer::replaceCurrentItemWithPlayerItem(const std::shared_ptr<MediaPlayerItem>& item)
{
    // Recorded before the comparison below, so setting the same item again shows in the record
    // though it changes nothing.
    MediaService::shared().recordCall("replaceCurrentItem",
        { { "url", item && item->asset() ? Value(item->asset()->url().absoluteString()) : Value::null() } });
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        if (item == m_item)
            return;
        auto old = m_item;
        if (old) {
            // The two items' mutexes are held one after the other, not together. The old item is
            // stopped before it loses its player, as refreshLocked will no longer reach it.
            std::lock_guard itemLock(old->m_mutex);
            old->setTimebaseRateLocked(0);
            old->m_player.reset();
        }
        m_item = item;
        if (item) {
            std::lock_guard itemLock(item->m_mutex);
            item->m_player = std::static_pointer_cast<MediaPlayer>(shared_from_this());
            // Set on the first attachment only, since scripted event times count from it. An item
            // attached at clock 100 has its event at 5 due at 105; swapped out at 102 and put back
            // at 110, it gets that event at once instead of starting its script again.
            if (!item->m_attachClock)
                item->m_attachClock = Clock::media();
        }
        // Must come before the events are applied: progressLocked would otherwise measure the new
        // item's time against the old item's last position.
        resetTimeTrackingLocked();
        pending.playerChanges.emplace_back("currentItem", objectOrNull(old));
        pending.item = item;
        applyDueEventsLocked(pending);
        // Needed even after applyDueEventsLocked, which refreshes only when an event was due; a
        // new item that is ready takes up the player's rate here.
        refreshLocked();
        scheduleLocked();
    }
    // Outside the lock, because deliver takes m_mutex itself and may run time observers on the
    // spot, which may call the player again.
    deliver(pending);
}

// The rate is atomic and so can be read without the mutex, though it is written with the mutex
// held.
float MediaPlayer::rate() const
{
    return m_rate.load(std::memory_order_acquire);
}

void MediaPlayer::setRate(float rate)
{
    MediaService::shared().recordCall("setRate", { { "rate", rate } });
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        // An unchanged rate is recorded as a call but brings no change report.
        if (m_rate.load(std::memory_order_relaxed) == rate)
            return;
        // Observers are given the key and the old value, so the old rate is noted before it is
        // overwritten.
        pending.playerChanges.emplace_back("rate", m_rate.load(std::memory_order_relaxed));
        m_rate.store(rate, std::memory_order_release);
        if (rate != 0 && m_item) {
            // Playing again after the end starts from where the item now stands.
            std::lock_guard itemLock(m_item->m_mutex);
            m_lastTime = m_item->timeLocked();
        }
        refreshLocked();
        scheduleLocked();
    }
    deliver(pending);
}

float MediaPlayer::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

void MediaPlayer::setVolume(float volume)
{
    std::lock_guard lock(m_mutex);
    m_volume = volume;
}

PlayerActionAtItemEnd MediaPlayer::actionAtItemEnd() const
{
    std::lock_guard lock(m_mutex);
    return m_actionAtItemEnd;
}

// finishItemEnd reads the action only when it runs, so a change made after the end was reached but
// before that point still counts.
void MediaPlayer::setActionAtItemEnd(PlayerActionAtItemEnd action)
{
    MediaService::shared().recordCall("setActionAtItemEnd", { { "action", static_cast<int64_t>(action) } });
    std::lock_guard lock(m_mutex);
    m_actionAtItemEnd = action;
}

bool MediaPlayer::automaticallyWaitsToMinimizeStalling() const
{
    std::lock_guard lock(m_mutex);
    return m_waitsToMinimizeStalling;
}

// Kept for the getter and the record; refreshLocked decides the flow without it.
void MediaPlayer::setAutomaticallyWaitsToMinimizeStalling(bool waits)
{
    MediaService::shared().recordCall("setAutomaticallyWaitsToMinimizeStalling", { { "waits", waits } });
    std::lock_guard lock(m_mutex);
    m_waitsToMinimizeStalling = waits;
}

bool MediaPlayer::allowsExternalPlayback() const
{
    std::lock_guard lock(m_mutex);
    return m_allowsExternalPlayback;
}

void MediaPlayer::setAllowsExternalPlayback(bool allows)
{
    std::lock_guard lock(m_mutex);
    m_allowsExternalPlayback = allows;
}

bool MediaPlayer::usesExternalPlaybackWhileExternalScreenIsActive() const
{
    std::lock_guard lock(m_mutex);
    return m_usesExternalPlaybackWhileExternalScreenIsActive;
}

void MediaPlayer::setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses)
{
    std::lock_guard lock(m_mutex);
    m_usesExternalPlaybackWhileExternalScreenIsActive = uses;
}

int64_t MediaPlayer::externalPlaybackType() const
{
    std::lock_guard lock(m_mutex);
    return m_externalPlaybackType;
}

int64_t MediaPlayer::externalProtectionStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_externalProtectionStatus;
}

bool MediaPlayer::closedCaptionDisplayEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_closedCaptionDisplayEnabled;
}

void MediaPlayer::setClosedCaptionDisplayEnabled(bool enabled)
{
    MediaService::shared().recordCall("setClosedCaptionDisplayEnabled", { { "enabled", enabled } });
    std::lock_guard lock(m_mutex);
    m_closedCaptionDisplayEnabled = enabled;
}

bool MediaPlayer::isExternalPlaybackActive() const
{
    std::lock_guard lock(m_mutex);
    return m_externalPlaybackActive;
}

MediaTime MediaPlayer::currentTime() const
{
    std::lock_guard lock(m_mutex);
    // Invalid rather than zero, so that having no item can be told from standing at the start.
    if (!m_item)
        return MediaTime::invalid();
    std::lock_guard itemLock(m_item->m_mutex);
    return MediaTime::makeWithSeconds(m_item->timeLocked(), 1000000000);
}

MediaPlayer::TimeObserverToken MediaPlayer::addPeriodicTimeObserver(
    const MediaTime& interval, dispatch::QueueRef queue, std::function<void(const MediaTime&)> block)
{
    double seconds = interval.seconds();
    // Written as not greater than 0 so that NaN is refused too. An interval of 0 must not get
    // through: the catch-up loop in progressLocked would never end.
    if (!interval.isNumeric() || !(seconds > 0) || !block)
        return nullptr;
    auto observer = std::make_shared<TimeObserver>();
    observer->periodic = true;
    observer->interval = seconds;
    observer->queue = queue ? std::move(queue) : dispatch::Queue::main();
    observer->periodicBlock = std::move(block);
    // The counter is shared, not copied, so fireTimeObserver can see a later time jump without
    // locking the player.
    observer->timeline = m_timeline;
    std::lock_guard lock(m_mutex);
    // The first multiple of the interval after the last position: with 0.5 and a position of 1.2
    // it is 1.5. From exactly 1.0 it is also 1.5, so the present moment is not reported; the slack
    // makes a quotient of 1.9999999 count as 2.
    observer->next = (std::floor(m_lastTime / seconds + slack) + 1) * seconds;
    m_timeObservers.push_back(observer);
    // The new observer may be due before the wake already armed.
    scheduleLocked();
    return observer;
}

MediaPlayer::TimeObserverToken MediaPlayer::addBoundaryTimeObserver(
    const std::vector<MediaTime>& times, dispatch::QueueRef queue, std::function<void()> block)
{
    auto observer = std::make_shared<TimeObserver>();
    observer->periodic = false;
    for (const auto& time : times) {
        // Invalid and indefinite times are dropped, as they could not be sorted or reached.
        if (time.isNumeric())
            observer->times.push_back(time.seconds());
    }
    // scheduleLocked searches this list with upper_bound, which needs it in order.
    std::sort(observer->times.begin(), observer->times.end());
    observer->queue = queue ? std::move(queue) : dispatch::Queue::main();
    observer->boundaryBlock = std::move(block);
    observer->timeline = m_timeline;
    std::lock_guard lock(m_mutex);
    m_timeObservers.push_back(observer);
    scheduleLocked();
    return observer;
}

// Erasing alone is not enough: calls already queued hold the observer too, so the flag makes them
// do nothing when they run. A call already in progress is not waited for. A null or unknown token
// is ignored.
void MediaPlayer::removeTimeObserver(const TimeObserverToken& token)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(m_timeObservers.begin(), m_timeObservers.end(),
        [&](const auto& observer) { return observer.get() == token.get(); });
    if (found == m_timeObservers.end())
        return;
    (*found)->removed.store(true);
    m_timeObservers.erase(found);
}

size_t MediaPlayer::timeObserverCount() const
{
    std::lock_guard lock(m_mutex);
    return m_timeObservers.size();
}

MediaPlayer::ObserverToken MediaPlayer::addObserver(Observer observer)
{
    auto entry = std::make_shared<ObserverEntry>();
    entry->observer = std::move(observer);
    std::lock_guard lock(m_mutex);
    m_observers.push_back(entry);
    return entry;
}

// deliver works from a copy of the observer list, so the flag is what stops changes already on
// their way to this observer.
void MediaPlayer::removeObserver(const ObserverToken& token)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(
        m_observers.begin(), m_observers.end(), [&](const auto& entry) { return entry.get() == token.get(); });
    if (found == m_observers.end())
        return;
    (*found)->removed.store(true);
    m_observers.erase(found);
}

// Starts time tracking afresh from where the item now stands. It locks the item itself, so the
// caller must hold m_mutex but not the item's mutex.
void MediaPlayer::resetTimeTrackingLocked()
{
    // Time-observer calls gathered earlier carry the old count and are dropped by
    // fireTimeObserver.
    m_timeline->fetch_add(1);
    m_lastTime = 0;
    if (m_item) {
        std::lock_guard itemLock(m_item->m_mutex);
        m_lastTime = m_item->timeLocked();
    }
    m_endReported = false;
    // Boundary observers need no update here, since their times are compared with m_lastTime on
    // each pass.
    for (auto& observer : m_timeObservers) {
        if (observer->periodic)
            observer->next = (std::floor(m_lastTime / observer->interval + slack) + 1) * observer->interval;
    }
}

// The item moves only while it is ready, has data and is not stalled; otherwise its own rate is 0
// while the player's stays as asked. A player set to 1 over an empty buffer still answers 1, and
// the item picks that rate up once the buffer fills.
void MediaPlayer::refreshLocked()
{
    if (!m_item)
        return;
    std::lock_guard itemLock(m_item->m_mutex);
    bool flows = m_item->m_status == PlayerItemStatus::ReadyToPlay && !m_item->m_bufferEmpty && !m_item->m_stalled;
    double rate = flows ? m_rate.load(std::memory_order_relaxed) : 0;
    if (rate != m_item->m_rate)
        m_item->setTimebaseRateLocked(rate);
}

// Needs a current item. Clock, position and rate are read under one lock so that they belong to
// the same moment and can be used together.
MediaPlayer::ItemReading MediaPlayer::readItemLocked() const
{
    ItemReading reading;
    std::lock_guard itemLock(m_item->m_mutex);
    auto& item = *m_item;
    reading.now = Clock::media();
    reading.time = item.timeLocked();
    reading.rate = item.m_rate;
    // The asset's duration is enough to plan a wake, but the end counts as reached only against
    // readyDuration, which is set only for an item ready to play.
    if (item.m_asset && item.m_asset->duration().isNumeric()) {
        reading.assetDuration = item.m_asset->duration().seconds();
        if (item.m_status == PlayerItemStatus::ReadyToPlay)
            reading.readyDuration = *reading.assetDuration;
    }
    if (item.m_attachClock && item.m_nextEvent < item.m_events.size())
        reading.nextEventAt
            = *item.m_attachClock + item.m_events[item.m_nextEvent].dictionaryValue()[atKey()].doubleValue();
    return reading;
}

void MediaPlayer::scheduleLocked()
{
    if (m_item)
        scheduleLocked(readItemLocked());
}

// Finds the nearest thing due among the next scripted event, the time observers and the item's
// end, and arms one wake for it.
void MediaPlayer::scheduleLocked(const ItemReading& item)
{
    double now = item.now;
    double delay = std::numeric_limits<double>::infinity();
    // An overdue event gives a delay of 0, not a deadline in the past.
    if (item.nextEventAt)
        delay = std::min(delay, std::max(0.0, *item.nextEventAt - now));
    // Scripted events run on the clock and are due even while paused; the targets below lie in the
    // item's time and are approached only when it moves forward.
    if (item.rate > 0) {
        // Turns item time into clock time: from 10 to 13 seconds at rate 2 is a delay of 1.5.
        auto until = [&](double target) { return std::max(0.0, (target - item.time) / item.rate); };
        for (const auto& observer : m_timeObservers) {
            if (observer->periodic) {
                delay = std::min(delay, until(observer->next));
                continue;
            }
            // Skips boundaries up to the last position by the same margin as progressLocked. One
            // that had just fired would otherwise give a delay of 0 again and again.
            auto next = std::upper_bound(observer->times.begin(), observer->times.end(), m_lastTime + slack);
            if (next != observer->times.end())
                delay = std::min(delay, until(*next));
        }
        // Once the end is reported the duration is no longer a target, as a position at the end
        // would keep asking for an immediate wake.
        if (item.assetDuration && !m_endReported)
            delay = std::min(delay, until(*item.assetDuration));
    }
    // Nothing due: a fire still pending only makes one wake that finds nothing to do.
    if (std::isinf(delay))
        return;
    // One wake pending at a time, moved to each next thing due. It runs where the time observers are called when they
    // share a queue, so that their calls are made there at the very time instead of hopping over from the player's
    // queue; what a wake finds for the player's own observers still goes to the player's queue.
    const auto& queue = wakeQueueLocked();
    double deadline = now + delay;
    // The wake already armed fits in both time and queue, so it is left alone.
    if (m_wakeEvent && deadline == m_wakeDeadline && queue == m_wakeQueue)
        return;
    // Armed once per tick while playing: a bare event on the clock's timeline, handed to the queue when due (with the
    // ticket that lets a virtual-time advance wait for it), instead of a general timer source's bookkeeping.
    auto& timeline = dispatch::detail::Timeline::shared();
    if (m_wakeEvent)
        timeline.cancel(m_wakeEvent);
    if (queue != m_wakeQueue)
        m_wakeQueue = queue;
    m_wakeDeadline = deadline;
    // Cancelling cannot recall a wake already handed to its queue; the number lets wake() tell
    // whether its event is still the latest.
    uint64_t generation = ++m_wakeGeneration;
    // Made on first use, since shared_from_this does not work in the constructor.
    if (m_weakSelf.expired())
        m_weakSelf = std::static_pointer_cast<MediaPlayer>(shared_from_this());
    // The timeline fires an event once: what it holds is handed on rather than copied.
    m_wakeEvent = timeline.schedule(deadline, [weak = m_weakSelf, queue = m_wakeQueue, generation]() mutable {
        auto ticket = std::make_shared<dispatch::detail::WorkTicket>(std::move(queue));
        ticket->queue()->async([weak = std::move(weak), generation, ticket] {
            if (auto self = weak.lock())
                self->wake(generation);
            // Marked even when the player is gone, or whoever waits for the ticket would wait for
            // nothing.
            ticket->markDone();
        });
        return ticket;
    });
}

// Time observers that share one queue get the wake there; as soon as two queues differ it goes to
// the player's own. The reference points into an observer or a member, so it is valid only while
// m_mutex is held and the observers stay as they are.
const dispatch::QueueRef& MediaPlayer::wakeQueueLocked() const
{
    const dispatch::QueueRef* shared = nullptr;
    for (const auto& observer : m_timeObservers) {
        if (!shared)
            shared = &observer->queue;
        else if (observer->queue != *shared)
            return m_queue;
    }
    // Without time observers the wake stays where it is: the engine swaps them with each item.
    if (!shared)
        return m_wakeQueue ? m_wakeQueue : m_queue;
    return *shared;
}

std::vector<MediaPlayer::TimeFire>& MediaPlayer::spareTimeFires()
{
    // One list per thread, so it needs no lock.
    thread_local std::vector<TimeFire> spare;
    return spare;
}

void MediaPlayer::wake(uint64_t generation)
{
    Pending pending;
    // Nearly every wake finds a time observer's call or two: the room for them stays with the thread from one wake to
    // the next (a wake nested in an observer's call finds none and makes its own).
    auto& spare = spareTimeFires();
    pending.timeFires.swap(spare);
    {
        std::lock_guard lock(m_mutex);
        // The event of this wake has gone off the timeline, unless another was armed since.
        if (generation == m_wakeGeneration)
            m_wakeEvent = 0;
        if (m_item) {
            // One look at the item serves the tick; only a scripted event falling due needs more.
            auto reading = readItemLocked();
            // Time passed is accounted for before events are applied, so observers due earlier are
            // gathered at the pace that held until now.
            progressLocked(reading, pending);
            if (reading.nextEventAt && *reading.nextEventAt <= reading.now + slack) {
                // Each event applied refreshes the flow; time passing alone never changes it.
                applyDueEventsLocked(pending);
                // Events may have changed the item's rate or status, so the reading above is stale
                // and a fresh one is taken.
                scheduleLocked();
            } else {
                scheduleLocked(reading);
            }
        }
        // Only what the item is told of needs it.
        if (!pending.itemChanges.empty() || !pending.itemNotifications.empty())
            pending.item = m_item;
    }
    deliver(pending);
    // Clearing lets go of the observers but keeps the storage, which the swap hands back for this
    // thread's next wake.
    pending.timeFires.clear();
    pending.timeFires.swap(spare);
}

void MediaPlayer::progressLocked(Pending& pending)
{
    if (m_item)
        progressLocked(readItemLocked(), pending);
}

void MediaPlayer::progressLocked(const ItemReading& item, Pending& pending)
{
    double time = item.time;
    double duration = item.readyDuration.value_or(std::numeric_limits<double>::infinity());
    // A position that stood still or went back fires nothing.
    if (time > m_lastTime) {
        uint64_t timeline = m_timeline->load();
        for (const auto& observer : m_timeObservers) {
            if (observer->periodic) {
                // Catches up on each multiple passed: with an interval of 0.5, the next call at
                // 1.5 and the time at 2.6, it fires for 1.5, 2.0 and 2.5 and leaves 3.0 as the
                // next.
                while (observer->next <= time + slack) {
                    pending.timeFires.push_back({ observer, observer->next, timeline });
                    observer->next += observer->interval;
                }
                continue;
            }
            for (double boundary : observer->times) {
                // The window leaves out its start and includes its end, so neighbouring passes do
                // not fire a boundary twice: going from 1.0 to 2.0 fires 2.0 but not 1.0.
                if (boundary > m_lastTime + slack && boundary <= time + slack)
                    pending.timeFires.push_back({ observer, boundary, timeline });
            }
        }
        m_lastTime = time;
    }
    // Without a ready duration the limit is infinite and no end is reported. The flag keeps the
    // report to one until tracking is reset, however many wakes find the item at its end.
    if (!m_endReported && m_rate.load(std::memory_order_relaxed) > 0 && time >= duration - slack) {
        m_endReported = true;
        pending.itemNotifications.emplace_back(PlayerItemDidPlayToEndTimeNotification, Dictionary());
        pending.endReached = true;
    }
}

// Applies events in script order and stops at the first not yet due, so an event listed after a
// later one waits for it. Takes the item's mutex itself, so the caller must not hold it.
void MediaPlayer::applyDueEventsLocked(Pending& pending)
{
    if (!m_item)
        return;
    // Read once, so an event that falls due during the loop is left to the next wake.
    double now = Clock::media();
    for (;;) {
        Dictionary event;
        {
            std::lock_guard itemLock(m_item->m_mutex);
            auto& item = *m_item;
            if (!item.m_attachClock || item.m_nextEvent >= item.m_events.size())
                return;
            const auto& next = item.m_events[item.m_nextEvent].dictionaryValue();
            if (*item.m_attachClock + next[atKey()].doubleValue() > now + slack)
                return;
            // Copied and counted as done while the item is locked; the lock must be gone before
            // the steps below, which take it again.
            event = next;
            ++item.m_nextEvent;
        }
        // Time runs up to the event at the old pace.
        progressLocked(pending);
        applyEventLocked(event, pending);
        // Done after each event, not once at the end, so that time before the next event is
        // measured at the pace this one set.
        refreshLocked();
    }
}

// One event may carry several keys, taken in a fixed order. Old values go into pending before they
// are overwritten; the pace is left to the caller's refreshLocked.
void MediaPlayer::applyEventLocked(const Dictionary& event, Pending& pending)
{
    auto& item = *m_item;
    {
        std::lock_guard itemLock(item.m_mutex);
        if (event.contains("status")) {
            auto status = statusNamed(event["status"].stringValue());
            if (status != item.m_status) {
                pending.itemChanges.emplace_back("status", static_cast<int64_t>(item.m_status));
                if (status == PlayerItemStatus::Failed)
                    item.m_error = MediaService::errorFromValue(event["error"]);
                // A failed item ends up with an error even if the event names none.
                if (status == PlayerItemStatus::Failed && !item.m_error)
                    item.m_error = Error::make(MediaService::errorDomain, MediaService::UnknownError);
                // Tracks are made the first time the item becomes ready; becoming ready again
                // keeps the same track objects.
                if (status == PlayerItemStatus::ReadyToPlay && item.m_tracks.empty() && item.m_asset) {
                    for (const auto& track : item.m_asset->tracks())
                        item.m_tracks.push_back(std::make_shared<PlayerItemTrack>(track));
                    pending.itemChanges.emplace_back("tracks", Value::null());
                }
                item.m_status = status;
            }
        }
        if (event.contains("likelyToKeepUp")) {
            pending.itemChanges.emplace_back("playbackLikelyToKeepUp", item.m_likelyToKeepUp);
            item.m_likelyToKeepUp = event["likelyToKeepUp"].boolValue();
            // Lifts a stall and an empty buffer. "bufferEmpty" is handled next, so in an event
            // that has both, its value is the one that stays.
            if (item.m_likelyToKeepUp) {
                item.m_stalled = false;
                item.m_bufferEmpty = false;
            }
        }
        if (event.contains("bufferEmpty")) {
            pending.itemChanges.emplace_back("playbackBufferEmpty", item.m_bufferEmpty);
            item.m_bufferEmpty = event["bufferEmpty"].boolValue();
        }
        if (event.contains("loadedRanges")) {
            pending.itemChanges.emplace_back("loadedTimeRanges", rangesValue(item.m_loadedRanges));
            // The new list replaces the old one instead of adding to it. An entry that is not a
            // pair of start and length is skipped.
            item.m_loadedRanges.clear();
            for (const auto& range : event["loadedRanges"].arrayValue()) {
                const auto& pair = range.arrayValue();
                if (pair.size() == 2)
                    item.m_loadedRanges.push_back(
                        MediaTimeRange::make(MediaTime::makeWithSeconds(pair[0].doubleValue(), 1000),
                            MediaTime::makeWithSeconds(pair[1].doubleValue(), 1000)));
            }
        }
        if (event.contains("presentationSize")) {
            const auto& size = event["presentationSize"].arrayValue();
            pending.itemChanges.emplace_back("presentationSize", Value::null());
            if (size.size() == 2)
                item.m_presentationSize = { size[0].doubleValue(), size[1].doubleValue() };
        }
        // Only a true value acts: a stall is lifted by "likelyToKeepUp", not by "stalled" being
        // false.
        if (event["stalled"].boolValue()) {
            item.m_stalled = true;
            pending.itemNotifications.emplace_back(PlayerItemPlaybackStalledNotification, Dictionary());
        }
        // Posts the failure and no more; the item's status and the player's rate stay as they are.
        if (event.contains("failedToPlayToEnd")) {
            auto error = MediaService::errorFromValue(event["failedToPlayToEnd"]);
            pending.itemNotifications.emplace_back(PlayerItemFailedToPlayToEndTimeNotification,
                Dictionary { { PlayerItemFailedToPlayToEndTimeErrorKey, Value(std::make_shared<BoxedError>(error)) } });
        }
    }
    if (event.contains("rate")) {
        // Set directly, not through setRate, which would take m_mutex again and record a call that
        // no client made.
        float rate = static_cast<float>(event["rate"].doubleValue());
        if (rate != m_rate.load(std::memory_order_relaxed)) {
            pending.playerChanges.emplace_back("rate", m_rate.load(std::memory_order_relaxed));
            m_rate.store(rate, std::memory_order_release);
        }
    }
    if (event.contains("externalPlayback")) {
        pending.playerChanges.emplace_back("externalPlaybackActive", m_externalPlaybackActive);
        m_externalPlaybackActive = event["externalPlayback"].boolValue();
        if (event.contains("externalPlaybackType"))
            m_externalPlaybackType = event["externalPlaybackType"].int64Value();
    }
    // Neither this nor the playback type above is announced as a change of its own.
    if (event.contains("protectionStatus"))
        m_externalProtectionStatus = event["protectionStatus"].int64Value();
    // Comes after "rate", so an event with both leaves the player at 0.
    if (event["interrupted"].boolValue()) {
        pending.interrupted = true;
        if (m_rate.load(std::memory_order_relaxed) != 0) {
            pending.playerChanges.emplace_back("rate", m_rate.load(std::memory_order_relaxed));
            m_rate.store(0, std::memory_order_release);
        }
    }
}

// Must be called without m_mutex. Time-observer calls go first, then the item's changes, the
// player's changes and last the notifications.
void MediaPlayer::deliver(Pending& pending)
{
    for (auto& fire : pending.timeFires) {
        // On the observer's own queue already (a plain player's main queue): at the very time.
        if (fire.observer->queue->isCurrent())
            fireTimeObserver(fire);
        else
            fire.observer->queue->async([fire = std::move(fire)] { fireTimeObserver(fire); });
    }
    // With only time-observer calls to make, the rest of the work is skipped.
    if (pending.itemChanges.empty() && pending.playerChanges.empty() && pending.itemNotifications.empty()
        && !pending.interrupted)
        return;
    // The queued blocks hold the player so that it lives until they have run.
    auto self = std::static_pointer_cast<MediaPlayer>(shared_from_this());
    if (pending.item && !pending.itemChanges.empty()) {
        std::vector<MediaPlayerItem::Change> changes;
        for (auto& [key, old] : pending.itemChanges)
            changes.push_back({ key, old });
        pending.item->announce(std::move(changes), m_queue);
    }
    if (!pending.playerChanges.empty()) {
        std::vector<std::shared_ptr<ObserverEntry>> observers;
        {
            std::lock_guard lock(m_mutex);
            // Copied so the observers can be called without the lock; one added after this misses
            // these changes.
            observers = m_observers;
        }
        if (!observers.empty()) {
            m_queue->async([self, observers = std::move(observers), changes = std::move(pending.playerChanges)] {
                for (const auto& [key, old] : changes) {
                    for (const auto& entry : observers) {
                        if (!entry->removed.load())
                            entry->observer(key, old);
                    }
                }
            });
        }
    }
    if (!pending.itemNotifications.empty() || pending.interrupted) {
        m_queue->async([self, item = pending.item, notifications = std::move(pending.itemNotifications),
                           interrupted = pending.interrupted, endReached = pending.endReached] {
            auto center = NotificationCenter::defaultCenter();
            for (const auto& [name, userInfo] : notifications) {
                MediaService::shared().recordCall("post", { { "name", name } });
                center->post(name, item, userInfo);
            }
            if (interrupted)
                center->post(PlayerPlaybackWasInterruptedNotification, self);
            // Comes after the end notification is posted, giving its observers the chance to seek
            // or set another item before the player pauses.
            if (endReached)
                self->finishItemEnd(item);
        });
    }
}

// Takes no lock. The checks are made when the call runs, not when it was gathered, as it may have
// waited in a queue.
void MediaPlayer::fireTimeObserver(const TimeFire& fire)
{
    const auto& observer = *fire.observer;
    // Taken before the item's time jumped, the call would report a time the item has left.
    if (observer.removed.load() || observer.timeline->load() != fire.timeline)
        return;
    // Passes the multiple that was due, not the moment the call runs, so a late call for 1.5 still
    // says 1.5.
    if (observer.periodic)
        observer.periodicBlock(MediaTime::makeWithSeconds(fire.at, 1000000000));
    else
        observer.boundaryBlock();
}

// Pauses the player at the item's end if that is the chosen action, and reports the rate change
// like any other. A player already at rate 0 has nothing to pause and stays silent.
void MediaPlayer::finishItemEnd(const std::shared_ptr<MediaPlayerItem>& item)
{
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        // Those told of the end may have moved on: another item, or a seek that plays the item again.
        if (item != m_item || m_actionAtItemEnd != PlayerActionAtItemEnd::Pause
            || m_rate.load(std::memory_order_relaxed) == 0 || item->hasSeekInFlight())
            return;
        pending.playerChanges.emplace_back("rate", m_rate.load(std::memory_order_relaxed));
        m_rate.store(0, std::memory_order_release);
        // Stops the item before the next wake is planned, so that scheduleLocked sees a rate of 0
        // and waits for scripted events only.
        refreshLocked();
        scheduleLocked();
    }
    deliver(pending);
}

} // namespace pf
