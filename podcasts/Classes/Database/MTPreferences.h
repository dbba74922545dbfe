#pragma once

#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/Dictionary.h"

#include <memory>

// Registered defaults of the shared suite.
inline constexpr const char* kMTSyncSubscriptionsKey = "MTSyncSubscriptions";
inline constexpr const char* kMTPodcastAutoDownloadStateDefaultKey = "MTPodcastAutoDownloadStateDefaultKey";
inline constexpr const char* kMTPodcastUpdateIntervalDefaultKey = "MTPodcastUpdateIntervalDefault";
inline constexpr const char* kMTPodcastDeletePlayedEpisodesDefaultKey = "MTPodcastDeletePlayedEpisodesDefaultKey";
inline constexpr const char* kMTPodcastEpisodeLimitDefaultKey = "MTPodcastEpisodeLimitDefaultKey";

// The podcast app's shared preference suite and the moves of keys into it.
class MTPreferences {
public:
    // The suite named kMTSharedGroupContainerId, kept in the podcast app's shared group container (the file
    // "<container>/XR4TQ82LMV.groups.com.vornel.podcasts.plist"). Made once per process; when the app's container
    // is unknown it is the suite at the place that container would have, so nothing but empty answers come back.
    static std::shared_ptr<pf::UserDefaults> sharedUserDefaults();
    static void registerDefaults();
    static const pf::Dictionary& _defaultSettings();
    // Moves a key from the process's standard preferences into the shared suite; the standard value is removed only
    // once the shared suite reads it back.
    static void moveUserDefaultToSharedContainer(const pf::String& key);
    static bool _copyUserDefaultToSharedContainer(const pf::String& key, bool synchronize);
    static bool copySettingsToSharedContainer() { return false; }
};
