/*
 * Builds lists of sort keys in which the first key decides and the later ones only break ties.
 */
#include "podcasts/Classes/Database/MTEpisode.h"

// episodeLevel is 0 for a podcast's newest episode and grows with age, so "ascending" levels run newest first.

std::vector<pf::SortDescriptor> MTEpisode::sortDescriptorsForPubDateAscending(bool ascending)
{
    // Level takes the opposite direction to the date because it grows with age: with ascending
    // true, the episode with the higher level, the older one, comes first on equal dates.
    return { { kEpisodePubDate, ascending }, { kEpisodeLevel, !ascending }, { kEpisodeTitle, true } };
}

std::vector<pf::SortDescriptor> MTEpisode::sortDescriptorsForLastDatePlayedAscending(bool ascending)
{
    return { { kEpisodeLastDatePlayed, ascending }, { kEpisodeLevel, !ascending }, { kEpisodeTitle, true } };
}

std::vector<pf::SortDescriptor> MTEpisode::sortDescriptorsForTitle()
{
    return { { kEpisodeTitle, true }, { kEpisodeLastDatePlayed, true }, { kEpisodeLevel, true } };
}

std::vector<pf::SortDescriptor> MTEpisode::sortDescriptorsForListenNow()
{
    return { { "podcast.modifiedDate", false }, { kEpisodeLastDatePlayed, true }, { kEpisodeLevel, true } };
}

std::vector<pf::SortDescriptor> MTEpisode::sortDescriptorsForSeasonsWithOldestEpisodesFirst(bool oldestFirst)
{
    // Seasons run from the highest number down whatever the flag says; it turns only the order
    // inside a season.
    return { { kEpisodeSeasonNumber, false }, { kEpisodePubDate, oldestFirst }, { kEpisodeEpisodeNumber, oldestFirst },
        { kEpisodeLevel, !oldestFirst } };
}
