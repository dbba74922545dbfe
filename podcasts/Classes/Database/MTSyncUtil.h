#pragma once

#include "platform/foundation/String.h"

inline constexpr const char* kMTLibrarySyncIsDirty = "MTLibrarySyncIsDirty";
inline constexpr const char* kMTLibraryPlaylistSyncIsDirty = "MTLibraryPlaylistSyncIsDirty";
inline constexpr const char* kMTPodcastsDomainVersionKey = "kMTPodcastsDomainVersionKey";

// The library's sync dirty flags (the process's own preferences) and sync settings (the shared suite).
class MTSyncUtil {
public:
    static void setSyncDirtyFlag(bool);
    static bool syncDirtyFlag();
    static void setPlaylistSyncDirtyFlag(bool);
    static bool playlistSyncDirtyFlag();
    static bool isSubscriptionSyncEnabled();
    static pf::String podcastsDomainVersion();
    static void setPodcastsDomainVersion(const pf::String&) { }
};
