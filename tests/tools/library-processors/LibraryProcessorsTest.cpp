/*
 * Runs the library-processors tool as a separate process on libraries generated into a temporary
 * folder, and judges it by its exit status and its two output streams. The fixture's writeLibrary
 * makes a library with ContainerWriter and keeps the writer, whose plan supplies the expected
 * count of visible shows. One test checks the printed results and one the refused command lines.
 * The last locks or damages the database for each case, then compares the bytes of its folder from
 * before and after the run.
 */
#include "tests/e2e/HostProcess.h"
#include "tools/podcast-library/ContainerWriter.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs the tool with the words, after `prefix` (a command that runs it as another user).
hostprocess::Run runTool(const std::vector<std::string>& words, const std::string& prefix = "")
{
    return hostprocess::runHost(LIBRARY_PROCESSORS_TOOL, words, prefix);
}

// Gives each test a folder of its own. The fixture owns the writer, so the pointer that
// writeLibrary hands out stays valid until writeLibrary is called again or the fixture is
// destroyed; callers must not delete it.
class LibraryProcessorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "library-processors-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, and m_folder can be
        // set only after it has run.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override
    {
        // With an error code passed in, a folder that cannot be removed is ignored instead of
        // throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // A library of six shows of ten episodes each, no stations, under m_folder/Containers.
    LibraryOptions writeLibrary(ContainerWriter** written = nullptr)
    {
        LibraryOptions options;
        options.outputPath = (m_folder / "Containers").string();
        options.shows = 6;
        options.episodesPerShow = 10;
        options.stations = 0;
        m_writer = std::make_unique<ContainerWriter>(options);
        std::string error;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // function returns one; a failed write is reported and the test goes on.
        EXPECT_TRUE(m_writer->write(&error)) << error;
        if (written)
            *written = m_writer.get();
        return options;
    }

    fs::path m_folder;
    std::unique_ptr<ContainerWriter> m_writer;
};

TEST_F(LibraryProcessorsTest, CountsAGeneratedLibraryAndPrintsItsTexts)
{
    ContainerWriter* writer = nullptr;
    LibraryOptions options = writeLibrary(&writer);
    ASSERT_TRUE(writer);
    size_t visible = 0;
    // Adds 1 for each show that is not hidden. If the plan hid one of the six, the text expected
    // below would be "5 of 5 visible shows counted (6 in the library)".
    for (auto& show : writer->plan().shows)
        visible += !show.hidden;

    auto run = runTool({ "--container", options.outputPath, "--shows", "2" });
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
    // Status 2 means the command line was refused; status 1, in the last check, means the words
    // were fine but the folder they name was never created.
    EXPECT_EQ(runTool({}).status, 2);
    EXPECT_EQ(runTool({ "--shows" }).status, 2);
    EXPECT_EQ(runTool({ "--container", "x", "--shows", "many" }).status, 2);
    EXPECT_EQ(runTool({ "--frobnicate" }).status, 2);
    EXPECT_EQ(runTool({ "--help" }).status, 0);
    EXPECT_EQ(runTool({ "--container", (m_folder / "empty").string() }).status, 1);
}

// The library's files as they lie: every name in the database's folder with its bytes.
std::map<std::string, std::string> filesBeside(const fs::path& database)
{
    // Directory order is unspecified; a map sorted by name makes two snapshots comparable, and a
    // file added, removed or changed makes them unequal.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(database.parent_path()))
        files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

// A library the tool must refuse before it opens it: it says why on standard error, exits with 1, prints nothing,
// and leaves the database and its folder exactly as they were (no "-wal" or "-shm" made, no page written).
TEST_F(LibraryProcessorsTest, RefusesALibraryItCannotWriteOrThatIsDamagedAndLeavesItAsItWas)
{
    LibraryOptions options = writeLibrary();
    fs::path database;
    // The writer decides how deep the database lies, so it is searched for by name; the assertion
    // below stops the test if it is not found.
    for (const auto& entry : fs::recursive_directory_iterator(options.outputPath)) {
        if (entry.path().filename() == "MTLibrary.sqlite")
            database = entry.path();
    }
    ASSERT_FALSE(database.empty());
    const std::string pristine = readFile(database);
    const std::string noise = readFile(VOXLET_SOURCE_DIR "/fuzz/corpus/library_files/noise-4k.bin");
    // The noise must be exactly one 4096-byte page, so that putting it over a page keeps the
    // file's length and leaves the other pages intact.
    ASSERT_EQ(noise.size(), 4096u);
    const size_t pages = pristine.size() / 4096;
    // With at least 8 pages, the damaged ones (1, pages / 2 and pages - 1) are three different
    // pages: 1, 4 and 7 for a file of eight.
    ASSERT_GE(pages, 8u);
    // Root writes anywhere: the unwritable cases run the tool as an unprivileged user.
    const std::string unprivileged = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    // mkdtemp makes a folder that only its owner can enter. The unprivileged user must be able to
    // reach the library, or the tool would fail for a reason other than the one under test.
    for (const fs::path& folder : { m_folder, fs::path(options.outputPath) })
        fs::permissions(folder,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
    // An open folder lets the other user create files beside the database; a closed one lets only
    // the owner do so.
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto folderOpen = fs::perms::all;
    const auto folderClosed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
        | fs::perms::others_read | fs::perms::others_exec;

    // One state of the library and the refusal it must cause. Pages count from 0, so 1 is the
    // second page; the first page cannot be damaged by this table, as 0 is taken.
    struct Case {
        const char* name;
        fs::perms databasePermissions;
        fs::perms folderPermissions;
        std::string prefix;
        size_t damagedPage; // 0: none
        const char* says;
    };
    // The damage cases keep the database and its folder writable for the owner and run without a
    // prefix, so permissions cannot be what makes the tool refuse.
    const Case cases[] = {
        { "a library in a folder it cannot write", readOnly, folderClosed, unprivileged, 0,
            "the library cannot be written: " },
        { "a read-only database in a folder it can write", readOnly, folderOpen, unprivileged, 0,
            "the library cannot be written: " },
        { "4 KB of noise over the middle of the database", fs::perms::owner_read | fs::perms::owner_write, folderClosed,
            "", pages / 2, "the library database is damaged: " },
        { "4 KB of noise over the second page", fs::perms::owner_read | fs::perms::owner_write, folderClosed, "", 1,
            "the library database is damaged: " },
        { "4 KB of noise over the last page", fs::perms::owner_read | fs::perms::owner_write, folderClosed, "",
            pages - 1, "the library database is damaged: " },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A previous case may have left the database read-only, and without root it could not then
        // be truncated and rewritten.
        fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write);
        std::string bytes = pristine;
        if (testCase.damagedPage)
            bytes.replace(testCase.damagedPage * 4096, 4096, noise);
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the permissions change and the snapshot is taken.
        std::ofstream(database, std::ios::binary | std::ios::trunc) << bytes;
        fs::permissions(database, testCase.databasePermissions);
        fs::permissions(database.parent_path(), testCase.folderPermissions);
        // Taken after the damage and the permissions are in place, so that any difference found
        // later arose during the run.
        const auto before = filesBeside(database);

        auto run = runTool({ "--container", options.outputPath }, testCase.prefix);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(std::string("library-processors: ") + testCase.says), std::string::npos) << run.err;
        // The C++ runtime may print these words when an exception goes uncaught; the refusal has
        // to be an orderly exit.
        EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
        EXPECT_TRUE(filesBeside(database) == before) << "the library's files changed";
        fs::permissions(database.parent_path(), folderClosed);
    }
}

} // namespace
