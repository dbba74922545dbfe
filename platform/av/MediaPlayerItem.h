#pragma once

#include "platform/av/MediaAsset.h"
#include "platform/av/MediaTime.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pf {

class MediaPlayer;

enum class PlayerItemStatus : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

// Posted with the item as object (on the queue of the player that has the item).
inline constexpr const char* PlayerItemDidPlayToEndTimeNotification = "PlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* PlayerItemFailedToPlayToEndTimeNotification
    = "PlayerItemFailedToPlayToEndTimeNotification";
inline constexpr const char* PlayerItemFailedToPlayToEndTimeErrorKey = "PlayerItemFailedToPlayToEndTimeErrorKey";
inline constexpr const char* PlayerItemPlaybackStalledNotification = "PlayerItemPlaybackStalledNotification";
inline constexpr const char* TimePitchAlgorithmTimeDomain = "TimeDomain";
// Posted on the main thread with the item as object when its alternate tracks become known.
inline constexpr const char* PlayerItemAlternateTracksAvailableNotification
    = "PlayerItemAlternateTracksAvailableNotification";

// Kinds of alternate track an item may offer beside its main ones.
enum AlternateTrackType : int64_t { AlternateTrackAudio = 1, AlternateTrackSubtitle = 2 };

// An error carried in a notification's user information.
class BoxedError : public Object {
public:
    explicit BoxedError(ErrorRef error)
        : m_error(std::move(error))
    {
    }
    String className() const override { return "BoxedError"; }
    const ErrorRef& error() const { return m_error; }

private:
    ErrorRef m_error;
};

// A track of an item, which playback may leave out.
class PlayerItemTrack : public Object {
public:
    explicit PlayerItemTrack(std::shared_ptr<AssetTrack> track)
        : m_assetTrack(std::move(track))
    {
    }
    String className() const override { return "PlayerItemTrack"; }
    const std::shared_ptr<AssetTrack>& assetTrack() const { return m_assetTrack; }
    bool isEnabled() const;
    void setEnabled(bool);

private:
    std::shared_ptr<AssetTrack> m_assetTrack;
    mutable std::mutex m_mutex;
    bool m_enabled { true };
};

// What one item of an asset is doing: status, buffering, loaded ranges, tracks, and its own time, which runs at the
// rate the player gives it. Status and buffering follow the asset's scripted events once a player takes the item.
//
// Observers are told of changes to "status", "playbackLikelyToKeepUp", "playbackBufferEmpty", "loadedTimeRanges",
// "tracks" and "presentationSize" with the old value, on the queue of the player that has the item (the framework's
// callback queue before one does).
class MediaPlayerItem : public Object {
public:
    using Observer = std::function<void(const String& keyPath, const Value& oldValue)>;
    using ObserverToken = std::shared_ptr<void>;

    static std::shared_ptr<MediaPlayerItem> create(std::shared_ptr<MediaAsset>);
    String className() const override { return "MediaPlayerItem"; }

    const std::shared_ptr<MediaAsset>& asset() const { return m_asset; }
    PlayerItemStatus status() const;
    // The failure, when the status is Failed.
    ErrorRef error() const;
    bool isPlaybackLikelyToKeepUp() const;
    bool isPlaybackBufferEmpty() const;
    std::vector<MediaTimeRange> loadedTimeRanges() const;
    std::pair<double, double> presentationSize() const;
    std::vector<std::shared_ptr<PlayerItemTrack>> tracks() const;
    // The scripted asset's duration; indefinite until the item is ready.
    MediaTime duration() const;
    // Whether the content may be shown only on an output that protects it (the asset's
    // "requiresExternalProtection").
    bool isExternalProtectionRequired() const;

    MediaTime currentTime() const;
    // Completes later (the scenario's seek delay) on the callback queue with finished YES, unless a newer seek
    // comes first: then this one completes at once with NO. The tolerances are recorded.
    void seekToTime(const MediaTime&, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter,
        std::function<void(bool finished)> completion);

    // Playback settings, recorded.
    void setAudioTimePitchAlgorithm(const String&);
    const String& audioTimePitchAlgorithm() const { return m_timePitch; }
    void setCanUseExtendedReadAhead(bool);
    void setLikelyToKeepUpTrigger(double seconds);
    void setExternalMetadata(std::vector<std::shared_ptr<MetadataItem>>);
    std::vector<std::shared_ptr<MetadataItem>> externalMetadata() const;

    // How many alternates of the type the asset offers ("alternateTracks": {"audio", "subtitles"} in the scenario);
    // 0 for any type until they are known. With "availableAfter" (seconds) they become known that long after the
    // item is made, with a notice; otherwise at once, without one.
    int64_t alternateTrackCount(int64_t type) const;
    bool areAlternateTracksAvailable() const { return m_alternatesAvailable.load(); }

    // The option the item plays of a group of its asset: the group's default until one is selected; null for none.
    std::shared_ptr<MediaSelectionOption> selectedMediaOptionInMediaSelectionGroup(const MediaSelectionGroup&) const;
    // Selects the group's option equal to the given one, recorded as "selectMediaOption"; null selects none where the
    // group allows an empty selection, else its default. An option the group does not offer changes nothing.
    void selectMediaOption(const std::shared_ptr<MediaSelectionOption>&, const MediaSelectionGroup&);

    ObserverToken addObserver(Observer);
    // Strict, as key-value observation is: removing a token that is not registered with this item (removed
    // already, or another item's) throws InvalidArgumentException.
    void removeObserver(const ObserverToken&);
    bool hasSeekInFlight() const;

private:
    friend class MediaPlayer;
    // Lands the seek of that generation (none when a newer one replaced it) and answers its completion.
    std::function<void(bool)> landSeek(uint64_t generation, double target);
    explicit MediaPlayerItem(std::shared_ptr<MediaAsset>);

    struct ObserverEntry {
        Observer observer;
        std::atomic<bool> removed { false };
    };
    struct Change {
        String keyPath;
        Value oldValue;
    };

    // For the player, which holds its own lock while it calls these.
    double timeLocked() const;
    void setTimebaseRateLocked(double rate);
    void announce(std::vector<Change>, const dispatch::QueueRef&);

    void scheduleAlternateTracks();

    std::shared_ptr<MediaAsset> m_asset;
    std::atomic<bool> m_alternatesAvailable { false };
    mutable std::mutex m_mutex;
    PlayerItemStatus m_status { PlayerItemStatus::Unknown };
    ErrorRef m_error;
    bool m_likelyToKeepUp { false };
    bool m_bufferEmpty { true };
    bool m_stalled { false };
    std::vector<MediaTimeRange> m_loadedRanges;
    std::pair<double, double> m_presentationSize { 0, 0 };
    std::vector<std::shared_ptr<PlayerItemTrack>> m_tracks;
    std::vector<std::shared_ptr<MetadataItem>> m_externalMetadata;
    String m_timePitch;
    // Time: anchor + rate × (media clock − anchor clock), within [0, duration].
    double m_anchorTime { 0 };
    double m_anchorClock { 0 };
    double m_rate { 0 };
    // Scripted events, measured from the first time a player took the item.
    std::optional<double> m_attachClock;
    size_t m_nextEvent { 0 };
    Array m_events;
    uint64_t m_seekGeneration { 0 };
    std::function<void(bool)> m_pendingSeek;
    std::weak_ptr<MediaPlayer> m_player;
    std::vector<std::shared_ptr<ObserverEntry>> m_observers;
    // By characteristic; a group without an entry plays its default.
    std::map<String, std::shared_ptr<MediaSelectionOption>> m_selectedOptions;
};

} // namespace pf
