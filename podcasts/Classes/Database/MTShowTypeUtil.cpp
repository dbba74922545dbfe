/*
 * Maps a show-type word to its number and writes a settings bundle onto a podcast. The overload
 * taking a uuid does the lookup, the copy and the save in one block on the context's queue, and
 * relies on the other overload's result to know whether there is anything to save.
 */
#include "podcasts/Classes/Database/MTShowTypeUtil.h"

#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"

int64_t MTShowTypeUtil::showTypeFromString(const pf::String& word)
{
    if (word.isNull())
        return kMTShowTypeNone;
    if (word.equalsIgnoringCase("serial"))
        return kMTShowTypeSerial;
    if (word.equalsIgnoringCase("episodic"))
        return kMTShowTypeEpisodic;
    if (word.equalsIgnoringCase("current"))
        return kMTShowTypeTimely;
    return kMTShowTypeNone;
}

bool MTShowTypeUtil::applySettings(const MTShowSettings& settings, const std::shared_ptr<MTPodcast>& podcast)
{
    if (!podcast)
        return false;
    podcast->setSortAscending(settings.episodeOrderAscending());
    // The two flags are kept opposite: an ascending bundle gives sortAscending true and
    // playbackNewestToOldest false.
    podcast->setPlaybackNewestToOldest(!settings.episodeOrderAscending());
    podcast->setAutoDownloadType(settings.downloadEpisodes());
    podcast->setDeletePlayedEpisodes(settings.deletePlayedEpisodes());
    podcast->setEpisodeLimit(settings.episodeLimit());
    podcast->setUpdateInterval(settings.updateInterval());
    return true;
}

void MTShowTypeUtil::applySettings(const std::shared_ptr<MTShowSettings>& settings, const pf::String& podcastUuid)
{
    if (!settings)
        return;
    auto context = MTDB::sharedInstance()->mainOrPrivateContext();
    if (!context)
        return;
    // Waiting lets the block use the arguments by reference; lookup, changes and save share the
    // block so that no other work on the context's queue comes between them.
    context->performBlockAndWait([&] {
        auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(*context, podcastUuid);
        if (applySettings(*settings, podcast))
            ManagedObjectContext_MTAdditions::saveInCurrentBlock(*context);
    });
}
