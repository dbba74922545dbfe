#pragma once

#include "platform/foundation/URL.h"

// Identifiers, file names and preference keys that the podcast app and the library agree on.
inline constexpr const char* kMTApplicationBundleIdentifier = "com.vornel.podcasts";
inline constexpr const char* kMTSharedGroupContainerId = "XR4TQ82LMV.groups.com.vornel.podcasts";
inline constexpr const char* kMTLibraryDocumentsPath = "Documents";
inline constexpr const char* kMTLibraryCachePath = "Cache";
inline constexpr const char* kMTLibraryLibraryPath = "Library";
inline constexpr const char* kLibraryDatabaseFilename = "MTLibrary.sqlite";
inline constexpr const char* kLibraryDatabaseShmFilename = "MTLibrary.sqlite-shm";
inline constexpr const char* kLibraryDatabaseWalFilename = "MTLibrary.sqlite-wal";
inline constexpr const char* kMTLibraryMigrationVersion = "MTLibraryMigrationVersion";
inline constexpr const char* kMTDetectedCorruptDB = "MTDetectedCorruptDB";
inline constexpr const char* kMTWiFiDownloadOnly = "MTWiFiDownloadOnly";
inline constexpr const char* kMTUseCustomColorsKey = "MTUseCustomColorsKey";
inline constexpr const char* kMTContinuousPlaybackEnabledKey = "MTContinuousPlaybackEnabled";
inline constexpr const char* kMTAllPodcastsLastUpdatedDate = "kMTAllPodcastsLastUpdatedDate";
inline constexpr const char* kMTHasImportedMediaLibrary = "kMTHasImportedMediaLibrary";
inline constexpr const char* kRootSelectedTabKey = "kRootSelectedTabKey";
inline constexpr const char* kMTLibraryDefaultImageKey = "MTLibraryDefaultImageKey";

// Where the podcast app's shared group container and its folders are.
class MTConstants {
public:
    // The installed podcast app's group container; null when the app or the group is unknown.
    static pf::URL sharedContainerURL();
    // The container's "Documents" folder, created when missing; null when the container is unknown.
    static pf::URL sharedDocumentsDirectory();
    // This process's own group container's "Cache" folder, created when missing and excluded from backup.
    static pf::URL sharedCacheDirectory();
    static pf::URL cachesDirectory();
    static pf::URL documentsDirectory();
};
