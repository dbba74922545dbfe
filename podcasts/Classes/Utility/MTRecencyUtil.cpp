/*
 * Chooses the episode of a podcast to play next, lists recently played podcasts and moves the
 * listen-now mark to the chosen episode. A podcast with playbackNewestToOldest set follows the
 * episodic rules, any other the serial ones; both try candidates in turn until one is found. The
 * choice runs inside performBlockAndWait on the caller's context, and these blocks nest, since
 * updateCursorPositionForPodcast asks for the next episode from within its own block.
 * installCursorUpdater hands that update to MTPodcast as a function pointer.
 */
#include "podcasts/Classes/Utility/MTRecencyUtil.h"

#include "framework/Utilities/GVLogger.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastEpisodeStates.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"

#include <utility>

namespace {

using EpisodeRef = std::shared_ptr<MTEpisode>;
using PodcastList = std::vector<std::shared_ptr<MTPodcast>>;

// A null episode gives false here and in isUnplayedUserEpisode, so a query's result can be passed
// on without a check.
bool isResumableUserEpisode(const EpisodeRef& episode)
{
    return episode && episode->isPlayheadResumable() && episode->isUserEpisode();
}

bool isUnplayedUserEpisode(const EpisodeRef& episode)
{
    return episode && !episode->isPlayed() && episode->isUserEpisode();
}

// Casts the fetched objects to the wanted class and keeps their order. Null objects and those of
// another class are left out, so the result can be shorter than the input.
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

// The rules of a podcast played newest first, and of one played in order, on the caller's context.
EpisodeRef nextEpisodeOfEpisodicPodcast(const MTPodcast& podcast, int64_t excludeExplicit,
    pf::ManagedObjectContext& ctx, std::optional<MTPodcastEpisodeStates>& states)
{
    // One read of the podcast's episodes answers most of the questions below; what it leaves open is fetched.
    states = MTPodcastEpisodeStates::read(podcast, ctx);
    // An empty optional from the states means they cannot tell, and the podcast is asked instead.
    // An optional that holds a null episode is an answer, returned without a fetch. newestOf and
    // the newer-episode step below work the same way.
    auto mostRecentlyPlayed = [&](const pf::String& excludingUuid) {
        if (states) {
            if (auto answer = states->mostRecentlyPlayedEpisodeExcludingEpisodeUuid(excludingUuid))
                return *answer;
        }
        return podcast.mostRecentlyPlayedEpisodeExcludingEpisodeUuid(excludingUuid, false, excludeExplicit);
    };
    auto newestOf = [&](bool userEpisodes, bool excludePlayed) {
        if (states) {
            if (auto answer = states->newestEpisode(userEpisodes, excludePlayed))
                return *answer;
        }
        if (userEpisodes)
            return excludePlayed ? podcast.newestUserEpisodeNotPlayedExcludingExplicit(excludeExplicit)
                                 : podcast.newestUserEpisodeExcludingExplicit(excludeExplicit);
        return excludePlayed ? podcast.newestEpisodeNotPlayedExcludingExplicit(excludeExplicit)
                             : podcast.newestEpisodeExcludingUuid(pf::String(), excludeExplicit);
    };

    EpisodeRef answer;
    auto lastPlayed = mostRecentlyPlayed(pf::String());
    auto resumable = isResumableUserEpisode(lastPlayed) ? lastPlayed : nullptr;
    // Neither flag is set, so this may be a played episode or one that is not a user episode; the
    // checks below decide whether it can be the answer.
    auto newest = newestOf(false, false);

    // A date of 0 is a date not set.
    double newestDate = 0;
    if (newest)
        newestDate = newest->pubDate() != 0 ? newest->pubDate() : newest->importDate();
    double resumableDate = resumable ? resumable->lastDatePlayed() : 0;

    // Example: an episode was last played at 100 and the newest one, unplayed, has date 200. As
    // 200 > 100, the newest wins; with date 50 the started one is resumed. If either date is 0 the
    // comparison is skipped, and a resumable episode goes first.
    if (newestDate != 0 && resumableDate != 0 && newestDate > resumableDate && isUnplayedUserEpisode(newest))
        answer = newest; // a newer episode appeared since the user last listened
    else if (resumable)
        answer = resumable;
    else if (isUnplayedUserEpisode(newest))
        answer = newest;

    if (!answer && lastPlayed) {
        // Nothing can be newer than the newest episode, so if that was the last one played, the
        // search goes back to the one played before it. That one may be resumable itself, which is
        // why the check is made again.
        if (newest && lastPlayed->uuid() == newest->uuid())
            lastPlayed = mostRecentlyPlayed(newest->uuid());
        if (isResumableUserEpisode(lastPlayed))
            answer = lastPlayed;
        else {
            std::optional<EpisodeRef> newer;
            if (states)
                newer = states->userEpisodeNewerThanEpisode(lastPlayed, true);
            answer = newer ? *newer : podcast.userEpisodeNewerThanEpisode(lastPlayed, true, excludeExplicit);
        }
    }
    // Last resorts: an unplayed user episode, then an unplayed episode of either kind. If neither
    // exists the result is null.
    if (!answer)
        answer = newestOf(true, true);
    if (!answer)
        answer = newestOf(false, true);
    return answer;
}

// Resumes the last played episode, or else takes the user episode after it. Failing that, it tries
// the oldest unplayed user episode, then the oldest user episode even if played, and last an
// episode from the latest season or show.
EpisodeRef nextEpisodeOfSerialPodcast(const MTPodcast& podcast, int64_t excludeExplicit)
{
    EpisodeRef answer;
    auto lastPlayed = podcast.mostRecentlyPlayedEpisodeExcludingExplicit(excludeExplicit);
    if (isResumableUserEpisode(lastPlayed))
        answer = lastPlayed;
    else if (lastPlayed)
        answer = podcast.userEpisodeNewerThanEpisode(lastPlayed, false, excludeExplicit);
    if (!answer)
        answer = podcast.oldestUserEpisodeNotPlayedExcludingExplicit(excludeExplicit);
    if (!answer)
        answer = podcast.oldestUserEpisodeExcludingExplicit(excludeExplicit);
    if (!answer)
        answer = podcast.oldestEpisodeInLatestSeasonOrShowExcludingPlayed(true, excludeExplicit);
    return answer;
}

bool MTPodcastCursorUpdater(MTPodcast& podcast, bool save)
{
    return MTRecencyUtil::updateCursorPositionForPodcast(podcast, save);
}

} // namespace

EpisodeRef MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(const pf::String& podcastUuid, pf::ManagedObjectContext& ctx)
{
    // Passes 0 as the explicit filter. The shorter overloads all lead to the one with statesRead,
    // which does the work.
    return nextEpisodeToPlayForPodcastUuid(podcastUuid, 0, ctx);
}

EpisodeRef MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(
    const pf::String& podcastUuid, int64_t excludeExplicit, pf::ManagedObjectContext& ctx)
{
    return nextEpisodeToPlayForPodcastUuid(podcastUuid, excludeExplicit, ctx, nullptr);
}

EpisodeRef MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(const pf::String& podcastUuid, int64_t excludeExplicit,
    pf::ManagedObjectContext& ctx, std::optional<MTPodcastEpisodeStates>* statesRead)
{
    std::optional<MTPodcastEpisodeStates> states;
    // Cleared before the first return, so the caller never keeps the states of an earlier call. It
    // also stays empty for an unknown podcast and for a serial one, whose rules do not read any
    // states.
    if (statesRead)
        statesRead->reset();
    if (podcastUuid.isNull() || podcastUuid.isEmpty())
        return nullptr;
    EpisodeRef episode;
    ctx.performBlockAndWait([&] {
        auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(ctx, podcastUuid);
        // Leaves the block, not the method; episode is still null and becomes the result.
        if (!podcast)
            return;
        episode = podcast->playbackNewestToOldest()
            ? nextEpisodeOfEpisodicPodcast(*podcast, excludeExplicit, ctx, states)
            : nextEpisodeOfSerialPodcast(*podcast, excludeExplicit);
    });
    if (statesRead)
        *statesRead = std::move(states);
    return episode;
}

// Applies the serial rules whatever the podcast's own playback setting says. An empty uuid is
// logged here, while nextEpisodeToPlayForPodcastUuid returns null for it without a word.
EpisodeRef MTRecencyUtil::nextEpisodeForSerialPodcastUuid(
    const pf::String& podcastUuid, int64_t excludeExplicit, pf::ManagedObjectContext& ctx)
{
    if (podcastUuid.isNull() || podcastUuid.isEmpty()) {
        GVLogger::sharedLogger()->logFile(
            "MTRecencyUtil", 61, "Cannot find default episode for podcast without a podcast uuid.");
        return nullptr;
    }
    EpisodeRef answer;
    ctx.performBlockAndWait([&] {
        if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(ctx, podcastUuid))
            answer = nextEpisodeOfSerialPodcast(*podcast, excludeExplicit);
    });
    return answer;
}

EpisodeRef MTRecencyUtil::nextEpisodeForEpisodicPodcastUuid(
    const pf::String& podcastUuid, int64_t excludeExplicit, pf::ManagedObjectContext& ctx)
{
    if (podcastUuid.isNull() || podcastUuid.isEmpty()) {
        GVLogger::sharedLogger()->logFile(
            "MTRecencyUtil", 106, "Cannot find default episode for podcast without a podcast uuid.");
        return nullptr;
    }
    EpisodeRef answer;
    ctx.performBlockAndWait([&] {
        // Needed only as the place where the episodic rules put what they read; it is dropped with
        // the block.
        std::optional<MTPodcastEpisodeStates> states;
        if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(ctx, podcastUuid))
            answer = nextEpisodeOfEpisodicPodcast(*podcast, excludeExplicit, ctx, states);
    });
    return answer;
}

EpisodeRef MTRecencyUtil::episodeToResumeWithContext(pf::ManagedObjectContext& ctx)
{
    // The order of the list decides: the first podcast with an episode to resume ends the search,
    // and later ones are not asked.
    for (auto& podcast : recentlyPlayedPodcastsWithContext(ctx)) {
        if (auto episode = podcast->episodeToResume())
            return episode;
    }
    return nullptr;
}

std::vector<EpisodeRef> MTRecencyUtil::episodesForListenNowWithContext(pf::ManagedObjectContext& ctx, int64_t limit)
{
    std::vector<EpisodeRef> episodes;
    ctx.performBlockAndWait([&] {
        episodes = typed<MTEpisode>(ManagedObjectContext_MTAdditions::objectsInEntity(ctx, kMTEpisodeEntityName,
            MTEpisode::predicateForListenNow(), MTEpisode::sortDescriptorsForListenNow(), false, limit));
    });
    return episodes;
}

PodcastList MTRecencyUtil::recentlyPlayedPodcastsWithContext(pf::ManagedObjectContext& ctx)
{
    return recentlyPlayedPodcastsWithContext(ctx, 0);
}

PodcastList MTRecencyUtil::recentlyPlayedPodcastsWithContext(pf::ManagedObjectContext& ctx, int64_t limit)
{
    return recentlyPlayedPodcastsWithContext(ctx, limit, {});
}

PodcastList MTRecencyUtil::recentlyPlayedPodcastsWithContext(
    pf::ManagedObjectContext& ctx, int64_t limit, const std::vector<pf::String>& uuidsToExclude)
{
    return recentlyPlayedPodcastsWithContext(ctx, limit, uuidsToExclude, false);
}

PodcastList MTRecencyUtil::recentlyPlayedPodcastsWithContext(
    pf::ManagedObjectContext& ctx, int64_t limit, const std::vector<pf::String>& uuidsToExclude, bool watchedAtTheEnd)
{
    auto predicate = MTPodcast::predicateForAllPodcasts();
    if (!uuidsToExclude.empty()) {
        std::vector<pf::Value> uuids(uuidsToExclude.begin(), uuidsToExclude.end());
        // Excluding in the predicate, not after the fetch, keeps excluded podcasts from using up
        // the limit: with limit 5 and 2 uuids excluded, 5 others can still come back.
        predicate = Predicate_MTAdditions::AND(
            predicate, pf::Predicate::withFormat("NOT (%K IN (%@))", kPodcastUuid, pf::Array(std::move(uuids))));
    }
    PodcastList podcasts;
    ctx.performBlockAndWait([&] {
        podcasts = typed<MTPodcast>(ManagedObjectContext_MTAdditions::objectsInEntity(
            ctx, kMTPodcastEntityName, predicate, MTPodcast::sortDescriptorsForLastDatePlayed(), false, limit));
    });
    if (!watchedAtTheEnd)
        return podcasts;

    // A podcast counts as finished when its next episode is both played and the latest. Fetched as
    // A, B, C, D with A and C finished, the list becomes B, D, A, C. Podcasts without a next
    // episode are left out, so the result can be shorter than what was fetched.
    PodcastList unfinished;
    PodcastList finished;
    for (auto& podcast : podcasts) {
        ctx.performBlockAndWait([&] {
            auto next = nextEpisodeToPlayForPodcastUuid(podcast->uuid(), ctx);
            if (!next)
                return;
            if (next->isPlayed() && next->isLatestEpisodeInPodcast())
                finished.push_back(podcast);
            else
                unfinished.push_back(podcast);
        });
    }
    unfinished.insert(unfinished.end(), finished.begin(), finished.end());
    return unfinished;
}

// Moves the listen-now mark from the episode stored as next to the one chosen now; the stored uuid
// itself is not written here. The result tells whether a mark changed or, when a change is saved,
// whether the save succeeded.
bool MTRecencyUtil::updateCursorPositionForPodcast(MTPodcast& podcast, bool save)
{
    auto ctx = podcast.managedObjectContext();
    if (!ctx)
        return false;
    bool result = false;
    ctx->performBlockAndWait([&] {
        auto next = nextEpisodeToPlayForPodcastUuid(podcast.uuid(), *ctx);
        pf::String current = podcast.nextEpisodeUuid();
        // No next episode is compared as a null string. On a match nothing is touched, and the
        // result stays false.
        if ((next ? next->uuid() : pf::String()) == current)
            return;
        bool changed = false;
        if (auto marked = ManagedObjectContext_MTEpisode::episodeForUuid(*ctx, current);
            marked && marked->listenNowEpisode()) {
            marked->setListenNowEpisode(false);
            changed = true;
        }
        // Writing the mark only where it differs keeps changed false when there is nothing to
        // save, and the save below is then skipped.
        if (next && !next->listenNowEpisode()) {
            next->setListenNowEpisode(true);
            changed = true;
        }
        result = save && changed ? ManagedObjectContext_MTAdditions::saveInCurrentBlock(*ctx) : changed;
    });
    return result;
}

void MTRecencyUtil::installCursorUpdater()
{
    MTPodcast::setCursorUpdater(&MTPodcastCursorUpdater);
}
