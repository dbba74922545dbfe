#pragma once

#include "tools/podcast-library/LibraryOptions.h"
#include "tools/podcast-library/LibraryPlan.h"
#include "tools/podcast-library/LibrarySummary.h"

#include <functional>
#include <string>

// Lays out a container root for the options: the podcast app's data container with the snapshot property lists,
// its bundle naming the library model, and its shared group container with the library database and the shared
// preferences suite. Everything is written into a temporary sibling of the output folder and moved into place at
// the end (swapped with an earlier output in one step), so a failed run leaves nothing behind, a killed run never
// leaves the folder without a whole library, and a reader never sees half a library. A later run removes the
// staging folders that killed runs left.
class ContainerWriter {
public:
    // A line of progress for standard error; called only on large runs.
    using ProgressLine = std::function<void(const std::string&, bool final)>;

    explicit ContainerWriter(const LibraryOptions&, ProgressLine = nullptr);

    // False with a message when the library cannot be written; nothing is left behind then.
    bool write(std::string* error);

    const LibraryPlan& plan() const { return m_plan; }
    const LibrarySummary& summary() const { return m_summary; }
    // The absolute output folder.
    const std::string& outputPath() const { return m_outputPath; }

    // Written at the top of every output: the mark that lets a later run replace the folder.
    static constexpr const char* markerFileName = ".podcast-library";
    // Runs with at least this many episodes report their progress.
    static constexpr int64_t progressThreshold = 50000;

private:
    bool writeContents(const std::string& root, std::string* error);

    LibraryOptions m_options;
    ProgressLine m_progress;
    LibraryPlan m_plan;
    LibrarySummary m_summary;
    std::string m_outputPath;
};
