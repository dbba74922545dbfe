#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "tools/podcast-library/LibraryPlan.h"

#include <string>
#include <unordered_set>

// What a generated library holds: counts of every kind of show and episode, and samples that requests can name.
// The database writer reports each show and episode as it writes them; --summary prints the result as JSON.
class LibrarySummary {
public:
    explicit LibrarySummary(const LibraryPlan&);

    void noteShow(const LibraryPlan::Show&);
    void noteEpisode(const LibraryPlan::Show&, const LibraryPlan::Episode&);
    void noteStation(const LibraryPlan::Station&, size_t episodeCount);
    void noteSnapshot(size_t shows, size_t stations, size_t revisions);

    int64_t count(const std::string& name) const;
    // One JSON object (no trailing newline).
    std::string json(const std::string& containerPath) const;

    static std::string jsonFromValue(const pf::Value&);

private:
    void add(const char* name, int64_t amount = 1);

    const LibraryPlan& m_plan;
    pf::Dictionary m_counts;
    std::unordered_set<size_t> m_sampleShows;
    pf::Array m_shows;
    pf::Array m_episodes;
    pf::Array m_stations;
};
