#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// A now-playing information centre for one player identifier: what the system shows for that player. Changes are
// recorded.
class NowPlayingInfoCenter : public Object {
public:
    enum PlaybackState : uint64_t { Unknown = 0, Playing = 1, Paused = 2, Stopped = 3, Interrupted = 4 };

    static std::shared_ptr<NowPlayingInfoCenter> create(const String& playerID);
    static std::shared_ptr<NowPlayingInfoCenter> defaultCenter();
    String className() const override { return "NowPlayingInfoCenter"; }

    const String& playerID() const { return m_playerID; }
    PlaybackState playbackState() const;
    void setPlaybackState(PlaybackState);
    Dictionary nowPlayingInfo() const;
    void setNowPlayingInfo(const Dictionary&);
    dispatch::QueueRef dataSourceQueue() const;
    void setDataSourceQueue(dispatch::QueueRef);
    void becomeActive();
    bool isActive() const;

private:
    explicit NowPlayingInfoCenter(String playerID)
        : m_playerID(std::move(playerID))
    {
    }
    String m_playerID;
    mutable std::mutex m_mutex;
    PlaybackState m_state { Unknown };
    // The recorded entry of each playback state, once it has been set.
    std::array<Value, 5> m_stateEntries;
    Dictionary m_info;
    dispatch::QueueRef m_dataSourceQueue;
    bool m_active { false };
};

// One entry of the now-playing content tree: an identifier and its values, under the keys below.
class NowPlayingContentItem : public Object {
public:
    static constexpr const char* AlbumArtistNameKey = "albumArtistName";
    static constexpr const char* TrackArtistNameKey = "trackArtistName";
    static constexpr const char* TitleKey = "title";
    static constexpr const char* DurationKey = "duration";
    static constexpr const char* ElapsedTimeKey = "elapsedTime";
    static constexpr const char* PlaybackRateKey = "playbackRate";
    static constexpr const char* AlbumNameKey = "albumName";
    static constexpr const char* NumberOfChildrenKey = "numberOfChildren";
    static constexpr const char* ContainerKey = "container";
    static constexpr const char* HasArtworkKey = "hasArtwork";
    static constexpr const char* ArtworkIdentifierKey = "artworkIdentifier";
    static constexpr const char* LegacyUniqueIdentifierKey = "legacyUniqueIdentifier";
    static constexpr const char* DefaultPlaybackRateKey = "defaultPlaybackRate";

    explicit NowPlayingContentItem(String identifier)
        : m_identifier(std::move(identifier))
    {
    }
    String className() const override { return "NowPlayingContentItem"; }
    const String& identifier() const { return m_identifier; }
    Value value(const String& key) const;
    // None removes the key.
    void setValue(const String& key, const Value&);
    // The same for each pair in turn, under one lock (the now-playing update sets four every ten seconds). The keys
    // are the caller's own strings, never temporaries.
    void setValues(std::initializer_list<std::pair<std::reference_wrapper<const String>, Value>>);
    Dictionary values() const;

    // The entry's extra now-playing information (queue position and the like); writes are recorded.
    Dictionary nowPlayingInfo() const;
    void setNowPlayingInfo(const Dictionary&);
    // Whether every entry of info is already in the now-playing information with an equal value; compared in place,
    // without copying the information out.
    bool nowPlayingInfoContains(const Dictionary& info) const;
    // Tells the service to fetch the artwork again; counted.
    void invalidateArtwork();
    uint64_t artworkInvalidations() const;

private:
    String m_identifier;
    mutable std::mutex m_mutex;
    Dictionary m_values;
    Dictionary m_nowPlayingInfo;
    uint64_t m_artworkInvalidations { 0 };
};

// Keys of a content item's now-playing information.
inline constexpr const char* NowPlayingInfoQueueIndexKey = "queueIndex";
inline constexpr const char* NowPlayingInfoTotalQueueCountKey = "totalQueueCount";

// What a remote control sent with a command.
struct RemoteCommandEvent {
    enum SeekType : int64_t { BeginSeeking = 0, EndSeeking = 1 };
    int64_t type { 0 };
    float playbackRate { 0 };
    double interval { 0 };
    double positionTime { 0 };
    bool shouldDeferToPlaybackQueuePosition { false };
};

// One command of a remote command centre. Targets answer a handler status (0 success, 200 command failed); the
// preferred values are what remote controls show. Any thread may use a command.
class RemoteCommand : public Object {
public:
    enum Status : int64_t { Success = 0, CommandFailed = 200, NoActionableNowPlayingItem = 110 };
    using Handler = std::function<int64_t(const RemoteCommandEvent&)>;
    using Token = std::shared_ptr<void>;

    explicit RemoteCommand(String name)
        : m_name(std::move(name))
    {
    }
    String className() const override { return "RemoteCommand"; }
    const String& name() const { return m_name; }

    Token addTarget(Handler);
    // Removing a token that is not a target does nothing.
    void removeTarget(const Token&);
    size_t targetCount() const;
    // Sends the event to the last target added and answers its status; NoActionableNowPlayingItem without one.
    int64_t send(const RemoteCommandEvent&);

    float preferredRate() const;
    void setPreferredRate(float);
    std::vector<float> supportedPlaybackRates() const;
    void setSupportedPlaybackRates(std::vector<float>);
    std::vector<double> preferredIntervals() const;
    void setPreferredIntervals(std::vector<double>);
    bool canBeControlledByScrubbing() const;
    void setCanBeControlledByScrubbing(bool);

private:
    String m_name;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Handler>> m_targets;
    float m_preferredRate { 1 };
    std::vector<float> m_supportedPlaybackRates;
    std::vector<double> m_preferredIntervals;
    bool m_scrubbing { false };
};

// The remote command centre of one player identifier: the twelve commands remote controls send.
class RemoteCommandCenter : public Object {
public:
    static std::shared_ptr<RemoteCommandCenter> create(const String& playerID);
    static std::shared_ptr<RemoteCommandCenter> sharedCommandCenter();
    String className() const override { return "RemoteCommandCenter"; }
    const String& playerID() const { return m_playerID; }

    const std::shared_ptr<RemoteCommand> pauseCommand { std::make_shared<RemoteCommand>("pause") };
    const std::shared_ptr<RemoteCommand> playCommand { std::make_shared<RemoteCommand>("play") };
    const std::shared_ptr<RemoteCommand> stopCommand { std::make_shared<RemoteCommand>("stop") };
    const std::shared_ptr<RemoteCommand> togglePlayPauseCommand { std::make_shared<RemoteCommand>("togglePlayPause") };
    const std::shared_ptr<RemoteCommand> nextTrackCommand { std::make_shared<RemoteCommand>("nextTrack") };
    const std::shared_ptr<RemoteCommand> previousTrackCommand { std::make_shared<RemoteCommand>("previousTrack") };
    const std::shared_ptr<RemoteCommand> seekForwardCommand { std::make_shared<RemoteCommand>("seekForward") };
    const std::shared_ptr<RemoteCommand> seekBackwardCommand { std::make_shared<RemoteCommand>("seekBackward") };
    const std::shared_ptr<RemoteCommand> changePlaybackRateCommand { std::make_shared<RemoteCommand>(
        "changePlaybackRate") };
    const std::shared_ptr<RemoteCommand> skipBackwardCommand { std::make_shared<RemoteCommand>("skipBackward") };
    const std::shared_ptr<RemoteCommand> skipForwardCommand { std::make_shared<RemoteCommand>("skipForward") };
    const std::shared_ptr<RemoteCommand> changePlaybackPositionCommand { std::make_shared<RemoteCommand>(
        "changePlaybackPosition") };
    // The names of the commands that have a target.
    std::vector<String> supportedCommands() const;

private:
    explicit RemoteCommandCenter(String playerID)
        : m_playerID(std::move(playerID))
    {
    }
    String m_playerID;
};

} // namespace pf
