#pragma once

#include "platform/notifications/Notification.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <vector>

// Brings a save of one library context into the others.
class MTLibraryMerge {
public:
    // With the merged class names MTPodcast, MTEpisode, MTPlaylist and MTPodcastPlaylistSettings.
    static void mergeFromNotification(
        const pf::Notification&, const std::vector<pf::ManagedObjectContextRef>& contexts);
    // A target on the saver's coordinator is merged at once; any other is merged later on its own queue, after the
    // objects of the listed classes that the save updated are loaded there.
    static void mergeFromNotification(const pf::Notification&, const std::vector<pf::ManagedObjectContextRef>& contexts,
        const std::vector<pf::String>& classNames);
};
