/*
 * Runs the player-demo tool as a separate process and checks its exit status and what it prints on
 * each stream. runTool serves the refusals and one short playback, while runDemo isolates the tool
 * in a temporary folder with two environment variables removed, for the tests that look at the
 * report or the log closely. Between them they require bad input to be refused before playback,
 * reports to repeat exactly, and the engine log to stay out of standard output.
 */
#include "tests/e2e/HostProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TemporaryFolder.h"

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
    // A fault inside the scenario file gives status 1, a bad option value status 2. The option
    // cases use episode.json, which the next test plays with success, so only the option can be
    // the cause.
    const Case cases[] = {
        { { "--scenario", corpus + "pd-duration-string.json" }, 1,
            "assets[0].duration must be a number of seconds from 0 to 604800, not \"long\"" },
        { { "--scenario", corpus + "pd-event-at-string.json" }, 1,
            "assets[0].events[0].at must be a number of seconds from 0 to 604800, not \"soon\"" },
        { { "--scenario", corpus + "pd-event-status-unknown.json" }, 1,
            "assets[0].events[0].status must be \"unknown\", \"ready\" or \"failed\", not \"exploded\"" },
        { { "--scenario", corpus + "pd-video-scrub-to-out-of-range.json" }, 1,
            "video.scrubTo must be a number from 0 to 1, not 2" },
        { { "--scenario", corpus + "episode.json", "--seconds", "abc" }, 2,
            "--seconds takes a number of seconds from 0 to 86400, not 'abc'" },
        { { "--scenario", corpus + "episode.json", "--sleep-timer", "-5" }, 2,
            "--sleep-timer takes a number of seconds from 0 to 86400, not '-5'" },
    };
    for (const auto& testCase : cases) {
        // The last word tells the cases apart: the scenario's path in the first four, the bad
        // value in the other two.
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
    // Status 0, the asset's name and the closing "done:" line together show that the scenario was
    // accepted and played through to the report's end.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("interview.m4a"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("done:"), std::string::npos) << run.out;
}

} // namespace

namespace {

// Runs the program from a folder of its own, so that nothing it finds can come from the repository's root.
testsupport::ProgramRun runDemo(const std::vector<std::string>& arguments)
{
    // A local that outlives the call below, so the folder object still exists while the program
    // runs in it.
    testsupport::TemporaryFolder folder;
    testsupport::ProgramOptions options;
    options.folder = folder.path();
    // Settings from the environment of whoever runs the tests must not reach the tool, since whole
    // reports are compared.
    options.unset = { "VOXLET_LOG_FILE", "VOXLET_AV_SCENARIO" };
    return testsupport::runProgram(PLAYER_DEMO_TOOL, arguments, options);
}

} // namespace

TEST(PlayerDemo, TwoRunsOfTheSameScenarioPrintTheSameReport)
{
    auto first = runDemo({ "--seconds", "60" });
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("chapter started: time chapter \"Welcome\""), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("done:"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("gvframeworks"), std::string::npos) << "no log line in the report:\n" << first.out;
    EXPECT_TRUE(first.err.empty()) << first.err;
    // The first run is number 1, so run + 2 labels these 2 and 3. Each is compared with the first,
    // character for character.
    for (int run = 0; run < 2; ++run) {
        auto again = runDemo({ "--seconds", "60" });
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, first.out) << "run " << run + 2;
    }
}

// The counterpart of the quiet runs above, which must leave standard error empty: the log now
// appears there, and the report still holds none of it.
TEST(PlayerDemo, VerboseSendsTheEngineLogToStandardError)
{
    auto run = runDemo({ "--seconds", "2", "--verbose" });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("com.vornel.podcasts.gvframeworks:Player"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("gvframeworks"), std::string::npos) << run.out;
}

TEST(PlayerDemo, TheVideoScenarioShowsTheOverlayScrubsHidesItAndSleeps)
{
    // The sleep timer of 15 seconds ends before the 20 seconds of play do, so the pause has to be
    // reported ahead of "done:".
    const std::vector<std::string> words { "--scenario", VOXLET_SOURCE_DIR "/tools/player-demo/scenarios/video.json",
        "--seconds", "20", "--sleep-timer", "15" };
    auto first = runDemo(words);
    ASSERT_EQ(first.status, 0) << first.err;
    // In this order, each at its instant.
    const char* lines[] = {
        "[   0.00] video: overlay shown",
        "[   3.00] video: scrub begins",
        "[   5.00] video: scrub ends, playhead 120.00 s",
        "[  10.00] video: overlay hidden",
        "GVAVPlayerNotification_StateDidChange (paused)",
        "done:",
    };
    // Each search starts where the previous line was found, so a line that occurs only earlier
    // counts as missing. If "scrub ends" were printed before "scrub begins" and not again, its
    // search would find nothing.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = first.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << first.out;
        at = found;
    }
    // The loop has already found the text, so equal first and last positions mean that it occurs
    // exactly once.
    EXPECT_EQ(first.out.find("overlay hidden"), first.out.rfind("overlay hidden")) << "hidden once";
    auto again = runDemo(words);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
}
