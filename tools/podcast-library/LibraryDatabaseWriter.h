#pragma once

#include "tools/podcast-library/LibraryPlan.h"
#include "tools/podcast-library/LibrarySummary.h"

#include <functional>
#include <string>

// Writes a plan into a new library database through the platform's persistence with the library's object model:
// categories, shows with their category links and episodes, then stations with their per-show settings. Values are
// stored as the podcast app keeps them (primitive stores, no library side effects). Saves go in batches, each one
// transaction, and the context forgets what it saved, so memory stays flat however large the library.
class LibraryDatabaseWriter {
public:
    // Called after each batch with the episodes written so far.
    using Progress = std::function<void(int64_t written, int64_t total)>;

    LibraryDatabaseWriter(const LibraryPlan&, LibrarySummary&, Progress = nullptr);

    // The store file at path (its folder must exist, the file must not). False with a message on failure.
    bool write(const std::string& path, std::string* error);

    // Objects inserted per save.
    static constexpr size_t batchSize = 25000;

private:
    const LibraryPlan& m_plan;
    LibrarySummary& m_summary;
    Progress m_progress;
};
