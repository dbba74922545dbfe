#pragma once

#include "platform/foundation/Value.h"
#include "tools/podcast-library/LibraryPlan.h"
#include "tools/podcast-library/LibrarySummary.h"

#include <string>

// The podcast app's snapshot property lists of its shows and stations: "PodcastsDB.plist" (the shows and stations
// the library shows, under the library's uuid) and "PodcastsDiff.plist" (the changes that led there: every show and
// station added, then the shows the user removed again, which the library keeps hidden).
class LibrarySnapshotWriter {
public:
    static constexpr const char* snapshotFileName = "PodcastsDB.plist";
    static constexpr const char* changesFileName = "PodcastsDiff.plist";

    static pf::Value snapshot(const LibraryPlan&);
    static pf::Value changes(const LibraryPlan&);

    // Both files into the folder (which must exist). False with a message on failure.
    static bool write(const LibraryPlan&, const std::string& folder, LibrarySummary&, std::string* error);
};
