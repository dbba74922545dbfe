/*
 * Turns the raw values and object lists held by the store into typed answers about a station, and
 * keeps two stored facts about it current: the needs-update bit and the unplayed count. Both
 * updates read the stored value first and write only on a difference, so repeating one leaves the
 * object unmodified. Relationship reads go through one casting helper and hand back fresh vectors.
 */
#include "podcasts/Classes/Database/MTPlaylist.h"

#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"

#include <algorithm>
#include <limits>

namespace {

// Played means play state 0; a partially played episode still counts as unplayed, as in the episode predicates.
constexpr int64_t playedState = 0;

// Keeps the order of the input and drops every entry that is null or of another class, so the
// result can be shorter than the relationship.
template <typename T> std::vector<std::shared_ptr<T>> typed(const std::vector<pf::ManagedObjectRef>& objects)
{
    std::vector<std::shared_ptr<T>> result;
    result.reserve(objects.size());
    for (auto& object : objects) {
        if (auto typedObject = std::dynamic_pointer_cast<T>(object))
            result.push_back(std::move(typedObject));
    }
    return result;
}

} // namespace

int32_t MTPlaylist::containerOrder() const
{
    // The template argument is explicit because the stored value is 64-bit and the limits are
    // 32-bit. Clamping keeps the sign: 3000000000 becomes 2147483647, where a plain narrowing
    // would give -1294967296.
    return std::clamp<int64_t>(
        integer(kPlaylistContainerOrder), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

std::vector<std::shared_ptr<MTEpisode>> MTPlaylist::episodes() const
{
    return typed<MTEpisode>(objectsForKey(kPlaylistEpisodes));
}

std::vector<std::shared_ptr<MTPodcast>> MTPlaylist::podcasts() const
{
    return typed<MTPodcast>(objectsForKey(kPlaylistPodcasts));
}

std::vector<std::shared_ptr<MTPodcastPlaylistSettings>> MTPlaylist::settings() const
{
    return typed<MTPodcastPlaylistSettings>(objectsForKey(kPlaylistSettings));
}

std::shared_ptr<MTPodcastPlaylistSettings> MTPlaylist::defaultSettings() const
{
    // Null both when no object is set and when the object is of another class.
    return std::dynamic_pointer_cast<MTPodcastPlaylistSettings>(objectForKey(kPlaylistDefaultSettings));
}

bool MTPlaylist::needsUpdate() const
{
    return flags() & (int64_t(1) << kMTPlaylistFlagNeedsUpdate);
}

void MTPlaylist::setNeedsUpdate(bool state)
{
    int64_t current = flags();
    int64_t mask = int64_t(1) << kMTPlaylistFlagNeedsUpdate;
    // Leaving early matters because MTPodcast marks its stations often; a bit that is already
    // right causes no write.
    if (bool(current & mask) == state)
        return;
    // Only bit 5 (mask 32) moves and the others are carried over: clearing it in 33 leaves 1,
    // setting it in 1 gives 33.
    setFlags(state ? (current | mask) : (current & ~mask));
}

void MTPlaylist::updateUnplayedCount()
{
    int64_t count = 0;
    // Reads the play state by key, so no cast to MTEpisode is needed. An episode without a play
    // state falls back to played: states 0, 1, 2 and one missing give a count of 2.
    for (auto& episode : objectsForKey(kPlaylistEpisodes)) {
        if (episode->integerForKey(kEpisodePlayState).value_or(playedState) != playedState)
            ++count;
    }
    if (count != unplayedCount())
        setUnplayedCount(count);
}

pf::PredicateRef MTPlaylist::topLevelPlaylistsPredicate()
{
    // Each %K is filled with an attribute key, while the zeros are part of the format; the hidden
    // flag is compared as a number.
    return pf::Predicate::withFormat("%K = 0 AND %K = 0", kPlaylistMediaLibraryId, kPlaylistHidden);
}
