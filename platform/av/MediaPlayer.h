#pragma once

#include "platform/av/MediaPlayerItem.h"
#include "platform/av/MediaTime.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timeline.h"
#include "platform/foundation/Object.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pf {

enum class PlayerActionAtItemEnd : int64_t { Advance = 0, Pause = 1, None = 2 };

// Posted with the player as object when something outside the process took the audio away.
inline constexpr const char* PlayerPlaybackWasInterruptedNotification = "PlayerPlaybackWasInterruptedNotification";

// The player, on the media clock. It plays one item at a time at its rate once the item is ready and has data; its
// observers ("currentItem" with the old value, "rate", "externalPlaybackActive"), its time observers and the item
// notifications are delivered on the queue it is bound to (the main queue for a plain player). At an item's end it
// posts the did-play-to-end notification first and pauses (when that is the end action) only if its observers left
// the item where it ended, so that a seek made on hearing of the end plays the item again. Every call that changes
// something is recorded.
class MediaPlayer : public Object {
public:
    using Observer = MediaPlayerItem::Observer;
    using ObserverToken = std::shared_ptr<void>;
    using TimeObserverToken = std::shared_ptr<void>;

    // A null queue gives a plain player, bound to the main queue.
    static std::shared_ptr<MediaPlayer> create(dispatch::QueueRef queue = nullptr);
    ~MediaPlayer() override;
    String className() const override { return "MediaPlayer"; }

    const dispatch::QueueRef& queue() const { return m_queue; }

    std::shared_ptr<MediaPlayerItem> currentItem() const;
    void replaceCurrentItemWithPlayerItem(const std::shared_ptr<MediaPlayerItem>&);

    float rate() const;
    void setRate(float);
    float volume() const;
    void setVolume(float);
    PlayerActionAtItemEnd actionAtItemEnd() const;
    void setActionAtItemEnd(PlayerActionAtItemEnd);
    bool automaticallyWaitsToMinimizeStalling() const;
    void setAutomaticallyWaitsToMinimizeStalling(bool);
    bool allowsExternalPlayback() const;
    void setAllowsExternalPlayback(bool);
    bool usesExternalPlaybackWhileExternalScreenIsActive() const;
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool);
    bool isExternalPlaybackActive() const;
    // What the external playback sends: 1 is wireless video; 0 when the scenario says nothing.
    int64_t externalPlaybackType() const;
    // Whether the outputs in use fail to protect content that requires it: 0 when they protect it (or nothing is
    // known), otherwise the scenario's "protectionStatus" bits. Its changes are not observable.
    int64_t externalProtectionStatus() const;
    // Whether the picture carries the item's closed captions; recorded.
    bool closedCaptionDisplayEnabled() const;
    void setClosedCaptionDisplayEnabled(bool);

    // The current item's time; invalid without an item.
    MediaTime currentTime() const;

    // Called on the queue each time playback passes a multiple of the interval (a non-positive or invalid interval
    // installs nothing and answers null). A time observer's call that is still on its way to the queue when the item's
    // time jumps (a seek lands, another item comes in) is dropped: the time it reports is no longer the item's.
    TimeObserverToken addPeriodicTimeObserver(
        const MediaTime& interval, dispatch::QueueRef, std::function<void(const MediaTime&)>);
    // Called on the queue each time playback crosses one of the times going forward.
    TimeObserverToken addBoundaryTimeObserver(
        const std::vector<MediaTime>& times, dispatch::QueueRef, std::function<void()>);
    // Removing a token twice, or one of another player, does nothing.
    void removeTimeObserver(const TimeObserverToken&);
    size_t timeObserverCount() const;

    ObserverToken addObserver(Observer);
    void removeObserver(const ObserverToken&);

private:
    friend class MediaPlayerItem;
    explicit MediaPlayer(dispatch::QueueRef);

    struct TimeObserver {
        bool periodic { true };
        double interval { 0 };
        double next { 0 };
        std::vector<double> times;
        dispatch::QueueRef queue;
        std::function<void(const MediaTime&)> periodicBlock;
        std::function<void()> boundaryBlock;
        std::atomic<bool> removed { false };
        // The player's time line count, shared so that a call on its way needs nothing of the player.
        std::shared_ptr<const std::atomic<uint64_t>> timeline;
    };
    // A time observer's call found due; the periodic time is made into a media time only when it is delivered.
    struct TimeFire {
        std::shared_ptr<TimeObserver> observer;
        double at { 0 };
        uint64_t timeline { 0 };
    };
    struct ObserverEntry {
        Observer observer;
        std::atomic<bool> removed { false };
    };
    // Work found under the lock and done after it.
    struct Pending {
        std::vector<std::pair<String, Value>> playerChanges;
        std::vector<std::pair<String, Value>> itemChanges;
        std::vector<std::pair<String, Dictionary>> itemNotifications;
        bool interrupted { false };
        bool endReached { false };
        std::vector<TimeFire> timeFires;
        std::shared_ptr<MediaPlayerItem> item;
    };

    // What a wake needs of the current item, read under its lock in one go.
    struct ItemReading {
        double now { 0 };
        double time { 0 };
        double rate { 0 };
        // Numeric durations only: the asset's, and the same once the item is ready to play.
        std::optional<double> assetDuration;
        std::optional<double> readyDuration;
        // When the next scripted event is due on the media clock.
        std::optional<double> nextEventAt;
    };

    void refreshLocked();
    // Needs a current item.
    ItemReading readItemLocked() const;
    void scheduleLocked();
    void scheduleLocked(const ItemReading&);
    // Run by the wake armed as that generation.
    void wake(uint64_t generation);
    const dispatch::QueueRef& wakeQueueLocked() const;
    void applyDueEventsLocked(Pending&);
    void applyEventLocked(const Dictionary& event, Pending&);
    void progressLocked(Pending&);
    void progressLocked(const ItemReading&, Pending&);
    void resetTimeTrackingLocked();
    static void fireTimeObserver(const TimeFire&);
    // The calling thread's room for the time observers' calls that its wakes find.
    static std::vector<TimeFire>& spareTimeFires();
    // The end action runs once those told of the end have had their say.
    void finishItemEnd(const std::shared_ptr<MediaPlayerItem>&);
    void deliver(Pending&);

    dispatch::QueueRef m_queue;
    mutable std::mutex m_mutex;
    std::shared_ptr<MediaPlayerItem> m_item;
    // Written under the lock; rate(), asked on every periodic tick, reads it without.
    std::atomic<float> m_rate { 0 };
    float m_volume { 1 };
    PlayerActionAtItemEnd m_actionAtItemEnd { PlayerActionAtItemEnd::Advance };
    bool m_waitsToMinimizeStalling { true };
    bool m_allowsExternalPlayback { true };
    bool m_usesExternalPlaybackWhileExternalScreenIsActive { false };
    bool m_externalPlaybackActive { false };
    int64_t m_externalPlaybackType { 0 };
    int64_t m_externalProtectionStatus { 0 };
    bool m_closedCaptionDisplayEnabled { false };
    double m_lastTime { 0 };
    bool m_endReported { false };
    std::vector<std::shared_ptr<TimeObserver>> m_timeObservers;
    // Counts the item's time lines: a new one each time tracking starts again (item replaced, seek landed).
    std::shared_ptr<std::atomic<uint64_t>> m_timeline { std::make_shared<std::atomic<uint64_t>>(0) };
    std::vector<std::shared_ptr<ObserverEntry>> m_observers;
    // The pending wake on the clock's timeline (0 when none is), its deadline, the count of wakes armed, and the
    // queue it runs on.
    dispatch::detail::Timeline::EventId m_wakeEvent { 0 };
    double m_wakeDeadline { 0 };
    uint64_t m_wakeGeneration { 0 };
    dispatch::QueueRef m_wakeQueue;
    // What each wake holds of the player, made once.
    std::weak_ptr<MediaPlayer> m_weakSelf;
};

} // namespace pf
