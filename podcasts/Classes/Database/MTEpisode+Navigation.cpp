/*
 * Tells whether an episode is the latest of its podcast, and carries a change of its listen-now
 * flag over to that podcast. The podcast keeps the uuid of its next episode and a modified date,
 * and both can move when the flag is turned on.
 */
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"

bool MTEpisode::isLatestEpisodeInPodcast() const
{
    auto context = managedObjectContext();
    if (!context)
        return false;
    bool latest = false;
    context->performBlockAndWait([&] {
        pf::String episodeUuid = uuid();
        pf::String latestUuid = MTPodcast::latestEpisodeUuidForPodcastUuid(podcastUuid(), *context);
        // A podcast with no latest episode answers false, whatever this episode's uuid is.
        latest = !latestUuid.isNull() && latestUuid == episodeUuid;
    });
    return latest;
}

void MTEpisode::setListenNowEpisode(bool listenNow)
{
    if (listenNow == listenNowEpisode())
        return;
    notifiedStore(kEpisodeListenNowEpisode, pf::Value(listenNow));
    auto owner = podcast();
    if (!owner)
        return;
    if (!listenNow) {
        // Cleared only while the podcast still points here; if another episode has taken the
        // place, its uuid must stay.
        if (owner->nextEpisodeUuid() == uuid())
            owner->setNextEpisodeUuid(pf::String());
        return;
    }
    if (isLatestEpisodeInPodcast()) {
        // A show played newest first has only caught up when the episode before the latest one is done.
        bool moveDate = true;
        if (owner->playbackNewestToOldest()) {
            auto older = owner->episodeOlderThanEpisode(std::dynamic_pointer_cast<MTEpisode>(shared_from_this()));
            moveDate = older && older->isPlayed();
        }
        if (moveDate)
            owner->setModifiedDate(pubDate());
    }
    if (owner->nextEpisodeUuid() != uuid())
        owner->setNextEpisodeUuid(uuid());
}
