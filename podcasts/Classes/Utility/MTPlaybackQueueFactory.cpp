/*
 * Decides which episodes a play request puts in the queue. For a podcast, a first episode is
 * picked by the requested order and refused if its show is hidden, then the following ones are
 * added when continuous playback applies; if nothing is picked, a second pass works out an error
 * code. A station supplies its own episode order. Helpers open their own blocks on the context
 * even when called from inside one, so the code relies on performBlockAndWait being able to nest.
 */
#include "podcasts/Classes/Utility/MTPlaybackQueueFactory.h"

#include "platform/defaults/UserDefaults.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastEpisodeStates.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPlaylist.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"
#include "podcasts/Classes/Utility/MTRestrictionsUtil.h"
#include "podcasts/MTConstants.h"

#include <limits>

namespace {

// The station's next episode to play: the first one in the station's order that is not played.
std::shared_ptr<MTEpisode> nextEpisodeOfStation(const MTPlaylist& station)
{
    // Play state 0 is the one taken as played. For states 0, 0, 2, 1 the third episode is
    // returned; null entries are passed over.
    for (auto& episode : station.episodes()) {
        if (episode && episode->playState() != 0)
            return episode;
    }
    return nullptr;
}

} // namespace

// The limit works as a switch here, not as a count. The largest int64_t forces continuous playback
// on and 1 forces it off; any other value, say 0 or 5, defers to the user's stored setting.
bool MTPlaybackQueueFactory::_isContinuousPlaybackEnabledForLimit(int64_t limit)
{
    if (limit == std::numeric_limits<int64_t>::max())
        return true;
    if (limit == 1)
        return false;
    return MTPreferences::sharedUserDefaults()->boolForKey(kMTContinuousPlaybackEnabledKey);
}

std::shared_ptr<MTEpisode> MTPlaybackQueueFactory::_latestEpisodeForPodcastUuid(const pf::String& podcastUuid,
    bool restrictToUserEpisodes, int64_t excludeExplicit, pf::ManagedObjectContext& context)
{
    return _latestOrOldestEpisodeForPodcastUuid(podcastUuid, restrictToUserEpisodes, excludeExplicit, true, context);
}

std::shared_ptr<MTEpisode> MTPlaybackQueueFactory::_oldestEpisodeForPodcastUuid(const pf::String& podcastUuid,
    bool restrictToUserEpisodes, int64_t excludeExplicit, pf::ManagedObjectContext& context)
{
    return _latestOrOldestEpisodeForPodcastUuid(podcastUuid, restrictToUserEpisodes, excludeExplicit, false, context);
}

std::shared_ptr<MTEpisode> MTPlaybackQueueFactory::_latestOrOldestEpisodeForPodcastUuid(const pf::String& podcastUuid,
    bool restrictToUserEpisodes, int64_t excludeExplicit, bool latest, pf::ManagedObjectContext& context)
{
    if (podcastUuid.isEmpty())
        return nullptr;
    std::shared_ptr<MTEpisode> episode;
    // The episode is assigned inside the block but returned after it, still tied to this context,
    // so callers have to read its properties in a block of their own.
    context.performBlockAndWait([&] {
        auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(context, podcastUuid);
        if (!podcast)
            return;
        if (restrictToUserEpisodes)
            episode = latest ? podcast->newestUserEpisodeExcludingExplicit(excludeExplicit)
                             : podcast->oldestUserEpisodeExcludingExplicit(excludeExplicit);
        else
            episode = latest ? podcast->newestEpisodeExcludingUuid(pf::String(), excludeExplicit)
                             : podcast->oldestEpisodeExcludingExplicit(excludeExplicit);
    });
    return episode;
}

// The orders do not search the same set: 2 looks among user episodes only, while 1 looks at the
// show's episodes without that restriction. Only the recency branch receives statesRead, so for
// orders 1 and 2 it stays as the caller left it.
std::shared_ptr<MTEpisode> MTPlaybackQueueFactory::_episodeToPlayForPodcastUuid(const pf::String& podcastUuid,
    int64_t playbackOrder, int64_t excludeExplicit, pf::ManagedObjectContext& context,
    std::optional<MTPodcastEpisodeStates>* statesRead)
{
    std::shared_ptr<MTEpisode> episode;
    if (playbackOrder == 2)
        episode = _oldestEpisodeForPodcastUuid(podcastUuid, true, excludeExplicit, context);
    else if (playbackOrder == 1)
        episode = _latestEpisodeForPodcastUuid(podcastUuid, false, excludeExplicit, context);
    else
        episode = MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(podcastUuid, excludeExplicit, context, statesRead);
    if (!episode)
        return nullptr;
    // Checked after the pick so that it covers all three branches. An episode with no podcast
    // counts as not hidden and is kept.
    bool hidden = false;
    context.performBlockAndWait([&] {
        auto podcast = episode->podcast();
        hidden = podcast && podcast->hidden();
    });
    return hidden ? nullptr : episode;
}

pf::String MTPlaybackQueueFactory::_uuidForEpisode(const std::shared_ptr<MTEpisode>& episode)
{
    if (!episode)
        return pf::String();
    auto context = episode->managedObjectContext();
    if (!context)
        return pf::String();
    pf::String uuid;
    context->performBlockAndWait([&] { uuid = episode->uuid(); });
    return uuid;
}

// A returned queue holds at least the first episode. The error is written only when no episode was
// found and the caller passed a pointer; otherwise its old value remains, so callers should set it
// beforehand.
std::optional<std::vector<std::shared_ptr<MTEpisode>>> MTPlaybackQueueFactory::episodesForPlayPodcastUuid(
    const pf::String& podcastUuid, int64_t order, int64_t limit, int64_t* error)
{
    auto context = MTLibrary::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return std::nullopt; // the database cannot be opened: nothing chosen, no reason given
    // The first episode and those after it in one block of the context: the read the recency rules make of the
    // show's episodes then still holds for the rest of the queue.
    std::shared_ptr<MTEpisode> episode;
    std::optional<std::vector<std::shared_ptr<MTEpisode>>> queue;
    context->performBlockAndWait([&] {
        std::optional<MTPodcastEpisodeStates> states;
        episode = _episodeToPlayForPodcastUuid(podcastUuid, order, 0, *context, &states);
        if (!episode)
            return;
        auto uuid = _uuidForEpisode(episode);
        if (uuid.isEmpty())
            return;
        // With continuous playback off, the queue is just this one episode.
        std::vector<std::shared_ptr<MTEpisode>> episodes { episode };
        if (_isContinuousPlaybackEnabledForLimit(limit)) {
            auto chosen = ManagedObjectContext_MTEpisode::episodeForUuid(*context, uuid);
            if (auto podcast = chosen ? chosen->podcast() : nullptr) {
                bool userEpisodes = chosen->isUserEpisode();
                std::optional<std::vector<std::shared_ptr<MTEpisode>>> after;
                // The states already read can stand in for a new query only if they belong to this
                // podcast and the context has no unsaved changes, which they might not reflect.
                // Otherwise, or if they give no answer, the podcast is asked directly.
                if (states && states->isOf(*podcast) && !context->hasChanges())
                    after = states->episodesAfterEpisode(chosen, userEpisodes);
                if (!after)
                    after = podcast->episodesAfterEpisode(chosen, userEpisodes);
                episodes.reserve(after->size() + 1);
                for (auto& next : *after)
                    episodes.push_back(std::move(next));
            }
        }
        queue = std::move(episodes);
    });
    // Finding an episode ends the call without an error code, even if its uuid was empty and the
    // queue is therefore still unset.
    if (episode)
        return queue;
    if (!error)
        return std::nullopt;
    if (podcastUuid.isEmpty()) {
        *error = 1;
        return std::nullopt;
    }
    // Starts as true so that a uuid matching no podcast is reported like a hidden show, with code
    // 1.
    bool hidden = true;
    context->performBlockAndWait([&] {
        if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(*context, podcastUuid))
            hidden = podcast->hidden();
    });
    // Code 2 means nothing to play. Code 3 is possible only while explicit content is disallowed:
    // the same pick is repeated with excludeExplicit 2 in place of the first pass's 0, and an
    // episode that turns up now was held back by that argument alone.
    if (hidden)
        *error = 1;
    else if (MTRestrictionsUtil::isExplicitContentAllowed())
        *error = 2;
    else
        *error = _episodeToPlayForPodcastUuid(podcastUuid, order, 2, *context) ? 3 : 2;
    return std::nullopt;
}

std::optional<std::vector<pf::String>> MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid(
    const pf::String& podcastUuid, int64_t order, int64_t limit, int64_t* error)
{
    auto episodes = episodesForPlayPodcastUuid(podcastUuid, order, limit, error);
    if (!episodes)
        return std::nullopt;
    std::vector<pf::String> uuids;
    uuids.reserve(episodes->size());
    // Calling front() relies on episodesForPlayPodcastUuid never returning an empty queue. The
    // first episode's context serves for the whole list, so one block reads all the uuids.
    auto context = episodes->front()->managedObjectContext();
    auto collect = [&] {
        for (auto& episode : *episodes)
            uuids.push_back(episode->uuid());
    };
    if (context)
        context->performBlockAndWait(collect);
    else
        collect();
    return uuids;
}

std::optional<std::vector<pf::String>> MTPlaybackQueueFactory::episodeUuidsForPlayStationUuid(
    const pf::String& stationUuid, int64_t limit)
{
    auto context = MTDB::sharedInstance()->mainOrPrivateContext();
    if (!context || stationUuid.isEmpty())
        return std::nullopt;
    std::optional<std::vector<pf::String>> result;
    bool continuous = _isContinuousPlaybackEnabledForLimit(limit);
    context->performBlockAndWait([&] {
        auto station = ManagedObjectContext_MTPlaylist::playlistForUuid(*context, stationUuid);
        if (!station)
            return;
        // Continuous playback takes the station's whole list in order, without testing play
        // states, and an empty station gives an empty vector rather than nullopt.
        if (continuous) {
            std::vector<pf::String> uuids;
            for (auto& episode : station->episodes())
                uuids.push_back(episode->uuid());
            result = std::move(uuids);
            return;
        }
        // Otherwise a single uuid is returned. For states 0, 2 that is the second episode's, where
        // the continuous branch would give both; if all are played, the result stays nullopt.
        auto next = nextEpisodeOfStation(*station);
        auto uuid = next ? next->uuid() : pf::String();
        if (!uuid.isEmpty())
            result = std::vector<pf::String> { uuid };
    });
    return result;
}
