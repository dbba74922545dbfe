#pragma once

#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MTEpisode;
class MTPodcast;
class MTPodcastEpisodeStates;

// The library's rules for what to play next. Each operation waits on the given context, so any thread may call it;
// nested calls from inside a block of that context run at once. The explicit-content value is passed on unchanged.
class MTRecencyUtil {
public:
    static std::shared_ptr<MTEpisode> nextEpisodeToPlayForPodcastUuid(
        const pf::String& podcastUuid, pf::ManagedObjectContext&);
    // Chooses by the podcast's playbackNewestToOldest: the episodic rule when set, else the serial rule.
    static std::shared_ptr<MTEpisode> nextEpisodeToPlayForPodcastUuid(
        const pf::String& podcastUuid, int64_t excludeExplicit, pf::ManagedObjectContext&);
    // The same, handing back the read the rules made of the podcast's episodes (none when they made none): it holds
    // for the caller's next questions about them in the same block of the context, while nothing changes there.
    static std::shared_ptr<MTEpisode> nextEpisodeToPlayForPodcastUuid(const pf::String& podcastUuid,
        int64_t excludeExplicit, pf::ManagedObjectContext&, std::optional<MTPodcastEpisodeStates>* statesRead);
    static std::shared_ptr<MTEpisode> nextEpisodeForSerialPodcastUuid(
        const pf::String& podcastUuid, int64_t excludeExplicit, pf::ManagedObjectContext&);
    static std::shared_ptr<MTEpisode> nextEpisodeForEpisodicPodcastUuid(
        const pf::String& podcastUuid, int64_t excludeExplicit, pf::ManagedObjectContext&);

    // Walks the recently played podcasts on the calling thread; each podcast waits on its own context.
    static std::shared_ptr<MTEpisode> episodeToResumeWithContext(pf::ManagedObjectContext&);
    // 0: all of them.
    static std::vector<std::shared_ptr<MTEpisode>> episodesForListenNowWithContext(
        pf::ManagedObjectContext&, int64_t limit);

    static std::vector<std::shared_ptr<MTPodcast>> recentlyPlayedPodcastsWithContext(pf::ManagedObjectContext&);
    static std::vector<std::shared_ptr<MTPodcast>> recentlyPlayedPodcastsWithContext(
        pf::ManagedObjectContext&, int64_t limit);
    static std::vector<std::shared_ptr<MTPodcast>> recentlyPlayedPodcastsWithContext(
        pf::ManagedObjectContext&, int64_t limit, const std::vector<pf::String>& uuidsToExclude);
    // watchedAtTheEnd puts the podcasts whose next episode is their latest one, played, after the others and leaves
    // out the podcasts without a next episode.
    static std::vector<std::shared_ptr<MTPodcast>> recentlyPlayedPodcastsWithContext(
        pf::ManagedObjectContext&, int64_t limit, const std::vector<pf::String>& uuidsToExclude, bool watchedAtTheEnd);

    // The next-episode cursor of a podcast (MTPodcast::updateCursorPosition), waiting on the podcast's context.
    static bool updateCursorPositionForPodcast(MTPodcast&, bool save);
    // Makes MTPodcast::updateCursorPosition use the cursor above; called once from the bundle's load hook.
    static void installCursorUpdater();
};
