#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>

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
    Dictionary values() const;

    // The entry's extra now-playing information (queue position and the like); writes are recorded.
    Dictionary nowPlayingInfo() const;
    void setNowPlayingInfo(const Dictionary&);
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

// The remote command centre of one player identifier (its commands come with the remote command controller).
class RemoteCommandCenter : public Object {
public:
    static std::shared_ptr<RemoteCommandCenter> create(const String& playerID);
    static std::shared_ptr<RemoteCommandCenter> sharedCommandCenter();
    String className() const override { return "RemoteCommandCenter"; }
    const String& playerID() const { return m_playerID; }

private:
    explicit RemoteCommandCenter(String playerID)
        : m_playerID(std::move(playerID))
    {
    }
    String m_playerID;
};

} // namespace pf
