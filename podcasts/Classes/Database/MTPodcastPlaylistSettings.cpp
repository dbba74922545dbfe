/*
 * Gives typed access to a podcast's stored playlist settings and passes changes of the
 * needs-update flag on to the related stations.
 */
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"

#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"

#include <algorithm>
#include <limits>

int32_t MTPodcastPlaylistSettings::downloaded() const
{
    // Values beyond 32 bits stick at the nearest limit instead of wrapping: 3000000000 becomes
    // 2147483647.
    return std::clamp<int64_t>(
        integer(kPlaylistSettingDownloaded), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

std::shared_ptr<MTPodcast> MTPodcastPlaylistSettings::podcast() const
{
    // Null when the stored object is absent or not an MTPodcast.
    return std::dynamic_pointer_cast<MTPodcast>(objectForKey(kPlaylistSettingPodcast));
}

std::shared_ptr<MTPlaylist> MTPodcastPlaylistSettings::playlist() const
{
    return std::dynamic_pointer_cast<MTPlaylist>(objectForKey(kPlaylistSettingPlaylist));
}

std::shared_ptr<MTPlaylist> MTPodcastPlaylistSettings::playlistIfDefault() const
{
    return std::dynamic_pointer_cast<MTPlaylist>(objectForKey("playlistIfDefault"));
}

bool MTPodcastPlaylistSettings::needsUpdate() const
{
    return flags() & (int64_t(1) << kMTPodcastPlaylistSettingsFlagNeedsUpdate);
}

void MTPodcastPlaylistSettings::setNeedsUpdate(bool state)
{
    auto station = playlist();
    bool stationWasMarked = station && station->needsUpdate();
    int64_t current = flags();
    int64_t mask = int64_t(1) << kMTPodcastPlaylistSettingsFlagNeedsUpdate;
    // If the bit already has this state, nothing is written and neither station is touched.
    if (bool(current & mask) == state)
        return;
    // Only the mask's bit changes; if the mask were 4, clearing it would turn flags 5 into 1.
    setFlags(state ? (current | mask) : (current & ~mask));
    // A NO here never clears a station's mark: only whoever rebuilds the station does.
    if (station)
        station->setNeedsUpdate(state || stationWasMarked);
    // The default station follows the same rule, its own mark being ORed in so that false cannot
    // clear it.
    if (auto defaultStation = playlistIfDefault())
        defaultStation->setNeedsUpdate(state || defaultStation->needsUpdate());
}

pf::PredicateRef MTPodcastPlaylistSettings::predicateForPlaylistSettingsUuid(const pf::String& uuid)
{
    return pf::Predicate::withFormat("%K = %@", kPlaylistSettingUuid, uuid);
}
