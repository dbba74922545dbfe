#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/String.h"
#include "platform/persistence/Predicate.h"

#include <cstdint>
#include <memory>
#include <optional>

class MTPodcast;

// Display texts of a podcast's episode counts and of the time its feed last changed, and a few counting queries.
// The texts come from the main bundle's default string table (a missing text shows its key); counts in "%@"
// formats are written with the current locale's digits and grouping. The texts may be built on any thread.
class MTPodcastUtil {
public:
    static pf::String stringForEpisodeCount(int64_t count);
    // No zero form: 0 takes the plural format.
    static pf::String stringForMostRecentEpisodeCount(int64_t count);
    static pf::String stringForUnplayedEpisodeCount(int64_t count)
    {
        return stringForUnplayedEpisodeCount(count, false);
    }
    static pf::String stringForUnplayedEpisodeCount(int64_t count, bool titleCase);
    static pf::String stringForSavedEpisodeCount(int64_t count);
    static pf::String stringForNewEpisodeCount(int64_t count) { return stringForNewEpisodeCount(count, false); }
    static pf::String stringForNewEpisodeCount(int64_t count, bool titleCase);
    static pf::String stringForEpisodesInFeedCount(int64_t count);
    // The long unplayed text without saved episodes, else "<n> unplayed, <saved text>".
    static pf::String stringForUnplayedEpisodeCount(uint64_t unplayedCount, uint64_t savedEpisodeCount);

    // Null for a podcast or date of none. Runs on the podcast's context's queue.
    static pf::String stringForBrelmFeedLastChangedForPodcast(const MTPodcast&);
    static pf::String stringForBrelmFeedLastChangedForDate(const std::optional<pf::Date>&);

    // Episodes matching the predicate, counted (or their titles, newest first) on the library's main-or-private
    // context; both wait for that context. 0 and an empty list without a library.
    static uint64_t episodeCountForPredicate(const pf::PredicateRef&);
    static pf::Array episodeTitlesForPredicate(const pf::PredicateRef&);
    // The count kept by the derived-property processor; 0 while it has none.
    static uint64_t countOfUnplayedEpisodesForPodcastUuid(const pf::String& podcastUuid);
};
