/*
 * Reads and writes sync state across two preference stores. The dirty flags go to the process's
 * standard preferences and are not synchronized here, while the subscription setting and domain
 * version are read from the shared suite.
 */
#include "podcasts/Classes/Database/MTSyncUtil.h"

#include "platform/defaults/UserDefaults.h"
#include "podcasts/Classes/Database/MTPreferences.h"

void MTSyncUtil::setSyncDirtyFlag(bool dirty)
{
    pf::UserDefaults::standard()->setBool(dirty, kMTLibrarySyncIsDirty);
}

bool MTSyncUtil::syncDirtyFlag()
{
    return pf::UserDefaults::standard()->boolForKey(kMTLibrarySyncIsDirty);
}

void MTSyncUtil::setPlaylistSyncDirtyFlag(bool dirty)
{
    pf::UserDefaults::standard()->setBool(dirty, kMTLibraryPlaylistSyncIsDirty);
}

bool MTSyncUtil::playlistSyncDirtyFlag()
{
    return pf::UserDefaults::standard()->boolForKey(kMTLibraryPlaylistSyncIsDirty);
}

bool MTSyncUtil::isSubscriptionSyncEnabled()
{
    // With nothing stored, the registered default of true applies once
    // MTPreferences::registerDefaults() has run.
    return MTPreferences::sharedUserDefaults()->boolForKey(kMTSyncSubscriptionsKey);
}

pf::String MTSyncUtil::podcastsDomainVersion()
{
    return MTPreferences::sharedUserDefaults()->stringForKey(kMTPodcastsDomainVersionKey);
}
