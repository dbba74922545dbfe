/*
 * Gives a station typed accessors over the key-value storage of its managed object, so no
 * attribute is cached in the C++ object and each read reflects what the object holds at that
 * moment. Simple attributes are passed straight through inline; relationships, the flags bit and
 * the unplayed recount are worked out in the source file. MTPodcast raises the needs-update bit on
 * its stations when a setting that affects them is set. Callers have to save the context
 * themselves after a change.
 */
#pragma once

#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/Predicate.h"

#include <cstdint>
#include <memory>
#include <vector>

// Declarations are enough here, since the header only names these classes inside shared pointers;
// code that casts to them or calls them needs their own headers.
class MTEpisode;
class MTPodcast;
class MTPodcastPlaylistSettings;

// Entity "MTPlaylist" (a station) and its published keys.
inline constexpr const char* kMTPlaylistEntityName = "MTPlaylist";

// These strings have to match the attribute and relationship names of the entity exactly, because
// the accessors and predicates look values up by them.
inline constexpr const char* kPlaylistUuid = "uuid";
inline constexpr const char* kPlaylistTitle = "title";
inline constexpr const char* kPlaylistMediaLibraryId = "mediaLibraryId";
inline constexpr const char* kPlaylistParentMediaLibraryId = "parentMediaLibraryId";
inline constexpr const char* kPlaylistUnplayedCount = "unplayedCount";
inline constexpr const char* kPlaylistDownloadedCount = "downloadedCount";
// One integer holding several yes/no settings; change single bits through setters such as
// setNeedsUpdate.
inline constexpr const char* kPlaylistFlags = "flags";
inline constexpr const char* kPlaylistSortOrder = "sortOrder";
inline constexpr const char* kPlaylistContainerOrder = "containerOrder";
inline constexpr const char* kPlaylistHidden = "hidden";
inline constexpr const char* kPlaylistEpisodes = "episodes";
inline constexpr const char* kPlaylistPodcasts = "podcasts";
inline constexpr const char* kPlaylistSettings = "settings";
inline constexpr const char* kPlaylistDefaultSettings = "defaultSettings";
inline constexpr const char* kPlaylistDeletedEpisodes = "deletedEpisodes";
inline constexpr const char* kPlaylistIncludesAllPodcasts = "includesAllPodcasts";
// The key has no "is" prefix, unlike the constant's name and unlike the isFolder key below.
inline constexpr const char* kPlaylistIsAutomatic = "automatic";
inline constexpr const char* kPlaylistIsFolder = "isFolder";
inline constexpr const char* kPlaylistUngroupedList = "ungroupedList";
inline constexpr const char* kPlaylistMelvikPlaylistUuid = "PlaylistMelvik";
inline constexpr const char* kMTLibraryDefaultPlaylistImage = "kMTLibraryDefaultPlaylistImage60x60";
inline constexpr const char* kObjectID = "objectID";

// Bits of a station's flags word.
inline constexpr int64_t kMTPlaylistFlagNeedsUpdate = 5;

// A station: an ordered set of podcasts and episodes. Every attribute lives in the store; operations run on the
// queue of the station's context and never save.
class MTPlaylist : public pf::ManagedObject {
public:
    pf::String uuid() const { return stringForKey(kPlaylistUuid); }
    void setUuid(const pf::String& value) { setValueForKey(pf::Value(value), kPlaylistUuid); }
    pf::String title() const { return stringForKey(kPlaylistTitle); }
    void setTitle(const pf::String& value) { setValueForKey(pf::Value(value), kPlaylistTitle); }
    // 0 also stands for an attribute that was never set, as in the other integer getters.
    // topLevelPlaylistsPredicate looks for 0 here.
    int64_t mediaLibraryId() const { return integer(kPlaylistMediaLibraryId); }
    void setMediaLibraryId(int64_t value) { setValueForKey(pf::Value(value), kPlaylistMediaLibraryId); }
    int64_t parentMediaLibraryId() const { return integer(kPlaylistParentMediaLibraryId); }
    void setParentMediaLibraryId(int64_t value) { setValueForKey(pf::Value(value), kPlaylistParentMediaLibraryId); }
    int64_t unplayedCount() const { return integer(kPlaylistUnplayedCount); }
    // Stores whatever it is given without looking at the episodes; updateUnplayedCount is the call
    // that derives the number.
    void setUnplayedCount(int64_t value) { setValueForKey(pf::Value(value), kPlaylistUnplayedCount); }
    int64_t downloadedCount() const { return integer(kPlaylistDownloadedCount); }
    void setDownloadedCount(int64_t value) { setValueForKey(pf::Value(value), kPlaylistDownloadedCount); }
    int64_t flags() const { return integer(kPlaylistFlags); }
    // Replaces the whole word, so build the value from flags() or the other bits are lost.
    void setFlags(int64_t value) { setValueForKey(pf::Value(value), kPlaylistFlags); }
    int64_t sortOrder() const { return integer(kPlaylistSortOrder); }
    void setSortOrder(int64_t value) { setValueForKey(pf::Value(value), kPlaylistSortOrder); }
    // Stored as 64 bits and clamped into 32 on reading, so an oversized stored number saturates
    // instead of wrapping round.
    int32_t containerOrder() const;
    // Widened first so that the attribute is stored as a 64-bit integer, the form in which
    // integer() reads it back.
    void setContainerOrder(int32_t value) { setValueForKey(pf::Value(int64_t(value)), kPlaylistContainerOrder); }
    bool hidden() const { return boolForKey(kPlaylistHidden); }
    void setHidden(bool value) { setValueForKey(pf::Value(value), kPlaylistHidden); }

    // Each call builds a new vector; adding to it or removing from it does not change the
    // relationship.
    std::vector<std::shared_ptr<MTEpisode>> episodes() const;
    std::vector<std::shared_ptr<MTPodcast>> podcasts() const;
    std::vector<std::shared_ptr<MTPodcastPlaylistSettings>> settings() const;
    // Can be null, so test it before use.
    std::shared_ptr<MTPodcastPlaylistSettings> defaultSettings() const;

    // Bit 5 of flags; the setter writes flags only when the bit changes.
    bool needsUpdate() const;
    // Touches the flag only: raising it does not recount or refresh the station by itself.
    void setNeedsUpdate(bool);
    // Recounts the station's episodes that are not played and stores the count when it changed.
    void updateUnplayedCount();

    // Stations of the top level: mediaLibraryId 0 and not hidden.
    static pf::PredicateRef topLevelPlaylistsPredicate();

private:
    // Folds a missing value into 0; callers that must tell "not set" from 0 have to use
    // integerForKey directly.
    int64_t integer(const pf::String& key) const { return integerForKey(key).value_or(0); }
};
