#include "tests/e2e/HostProcess.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

hostprocess::Run runTool(const std::vector<std::string>& words)
{
    return hostprocess::runHost(PLAYER_DEMO_TOOL, words);
}

// Scenarios and command lines that the tool once played as something else: each is refused before anything plays,
// with the field or the option named.
TEST(PlayerDemo, RefusesWrongTypedScenariosAndSecondsBeforePlaying)
{
    const std::string corpus = VOXLET_SOURCE_DIR "/fuzz/corpus/player_scenario_json/";
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* says;
    };
    const Case cases[] = {
        { { "--scenario", corpus + "pd-duration-string.json" }, 1,
            "assets[0].duration must be a number of seconds from 0 to 604800, not \"long\"" },
        { { "--scenario", corpus + "pd-event-at-string.json" }, 1,
            "assets[0].events[0].at must be a number of seconds from 0 to 604800, not \"soon\"" },
        { { "--scenario", corpus + "pd-event-status-unknown.json" }, 1,
            "assets[0].events[0].status must be \"unknown\", \"ready\" or \"failed\", not \"exploded\"" },
        { { "--scenario", corpus + "episode.json", "--seconds", "abc" }, 2,
            "--seconds takes a number of seconds from 0 to 86400, not 'abc'" },
        { { "--scenario", corpus + "episode.json", "--sleep-timer", "-5" }, 2,
            "--sleep-timer takes a number of seconds from 0 to 86400, not '-5'" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.words.back());
        auto run = runTool(testCase.words);
        EXPECT_EQ(run.status, testCase.status) << run.err;
        EXPECT_NE(run.err.find(testCase.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("MediaItemDidChange"), std::string::npos) << "nothing plays: " << run.out;
    }
}

TEST(PlayerDemo, PlaysAScenarioOfTheRightShape)
{
    auto run = runTool(
        { "--scenario", VOXLET_SOURCE_DIR "/fuzz/corpus/player_scenario_json/episode.json", "--seconds", "2" });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("interview.m4a"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("done:"), std::string::npos) << run.out;
}

} // namespace
