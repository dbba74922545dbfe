#pragma once

#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MTEpisode;
class MTPodcastEpisodeStates;

// Which episodes a request to play a podcast or a station queues, as uuids in play order. Order codes: 0 no
// explicit order, 1 newest first, 2 oldest first. A limit of INT64_MAX turns continuous playback on, 1 turns it off,
// any other value leaves it to the user's preference; the limit never truncates the list. Class operations only;
// any thread (every read waits on the context that owns the objects).
class MTPlaybackQueueFactory {
public:
    MTPlaybackQueueFactory() = delete;

    // None when nothing is chosen; then error (when given) is 1 for an empty, unknown or hidden podcast, 2 for a
    // visible one with nothing to play, 3 when only the retry with explicit filter value 2 finds an episode.
    static std::optional<std::vector<pf::String>> episodeUuidsForPlayPodcastUuid(
        const pf::String& podcastUuid, int64_t order, int64_t limit, int64_t* error = nullptr);
    // The same queue as the episodes themselves, objects of MTLibrary's mainOrPrivateContext: touch them only
    // inside a block on it.
    static std::optional<std::vector<std::shared_ptr<MTEpisode>>> episodesForPlayPodcastUuid(
        const pf::String& podcastUuid, int64_t order, int64_t limit, int64_t* error = nullptr);
    static std::optional<std::vector<pf::String>> episodeUuidsForPlayStationUuid(
        const pf::String& stationUuid, int64_t limit);

    static bool _isContinuousPlaybackEnabledForLimit(int64_t limit);
    // statesRead: see MTRecencyUtil::nextEpisodeToPlayForPodcastUuid.
    static std::shared_ptr<MTEpisode> _episodeToPlayForPodcastUuid(const pf::String& podcastUuid, int64_t playbackOrder,
        int64_t excludeExplicit, pf::ManagedObjectContext&,
        std::optional<MTPodcastEpisodeStates>* statesRead = nullptr);
    static std::shared_ptr<MTEpisode> _latestEpisodeForPodcastUuid(
        const pf::String& podcastUuid, bool restrictToUserEpisodes, int64_t excludeExplicit, pf::ManagedObjectContext&);
    static std::shared_ptr<MTEpisode> _oldestEpisodeForPodcastUuid(
        const pf::String& podcastUuid, bool restrictToUserEpisodes, int64_t excludeExplicit, pf::ManagedObjectContext&);
    static std::shared_ptr<MTEpisode> _latestOrOldestEpisodeForPodcastUuid(const pf::String& podcastUuid,
        bool restrictToUserEpisodes, int64_t excludeExplicit, bool latest, pf::ManagedObjectContext&);
    static pf::String _uuidForEpisode(const std::shared_ptr<MTEpisode>&);
};
