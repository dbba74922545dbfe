/*
 * Checks that reading a whole file accepts only regular files up to a limit, and refuses
 * everything else with an error instead of hanging or filling memory. Makers put an item at a
 * path, and readWithoutBlocking() then runs the read on another thread so that a hang becomes a
 * test failure. A parameterised suite covers the reader directly; the last test sets every
 * unsuitable item before each higher-level reader in the table.
 */
#include "platform/fs/WholeFileReader.h"

#include "platform/foundation/JSONReader.h"
#include "platform/fs/FileManager.h"
#include "platform/plist/PropertyList.h"
#include "tests/platform/fs/TemporaryFolder.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pf::WholeFileReader;
using Outcome = WholeFileReader::Outcome;

// What a test puts at a path.
using Maker = std::function<void(const std::string& path)>;

Maker regular(std::string contents)
{
    return [contents](const std::string& path) { std::ofstream(path, std::ios::binary) << contents; };
}

void fifo(const std::string& path)
{
    // A failed ASSERT leaves only this function, not the test that called it. The tests that run
    // makers therefore look at HasFatalFailure() afterwards.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

void linkToDevZero(const std::string& path)
{
    // Reading this device never reaches an end, so a reader that trusted it to finish would go on
    // filling memory.
    std::filesystem::create_symlink("/dev/zero", path);
}

void folder(const std::string& path)
{
    std::filesystem::create_directory(path);
}

// A file that says it is this long and takes no room.
Maker sparse(uint64_t length)
{
    // ftruncate sets the length without writing data, so even a file of 2^40 bytes is quick to
    // make and takes almost no disk space.
    return [length](const std::string& path) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
        ::close(fd);
    };
}

// Runs the read on a thread of its own; should it block (on a FIFO), a writer that comes and goes lets it return
// and the blocking is reported.
template <typename Read> auto readWithoutBlocking(const std::string& path, Read read, bool& blocked)
{
    // The launch policy is explicit because the default may defer the work, and then no thread
    // would be reading during the wait.
    auto pending = std::async(std::launch::async, read);
    blocked = pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (blocked) {
        // If the reader is stuck opening the FIFO, this open releases it, and the close then shows
        // it the end of the file. O_NONBLOCK keeps this side from hanging in turn: with no reader
        // present the open fails at once, hence the check of fd.
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    // get() waits for the thread to finish, so a stuck read has to be released before this point.
    return pending.get();
}

// One row of the suite: how to make the item, the limit to read with, and the outcome, error code
// and bytes expected.
struct ReaderCase {
    const char* name;
    Maker make;
    uint64_t limit;
    Outcome outcome;
    int code;
    std::string bytes;
};

// googletest prints a parameter with this operator, so a failing case shows up by name.
std::ostream& operator<<(std::ostream& out, const ReaderCase& c)
{
    return out << c.name;
}

class WholeFileReaderCases : public testing::TestWithParam<ReaderCase> { };

TEST_P(WholeFileReaderCases, ReadsOnlyRegularFilesWithinTheLimit)
{
    const ReaderCase& c = GetParam();
    TemporaryFolder folder;
    std::string path = folder.path("item").utf8();
    c.make(path);
    // If the item could not be made, the checks below would judge the wrong thing.
    if (HasFatalFailure())
        return;
    bool blocked = false;
    auto result = readWithoutBlocking(
        path, [&] { return WholeFileReader::read(path, c.limit); }, blocked);
    EXPECT_FALSE(blocked);
    // Compared as numbers so that a mismatch prints readable values.
    EXPECT_EQ(static_cast<int>(c.outcome), static_cast<int>(result.outcome));
    EXPECT_EQ(c.code, result.code);
    EXPECT_EQ(c.bytes, std::string(result.view()));
}

// The limit is inclusive: with a limit of 5, "12345" is read and "123456" refused. The sparse case
// asks for 2^40 bytes against a limit of 2^30. The missing file's maker does nothing, so its path
// stays empty. Folders and other special files share one outcome and differ only in the code,
// EISDIR or EINVAL. Names use underscores because googletest allows only letters, digits and
// underscores in them.
INSTANTIATE_TEST_SUITE_P(WholeFileReader, WholeFileReaderCases,
    testing::Values(ReaderCase { "a_file", regular("contents"), 100, Outcome::Read, 0, "contents" },
        ReaderCase { "an_empty_file", regular(""), 100, Outcome::Read, 0, "" },
        ReaderCase { "a_file_at_the_limit", regular("12345"), 5, Outcome::Read, 0, "12345" },
        ReaderCase { "a_file_past_the_limit", regular("123456"), 5, Outcome::TooLarge, EFBIG, "" },
        ReaderCase { "a_sparse_file_past_the_limit", sparse(uint64_t(1) << 40), uint64_t(1) << 30, Outcome::TooLarge,
            EFBIG, "" },
        ReaderCase { "a_missing_file", [](const std::string&) {}, 100, Outcome::CannotOpen, ENOENT, "" },
        ReaderCase { "a_folder", folder, 100, Outcome::NotRegularFile, EISDIR, "" },
        ReaderCase { "a_FIFO", fifo, 100, Outcome::NotRegularFile, EINVAL, "" },
        ReaderCase { "a_link_to_dev_zero", linkToDevZero, 100, Outcome::NotRegularFile, EINVAL, "" }),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(WholeFileReader, NamesEachFailure)
{
    TemporaryFolder folder;
    std::string path = folder.path("fifo").utf8();
    fifo(path);
    EXPECT_EQ("Not a regular file", WholeFileReader::read(path, 100).reason());
    EXPECT_EQ("Is a directory", WholeFileReader::read(folder.path().utf8(), 100).reason());
    // An empty path is reported just like a missing file.
    EXPECT_EQ("No such file or directory", WholeFileReader::read("", 100).reason());
    // Three bytes against a limit of 2.
    folder.write("long", "123");
    EXPECT_EQ("File too large", WholeFileReader::read(folder.path("long").utf8(), 2).reason());
}

// Every reader of a whole file goes through the checked reader: what is not a regular file of a sensible length is
// refused with an error, and nothing blocks or fills memory.
struct Reader {
    const char* name;
    // Taken from the reader's own constant, so the oversized file below follows when that constant
    // changes.
    uint64_t limit;
    // Whether the read gave something, and the error's text.
    std::function<std::pair<bool, std::string>(const pf::String& path)> read;
};

std::string describe(const pf::ErrorRef& error)
{
    return error ? error->localizedDescription().utf8() : std::string();
}

// Each entry turns its reader's own sign of failure, a none value or null data, into a plain bool,
// so that one loop can check them all.
const Reader readers[] = {
    { "JSONReader::readFile", pf::JSONReader::maximumFileSize,
        [](const pf::String& path) {
            pf::ErrorRef error;
            bool read = !pf::JSONReader::readFile(path, &error).isNone();
            return std::make_pair(read, describe(error));
        } },
    { "PropertyList::valueFromFile", pf::PropertyList::maximumFileSize,
        [](const pf::String& path) {
            pf::ErrorRef error;
            bool read = !pf::PropertyList::valueFromFile(path, &error).isNone();
            return std::make_pair(read, describe(error));
        } },
    { "FileManager::contentsOfFile", pf::FileManager::maximumContentsLength,
        [](const pf::String& path) {
            pf::ErrorRef error;
            bool read = !pf::FileManager::defaultManager().contentsOfFile(path, &error).isNull();
            return std::make_pair(read, describe(error));
        } },
};

TEST(WholeFileReader, EveryWholeFileReaderRefusesWhatIsNoRegularFileOfASensibleLength)
{
    // The maker receives the limit because one item has to be sized for the reader under test:
    // limit + 1 bytes is the shortest length that must be refused.
    struct Hostile {
        const char* name;
        std::function<void(const std::string& path, uint64_t limit)> make;
        const char* reason;
    };
    const Hostile hostiles[] = {
        { "a FIFO", [](const std::string& path, uint64_t) { fifo(path); }, "Not a regular file" },
        { "a link to /dev/zero", [](const std::string& path, uint64_t) { linkToDevZero(path); }, "Not a regular file" },
        { "a folder", [](const std::string& path, uint64_t) { folder(path); }, "Is a directory" },
        { "a file past the reader's limit", [](const std::string& path, uint64_t limit) { sparse(limit + 1)(path); },
            "File too large" },
    };
    for (const auto& reader : readers) {
        for (const auto& hostile : hostiles) {
            SCOPED_TRACE(std::string(reader.name) + " on " + hostile.name);
            // A fresh folder for each pair, since every item is made under the same name "input".
            TemporaryFolder folder;
            std::string path = folder.path("input").utf8();
            hostile.make(path, reader.limit);
            if (HasFatalFailure())
                return;
            bool blocked = false;
            auto [read, error] = readWithoutBlocking(
                path, [&] { return reader.read(pf::String(path)); }, blocked);
            EXPECT_FALSE(blocked);
            EXPECT_FALSE(read);
            // The reason is searched for within the text, so a reader may add words of its own
            // around it.
            EXPECT_NE(std::string::npos, error.find(hostile.reason)) << error;
        }
    }
}

} // namespace
