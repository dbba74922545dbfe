#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a run of podcast-library should write, read from its command line.
class LibraryOptions {
public:
    // Defaults make the embedded demo library.
    std::string outputPath;
    int64_t shows { 36 };
    int64_t episodesPerShow { 24 };
    int64_t stations { 4 };
    uint64_t seed { 1 };
    int64_t dataVersion { 31 };
    bool summary { false };
    bool help { false };

    // The arguments after the program name. On a mistake: nullopt and a message in *error.
    static std::optional<LibraryOptions> parse(const std::vector<std::string>& arguments, std::string* error);
    static std::string usage(const std::string& programName);

    // Bounds that keep a typing slip from filling the disk.
    static constexpr int64_t maximumShows = 1000000;
    static constexpr int64_t maximumEpisodesPerShow = 100000;
    static constexpr int64_t maximumEpisodes = 100000000;
    static constexpr int64_t maximumStations = 10000;
};
