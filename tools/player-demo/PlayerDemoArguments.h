#pragma once

#include <string>
#include <vector>

// The command line of player-demo: [--scenario FILE] [--seconds N] [--sleep-timer S] [--verbose] [--help].
struct PlayerDemoArguments {
    // Longest play or sleep timer the command line may ask for, in media seconds.
    static constexpr double maximumSeconds = 86400;

    std::string scenarioPath; // empty: not given
    double seconds { 230 };
    double sleepTimer { 0 }; // 0: none
    bool help { false };
    // The engine's log lines to standard error.
    bool verbose { false };

    // False with a one-line reason for an unknown word, a missing value or a value that is not a number of seconds
    // from 0 to maximumSeconds ("--seconds abc" is refused, not read as 0).
    static bool parse(const std::vector<std::string>& words, PlayerDemoArguments&, std::string& error);
    static const char* usage();
};
