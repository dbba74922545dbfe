#include "tools/podcast-library/ContainerWriter.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Run {
    int status { -1 };
    std::string out;
};

// Runs the tool with the arguments (quoted for the shell), its standard error dropped.
Run runTool(const std::string& arguments)
{
    Run run;
    std::string command = std::string("'") + LIBRARY_PROCESSORS_TOOL + "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    size_t read;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.out.append(buffer.data(), read);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class LibraryProcessorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "library-processors-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    fs::path m_folder;
};

TEST_F(LibraryProcessorsTest, CountsAGeneratedLibraryAndPrintsItsTexts)
{
    LibraryOptions options;
    options.outputPath = (m_folder / "Containers").string();
    options.shows = 6;
    options.episodesPerShow = 10;
    options.stations = 0;
    ContainerWriter writer(options);
    std::string error;
    ASSERT_TRUE(writer.write(&error)) << error;
    size_t visible = 0;
    for (auto& show : writer.plan().shows)
        visible += !show.hidden;

    auto run = runTool("--container '" + options.outputPath + "' --shows 2");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("derived-property processor: " + std::to_string(visible) + " of " + std::to_string(visible)
                  + " visible shows counted (6 in the library)"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("agrees with the store's own counting for every show: yes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("10 Episodes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("detail page of "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("feed tab: [Section: Feed (10)]"), std::string::npos) << run.out;
}

TEST_F(LibraryProcessorsTest, RefusesBadArgumentsAndMissingLibraries)
{
    EXPECT_EQ(runTool("").status, 2);
    EXPECT_EQ(runTool("--shows").status, 2);
    EXPECT_EQ(runTool("--container x --shows many").status, 2);
    EXPECT_EQ(runTool("--frobnicate").status, 2);
    EXPECT_EQ(runTool("--help").status, 0);
    EXPECT_EQ(runTool("--container '" + (m_folder / "empty").string() + "'").status, 1);
}

} // namespace
