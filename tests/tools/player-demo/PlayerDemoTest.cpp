#include "tests/support/RunProgram.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the program from a folder of its own, so that nothing it finds can come from the repository's root.
testsupport::ProgramRun runDemo(const std::vector<std::string>& arguments)
{
    testsupport::TemporaryFolder folder;
    testsupport::ProgramOptions options;
    options.folder = folder.path();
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
    for (int run = 0; run < 2; ++run) {
        auto again = runDemo({ "--seconds", "60" });
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, first.out) << "run " << run + 2;
    }
}

TEST(PlayerDemo, VerboseSendsTheEngineLogToStandardError)
{
    auto run = runDemo({ "--seconds", "2", "--verbose" });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("com.vornel.podcasts.gvframeworks:Player"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("gvframeworks"), std::string::npos) << run.out;
}
