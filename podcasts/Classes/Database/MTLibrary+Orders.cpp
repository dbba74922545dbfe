// The user's orders of stations, podcasts and a station's members, and episode state changed by a user action.
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/Classes/Database/MTSyncUtil.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPlaylist.h"

#include <algorithm>
#include <map>
#include <set>

using namespace ManagedObjectContext_MTAdditions;

namespace {

// The sort order of each uuid: the first of n gets n - 1, the last 0.
std::map<pf::String, int64_t> sortOrdersFor(const std::vector<pf::String>& uuids)
{
    std::map<pf::String, int64_t> orders;
    int64_t count = static_cast<int64_t>(uuids.size());
    // The index is signed so that an empty list starts at -1 and skips the loop. Walking backwards
    // lets an earlier place overwrite a later one: [A, B, A] gives A = 0, then B = 1, then A = 2.
    for (int64_t index = count - 1; index >= 0; --index)
        orders[uuids[size_t(index)]] = count - index - 1; // a repeated uuid keeps its first place
    return orders;
}

// Compares as sets, so order and repeats on either side don't matter: [B, A, A] matches members A
// and B, while [A] or [A, B, C] does not. The callers rely on a match to know that each member's
// uuid has an entry in the map they build next.
bool sameMembers(
    const std::vector<pf::ManagedObjectRef>& objects, const pf::String& key, const std::vector<pf::String>& uuids)
{
    std::set<pf::String> have;
    for (auto& object : objects)
        have.insert(object->stringForKey(key));
    return have == std::set<pf::String>(uuids.begin(), uuids.end());
}

// Holds only for play state 0 that was set by hand on a back catalog episode; markAsSaved moves
// such episodes to another state.
bool isBackCatalogItem(const MTEpisode& episode)
{
    return episode.playState() == 0 && episode.playStateManuallySet() && episode.backCatalog();
}

bool isPartiallyPlayedBackCatalogItem(const MTEpisode& episode)
{
    // The limit is exclusive: a playhead of 15 does not count as partially played, 15.5 does.
    return isBackCatalogItem(episode) && episode.playhead() > 15;
}

} // namespace

// All or nothing: the list must name exactly the stations the fetch returns, which leaves out
// folders, or no sort order is touched and the result is false. With stations A, B and C, the list
// [C, A, B] stores C = 2, A = 1, B = 0.
bool MTLibrary::setStationsOrder(const std::vector<pf::String>& stationUuids)
{
    auto context = mainOrPrivateContext();
    if (!context)
        return false;
    bool saved = false;
    // The block captures locals by reference, which holds only because the call waits for it to
    // finish.
    context->performBlockAndWait([&] {
        auto stations = objectsInEntity(*context, kMTPlaylistEntityName,
            ManagedObjectContext_MTPlaylist::topLevelPlaylistsExcludingFoldersPredicate(), {});
        if (stations.empty() || !sameMembers(stations, kPlaylistUuid, stationUuids))
            return;
        auto orders = sortOrdersFor(stationUuids);
        for (auto& object : stations) {
            auto station = std::static_pointer_cast<MTPlaylist>(object);
            // operator[] would quietly give 0 for an unknown uuid; the sameMembers check above
            // rules that out.
            auto order = orders[station->uuid()];
            if (station->sortOrder() != order)
                station->setSortOrder(order);
        }
        saved = saveInCurrentBlock(*context);
        MTSyncUtil::setPlaylistSyncDirtyFlag(true);
    });
    return saved;
}

// Accepts a list under the same exact-match rule as setStationsOrder, but also collects the
// podcasts whose number moved so that their playlists can be marked. Going from [A, B, C] to [A,
// C, B] leaves A at 2 and changes B to 0 and C to 1, so only B and C are collected.
bool MTLibrary::setPodcastsOrder(const std::vector<pf::String>& podcastUuids)
{
    auto context = mainOrPrivateContext();
    if (!context)
        return false;
    bool saved = false;
    std::vector<pf::String> changed;
    // Kept apart from saved: it tells that the list was accepted, and the work after the block
    // depends on it and not on the outcome of the save.
    bool applied = false;
    context->performBlockAndWait([&] {
        auto podcasts = objectsInEntity(*context, kMTPodcastEntityName, MTPodcast::predicateForAllPodcasts(), {});
        if (podcasts.empty() || !sameMembers(podcasts, kPodcastUuid, podcastUuids))
            return;
        auto orders = sortOrdersFor(podcastUuids);
        for (auto& object : podcasts) {
            auto podcast = std::static_pointer_cast<MTPodcast>(object);
            auto order = orders[podcast->uuid()];
            if (podcast->sortOrder() != order) {
                podcast->setSortOrder(order);
                changed.push_back(podcast->uuid());
            }
        }
        saved = saveInCurrentBlock(*context);
        applied = true;
    });
    if (applied) {
        MTSyncUtil::setSyncDirtyFlag(true);
        markPlaylistsForUpdateForPodcastUuids(changed);
    }
    return saved;
}

// Shared by the episode and show group orders: memberKey names the station's list to rearrange,
// memberUuidKey the uuid within its members. The order is kept as the sequence of the list itself,
// not as a number on each member. An unknown station or a list that doesn't match the members
// changes nothing and returns false; an empty list matches a station without members.
bool MTLibrary::setOrder(const std::vector<pf::String>& uuids, const pf::String& stationUuid,
    const pf::String& memberKey, const pf::String& memberUuidKey)
{
    auto context = mainOrPrivateContext();
    if (!context)
        return false;
    bool saved = false;
    context->performBlockAndWait([&] {
        auto station = ManagedObjectContext_MTPlaylist::playlistForUuid(*context, stationUuid);
        if (!station)
            return;
        auto members = station->objectsForKey(memberKey);
        if (!sameMembers(members, memberUuidKey, uuids))
            return;
        std::map<pf::String, size_t> positions;
        // The test reads the unsigned index before lowering it, so the loop ends after 0 without
        // wrapping and is skipped for an empty list. Going backwards again leaves a repeated uuid
        // at its first place.
        for (size_t index = uuids.size(); index-- > 0;)
            positions[uuids[index]] = index;
        // Stable, so members that share a uuid keep their present order among themselves.
        std::stable_sort(members.begin(), members.end(), [&](const auto& left, const auto& right) {
            return positions[left->stringForKey(memberUuidKey)] < positions[right->stringForKey(memberUuidKey)];
        });
        station->setObjectsForKey(members, memberKey);
        station->setContainerOrder(2);
        station->setNeedsUpdate(true);
        saved = saveInCurrentBlock(*context);
        MTSyncUtil::setPlaylistSyncDirtyFlag(true);
    });
    return saved;
}

bool MTLibrary::setEpisodesOrder(const std::vector<pf::String>& episodeUuids, const pf::String& stationUuid)
{
    return setOrder(episodeUuids, stationUuid, kPlaylistEpisodes, kEpisodeUuid);
}

bool MTLibrary::setStationShowGroupOrder(const std::vector<pf::String>& showGroupUuids, const pf::String& stationUuid)
{
    return setOrder(showGroupUuids, stationUuid, kPlaylistSettings, kPlaylistSettingUuid);
}

void MTLibrary::markAsSaved(bool saved, const std::vector<pf::String>& episodeUuids)
{
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    performBlockAndWaitWithSave(*context, [&] {
        for (auto& uuid : episodeUuids) {
            auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(*context, uuid);
            if (!episode)
                continue;
            // These episodes are skipped only when saving; clearing the saved mark still applies
            // to them.
            if (saved && (episode->fromMelvik() || episode->isExternalType()))
                continue;
            episode->setSaved(saved);
            // Runs for saving and unsaving alike. A playhead of 40 leads to state 1, a playhead of
            // 10 to state 2.
            if (isBackCatalogItem(*episode)) {
                // Read before the state change and written back after it, so the position holds
                // whatever setPlayState does to it. Passing false leaves saving to the enclosing
                // block, once for the whole list.
                float playhead = episode->playhead();
                setPlayState(isPartiallyPlayedBackCatalogItem(*episode) ? 1 : 2, true, episode, false);
                episode->setPlayhead(playhead);
            }
        }
    });
}

// Played maps to state 0 and unplayed to 2; the partially played state 1 can only be asked for
// through setPlayState.
bool MTLibrary::setPlayed(bool played, bool manually, const std::shared_ptr<MTEpisode>& episode, bool saveChanges)
{
    return setPlayState(played ? 0 : 2, manually, episode, saveChanges);
}

bool MTLibrary::setPlayState(
    int64_t playState, bool manually, const std::shared_ptr<MTEpisode>& episode, bool saveChanges)
{
    if (!episode)
        return false;
    if (auto podcast = episode->podcast())
        podcast->resetGoDark();
    episode->setPlayState(playState, manually, 1);
    // Without a save, true means only that the state was set, and the caller has to save the
    // context.
    if (!saveChanges)
        return true;
    auto context = episode->managedObjectContext();
    return context && saveInCurrentBlock(*context);
}

bool MTLibrary::setPlayed(bool played, bool manually, const pf::String& episodeUuid)
{
    return setPlayState(played ? 0 : 2, manually, episodeUuid);
}

bool MTLibrary::setPlayState(int64_t playState, bool manually, const pf::String& episodeUuid)
{
    auto context = sharedInstance()->mainOrPrivateContext();
    if (!context)
        return false;
    bool result = false;
    context->performBlockAndWait([&] {
        // An unknown uuid hands a null episode to the other overload, which returns false.
        result = setPlayState(
            playState, manually, ManagedObjectContext_MTEpisode::episodeForUuid(*context, episodeUuid), true);
    });
    return result;
}

// An unsaved episode may go at once. A saved one may go only when its feed has dropped it and it
// has no asset URL either.
bool MTLibrary::canDeleteEpisode(const MTEpisode& episode) const
{
    if (!episode.isSaved())
        return true;
    return episode.feedDeleted() && episode.assetURL().isEmpty();
}

void MTLibrary::finishPlayingEpisodeUuid(const pf::String& episodeUuid)
{
    auto context = privateQueueContext();
    if (!context)
        return;
    // The block runs after this method has returned, so it takes the context and the uuid by
    // value.
    context->performBlock([context, episodeUuid] {
        if (auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(*context, episodeUuid)) {
            auto playlists = episode->playlists();
            for (auto& playlist : playlists) {
                playlist->setNeedsUpdate(true);
                playlist->updateUnplayedCount();
            }
        }
        saveInCurrentBlock(*context);
    });
}
