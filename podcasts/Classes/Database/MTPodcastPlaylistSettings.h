#pragma once

#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/Predicate.h"

#include <cstdint>
#include <memory>

class MTPlaylist;
class MTPodcast;

// Entity "MTPodcastPlaylistSettings" (a show's settings inside a station) and its published keys.
inline constexpr const char* kMTPodcastPlaylistSettingsEntityName = "MTPodcastPlaylistSettings";

inline constexpr const char* kPlaylistSettingUuid = "uuid";
inline constexpr const char* kPlaylistSettingEpisodesToShow = "episodesToShow";
inline constexpr const char* kPlaylistSettingMediaType = "mediaType";
inline constexpr const char* kPlaylistSettingSortOrder = "sortOrder";
inline constexpr const char* kPlaylistSettingDownloaded = "downloaded";
inline constexpr const char* kPlaylistSettingShowPlayedEpisodes = "showPlayedEpisodes";
inline constexpr const char* kPlaylistSettingVisible = "visible";
inline constexpr const char* kPlaylistSettingPodcast = "podcast";
inline constexpr const char* kPlaylistSettingPlaylist = "playlist";
inline constexpr const char* kPlaylistSettingShouldDownload = "shouldDownload";
inline constexpr const char* kPlaylistSettingTracksDefault = "episodesToShowTracksDefault";
inline constexpr const char* kPlaylistSettingEpisodeToShowMelvikTruth = "episodesToShowMelvikTruth";

// Bits of the settings' flags word.
inline constexpr int64_t kMTPodcastPlaylistSettingsFlagNeedsUpdate = 1;

// The settings of one show inside a station. Operations run on the queue of the settings' context and never save.
class MTPodcastPlaylistSettings : public pf::ManagedObject {
public:
    pf::String uuid() const { return stringForKey(kPlaylistSettingUuid); }
    void setUuid(const pf::String& value) { setValueForKey(pf::Value(value), kPlaylistSettingUuid); }
    int64_t episodesToShow() const { return integer(kPlaylistSettingEpisodesToShow); }
    void setEpisodesToShow(int64_t value) { setValueForKey(pf::Value(value), kPlaylistSettingEpisodesToShow); }
    int64_t mediaType() const { return integer(kPlaylistSettingMediaType); }
    void setMediaType(int64_t value) { setValueForKey(pf::Value(value), kPlaylistSettingMediaType); }
    int64_t sortOrder() const { return integer(kPlaylistSettingSortOrder); }
    void setSortOrder(int64_t value) { setValueForKey(pf::Value(value), kPlaylistSettingSortOrder); }
    int64_t playOrder() const { return integer("playOrder"); }
    void setPlayOrder(int64_t value) { setValueForKey(pf::Value(value), "playOrder"); }
    int64_t flags() const { return integer("flags"); }
    void setFlags(int64_t value) { setValueForKey(pf::Value(value), "flags"); }
    int32_t downloaded() const;
    void setDownloaded(int32_t value) { setValueForKey(pf::Value(int64_t(value)), kPlaylistSettingDownloaded); }
    bool showPlayedEpisodes() const { return boolForKey(kPlaylistSettingShowPlayedEpisodes); }
    void setShowPlayedEpisodes(bool value) { setValueForKey(pf::Value(value), kPlaylistSettingShowPlayedEpisodes); }
    bool visible() const { return boolForKey(kPlaylistSettingVisible); }
    void setVisible(bool value) { setValueForKey(pf::Value(value), kPlaylistSettingVisible); }

    std::shared_ptr<MTPodcast> podcast() const;
    std::shared_ptr<MTPlaylist> playlist() const;
    // The station whose default settings these are, if any.
    std::shared_ptr<MTPlaylist> playlistIfDefault() const;

    // Bit 1 of flags. Setting a new state also marks both stations with it; a NO never clears a station's mark.
    bool needsUpdate() const;
    void setNeedsUpdate(bool);

    static pf::PredicateRef predicateForPlaylistSettingsUuid(const pf::String& uuid);

private:
    int64_t integer(const pf::String& key) const { return integerForKey(key).value_or(0); }
};
