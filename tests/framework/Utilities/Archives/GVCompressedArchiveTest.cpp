/*
 * Packs folders and files into zip archives and extracts them again, checking the results on disk
 * and, through libzip, inside the archives. Most tests build their input in a temporary folder
 * with writeArchive(), which accepts any entry name or link; declareEntrySize() may then falsify a
 * size in the finished file before the class under test extracts it. The checks cover round trips,
 * entries that would land outside the destination, and the limits on expanded size and free space.
 * A refusal for size must also leave nothing of the archive behind, which listing() or an
 * existence check confirms.
 */
#include "framework/Utilities/GVCompressedArchive.h"

#include "platform/fs/FileManager.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

using testsupport::TemporaryFolder;

namespace fs = std::filesystem;

namespace {

pf::URL fileURL(const std::string& path)
{
    return pf::URL::fileURL(pf::String(path));
}

// Gives an empty list when the archive can't be opened, so a comparison with expected names fails
// instead of crashing. The names are sorted because the order of entries in the archive is not
// under test.
std::vector<std::string> entryNames(const std::string& archivePath)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    std::vector<std::string> names;
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.push_back(zip_get_name(archive, i, 0));
    zip_discard(archive);
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// For a link, data holds the target path, which is how zip archives store symbolic links.
struct Entry {
    std::string name;
    std::string data;
    bool link = false;
};

// Writes an archive entry by entry, names as given: what a hostile archive would hold.
void writeArchive(const std::string& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (auto& entry : entries) {
        // The final 0 leaves the buffer with the caller and libzip makes no copy. It reads the
        // bytes in zip_close(), so entries must stay alive and unchanged until then.
        auto* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        auto index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << entry.name;
        // The Unix mode sits in the upper 16 bits of the external attributes. Without the link
        // type there, the entry would be a regular file containing the target's path.
        if (entry.link)
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

} // namespace

TEST(GVCompressedArchiveTest, RoundTripsWithAndWithoutTheParent)
{
    TemporaryFolder folder;
    fs::create_directories(folder.file("d/inner"));
    folder.write("d/f", "top file");
    folder.write("d/inner/g", std::string(100000, 'z'));
    fs::create_symlink("f", folder.file("d/link"));

    ASSERT_TRUE(
        GVCompressedArchive::createZipArchiveFromSource(fileURL(folder.file("d")), fileURL(folder.file("with.zip"))));
    // Folders have entries of their own, ending in a slash. With the parent included each name
    // starts with "d/"; without it the "d/" entry is gone too, as the second list shows.
    EXPECT_EQ(entryNames(folder.file("with.zip")),
        (std::vector<std::string> { "d/", "d/f", "d/inner/", "d/inner/g", "d/link" }));
    ASSERT_TRUE(GVCompressedArchive::createZipArchiveExcludingParentFromSource(
        fileURL(folder.file("d")), fileURL(folder.file("without.zip"))));
    EXPECT_EQ(entryNames(folder.file("without.zip")), (std::vector<std::string> { "f", "inner/", "inner/g", "link" }));

    ASSERT_TRUE(GVCompressedArchive::extractZipArchiveFromSource(
        fileURL(folder.file("with.zip")), fileURL(folder.file("out1"))));
    EXPECT_EQ(contents(folder.file("out1/d/f")), "top file");
    EXPECT_EQ(contents(folder.file("out1/d/inner/g")), std::string(100000, 'z'));
    EXPECT_TRUE(fs::is_symlink(folder.file("out1/d/link")));
    // The link must come back with its relative target as text, not as a copy of the file it
    // points to.
    EXPECT_EQ(fs::read_symlink(folder.file("out1/d/link")), "f");

    ASSERT_TRUE(GVCompressedArchive::extractZipArchiveFromSource(
        fileURL(folder.file("without.zip")), fileURL(folder.file("out2"))));
    EXPECT_EQ(contents(folder.file("out2/f")), "top file");
    EXPECT_EQ(contents(folder.file("out2/inner/g")), std::string(100000, 'z'));
}

TEST(GVCompressedArchiveTest, SingleFileKeepsItsName)
{
    TemporaryFolder folder;
    folder.write("note.txt", "hello");
    ASSERT_TRUE(GVCompressedArchive::createZipArchiveFromSource(
        fileURL(folder.file("note.txt")), fileURL(folder.file("a.zip"))));
    EXPECT_EQ(entryNames(folder.file("a.zip")), (std::vector<std::string> { "note.txt" }));
}

TEST(GVCompressedArchiveTest, EmptyPathsAndFailingFilesAnswerNo)
{
    TemporaryFolder folder;
    EXPECT_FALSE(GVCompressedArchive::createZipArchiveFromSource(pf::URL(), fileURL(folder.file("a.zip"))));
    EXPECT_FALSE(GVCompressedArchive::extractZipArchiveFromSource(fileURL(folder.file("a.zip")), pf::URL()));
    // Checked before any other step writes to the folder: a call with an empty path must not
    // create even an empty archive.
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_FALSE(GVCompressedArchive::extractZipArchiveFromSource(
        fileURL(folder.file("missing.zip")), fileURL(folder.file("out"))));

    // A socket has no contents to pack: one failing file fails the whole copy.
    fs::create_directory(folder.file("d"));
    folder.write("d/ok", "fine");
    int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto socketPath = folder.file("d/socket");
    // Strictly less, so that at least one zero byte of the cleared address remains after the path
    // to end it.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket file inside d, next to a file that could be packed
    // without trouble.
    ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(
        GVCompressedArchive::createZipArchiveFromSource(fileURL(folder.file("d")), fileURL(folder.file("b.zip"))));
    close(socketFd);
}

TEST(GVCompressedArchiveTest, EntriesLeavingTheDestinationAreRefused)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    };
    // "a/../../escaped" goes down one level and up two, so it would land beside "out". In "link
    // through a link", "here/.." looks like "out" itself when read as text, but "here" points to
    // ".", so following it leads to the parent of "out". In the last case the file's own name is
    // harmless and only the link extracted before it would redirect the write.
    const Case cases[] = {
        { "parent folder", { { "../escaped", "x" } } },
        { "parent folder inside", { { "a/../../escaped", "x" } } },
        { "absolute path", { { "/tmp/voxlet-escaped", "x" } } },
        { "link to the parent", { { "link", "../", true } } },
        { "absolute link", { { "link", "/etc", true } } },
        { "link through a link", { { "here", ".", true }, { "up", "here/..", true } } },
        { "file after a link of that name", { { "dir", "elsewhere", true }, { "dir/file", "x" } } },
    };
    for (auto& [what, entries] : cases) {
        TemporaryFolder folder;
        writeArchive(folder.file("evil.zip"), entries);
        // Made beforehand so that the directory walk below has a folder to open even when
        // extraction wrote nothing.
        fs::create_directory(folder.file("out"));
        EXPECT_FALSE(GVCompressedArchive::extractZipArchiveFromSource(
            fileURL(folder.file("evil.zip")), fileURL(folder.file("out"))))
            << what;
        EXPECT_FALSE(fs::exists(folder.file("escaped"))) << what;
        EXPECT_FALSE(fs::exists("/tmp/voxlet-escaped")) << what;
        // The walk does not descend into linked directories, so it stays inside "out". The link
        // test must come first, because read_symlink() throws for anything else.
        for (auto& item : fs::recursive_directory_iterator(folder.file("out")))
            EXPECT_FALSE(fs::is_symlink(item.path()) && fs::read_symlink(item.path()).is_absolute()) << what;
    }
}

TEST(GVCompressedArchiveTest, LinksThatStayInsideAreKept)
{
    TemporaryFolder folder;
    // The target climbs with "..", but from a/c it resolves to a/b/file, still inside the
    // destination. Refusing every ".." would fail here.
    writeArchive(folder.file("ok.zip"), { { "a/b/file", "data" }, { "a/c/link", "../b/file", true } });
    ASSERT_TRUE(
        GVCompressedArchive::extractZipArchiveFromSource(fileURL(folder.file("ok.zip")), fileURL(folder.file("out"))));
    EXPECT_EQ(contents(folder.file("out/a/c/link")), "data");
}

namespace {

// Rewrites the uncompressed size that an entry's local header and central record declare, as an archive that lies
// about what it inflates to would. Entries are counted in the order they were written.
void declareEntrySize(const std::string& path, size_t entry, uint32_t size)
{
    std::string bytes = contents(path);
    // Finds the header of the wanted entry by counting signatures, then overwrites four bytes at a
    // fixed distance from it. Signatures are counted wherever they occur, so the entries' data
    // must not contain one.
    auto patch = [&](const char* signature, size_t sizeOffset) {
        size_t offset = bytes.find(signature);
        // The search resumes after the four signature bytes; otherwise it would find the same
        // header again. For entry 1 it runs once and stops at the second header.
        for (size_t skipped = 0; skipped < entry && offset != std::string::npos; ++skipped)
            offset = bytes.find(signature, offset + 4);
        ASSERT_NE(offset, std::string::npos);
        ASSERT_LE(offset + sizeOffset + 4, bytes.size());
        // Zip fields are little-endian: 600 MiB, 0x25800000, is written as 00 00 80 25.
        for (size_t i = 0; i < 4; ++i)
            bytes[offset + sizeOffset + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    // The uncompressed size is at byte 22 of a local header and byte 24 of a central record. Both
    // are changed so that the two agree on the false size.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anyone opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Includes folders as well as files, relative to the given folder and sorted, so an empty
// directory left behind shows up too.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (auto& item : fs::recursive_directory_iterator(folder))
        names.push_back(item.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// One row of the table for the size limit. The name also becomes part of the test's name, so it
// must be unique and consist of letters, digits and underscores.
struct BoundCase {
    const char* name;
    std::vector<Entry> entries;
    std::optional<std::pair<size_t, uint32_t>> lie; // set: this entry declares this size
    const char* destination; // below the test folder's "out", which holds "keep.txt"
    bool extracted;
    std::vector<std::string> expectedOut;
};

// Lets GoogleTest print a failing case by name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const BoundCase& entry)
{
    return out << entry.name;
}

class GVCompressedArchiveBound : public ::testing::TestWithParam<BoundCase> { };

} // namespace

TEST_P(GVCompressedArchiveBound, ExpansionStopsAtTheBound)
{
    const auto& entry = GetParam();
    TemporaryFolder folder;
    writeArchive(folder.file("a.zip"), entry.entries);
    if (entry.lie)
        declareEntrySize(folder.file("a.zip"), entry.lie->first, entry.lie->second);
    fs::create_directory(folder.file("out"));
    // Stands for what the user already had there. It must survive a failed extraction even when
    // the destination is "out" itself.
    folder.write("out/keep.txt", "not the archive's");

    pf::ErrorRef error;
    bool extracted = GVCompressedArchive::runCopierWithOptions(
        { { "extractPKZip", true }, { GVCompressedArchive::maximumExpandedSizeOption, pf::Value(1000) } },
        fileURL(folder.file("a.zip")), fileURL(folder.file(std::string("out/") + entry.destination)), &error);
    EXPECT_EQ(extracted, entry.extracted);
    if (entry.extracted) {
        EXPECT_EQ(error, nullptr);
    } else {
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), pf::FileManager::errorDomain());
        EXPECT_EQ(error->code(), EFBIG);
        EXPECT_EQ(error->localizedDescription(), pf::String("The archive expands to more than 1000 bytes"));
    }
    // Compares the whole tree, so a leftover part of a file or a newly made destination folder
    // fails the test.
    EXPECT_EQ(listing(folder.file("out")), entry.expectedOut);
    EXPECT_EQ(contents(folder.file("out/keep.txt")), "not the archive's");
}

// The first case counts the link's target too: 600 + 395 + 5 bytes for "a/six" is exactly 1000.
// The second declares 1001 and can be refused from the sizes alone. The third declares 100 + 100,
// well within the limit, but really holds 100100 bytes, so it shows only while inflating, when
// "first" is already due for removal. The last declares 10 bytes and inflates to 200000.
INSTANTIATE_TEST_SUITE_P(Cases, GVCompressedArchiveBound,
    ::testing::Values(
        BoundCase { "ExactlyTheBoundIsWritten",
            { { "a/six", std::string(600, '6') }, { "a/four", std::string(395, '4') }, { "link", "a/six", true } },
            std::nullopt, ".", true, { "a", "a/four", "a/six", "keep.txt", "link" } },
        BoundCase { "AnHonestArchivePastTheBoundWritesNothing",
            { { "a/six", std::string(600, '6') }, { "a/four", std::string(401, '4') } }, std::nullopt, "new/deeper",
            false, { "keep.txt" } },
        BoundCase { "ALyingEntryIsCutOffAndEverythingBeforeItTakenBack",
            { { "first", std::string(100, 'f') }, { "b/c/huge", std::string(100000, 'z') } },
            std::pair<size_t, uint32_t> { 1, 100 }, "new", false, { "keep.txt" } },
        BoundCase { "AnEntryInflatingPastItsDeclaredSizeIsCutOff", { { "a/bomb", std::string(200000, 'z') } },
            std::pair<size_t, uint32_t> { 0, 10 }, ".", false, { "keep.txt" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GVCompressedArchiveTest, TheBoundIsFiveHundredAndTwelveMebibytesAndCannotBeRaised)
{
    TemporaryFolder folder;
    writeArchive(folder.file("big.zip"), { { "big", std::string(1000, 'b') } });
    // Declares 600 MiB; nothing of it is written, so the test writes no more than the kilobyte it holds.
    declareEntrySize(folder.file("big.zip"), 0, 600u << 20);
    // No option at all and a request for 1 TiB must both end at the built-in maximum, which the
    // declared 600 MiB exceeds.
    for (pf::Value raised : { pf::Value(), pf::Value(uint64_t(1) << 40) }) {
        pf::Dictionary options { { "extractPKZip", true } };
        if (!raised.isNone())
            options.set(GVCompressedArchive::maximumExpandedSizeOption, raised);
        pf::ErrorRef error;
        EXPECT_FALSE(GVCompressedArchive::runCopierWithOptions(
            options, fileURL(folder.file("big.zip")), fileURL(folder.file("out")), &error));
        ASSERT_NE(error, nullptr);
        auto space = pf::FileManager::defaultManager().attributesOfFileSystemForPath(pf::String(folder.path()));
        ASSERT_TRUE(space);
        // On a disk with less free space than the maximum, the free space is the tighter limit and
        // gives a different error code. Working this out first lets the test pass on nearly full
        // machines.
        bool spaceBinds = (*space)["FileSystemFreeSize"].uint64Value() < GVCompressedArchive::maximumExpandedSize;
        EXPECT_EQ(error->code(), spaceBinds ? ENOSPC : EFBIG);
        EXPECT_FALSE(fs::exists(folder.file("out")));
    }
    // The plain extraction call, which is given no options, must be limited as well.
    pf::ErrorRef error;
    EXPECT_FALSE(GVCompressedArchive::extractZipArchiveFromSource(
        fileURL(folder.file("big.zip")), fileURL(folder.file("out")), &error));
    EXPECT_NE(error, nullptr);
}

// The free space of a file system binds below the maximum. A small file system of its own is mounted in a child
// process with a mount namespace of its own, which needs the privilege to make one; without it the test is skipped.
TEST(GVCompressedArchiveTest, ExtractionStopsAtTheFreeSpace)
{
    TemporaryFolder folder;
    // Half a mebibyte of zeros packs very small but cannot fit in the 128 KiB file system mounted
    // below.
    writeArchive(folder.file("honest.zip"), { { "zeros", std::string(512 * 1024, '\0') } });
    writeArchive(folder.file("lying.zip"), { { "small", "s" }, { "zeros", std::string(512 * 1024, '\0') } });
    // The archive now declares 1 + 10 bytes, which would fit, so the lack of space can only come
    // to light while "zeros" is being written.
    declareEntrySize(folder.file("lying.zip"), 1, 10);
    fs::create_directory(folder.file("small"));

    pid_t child = fork();
    ASSERT_NE(child, -1);
    // The mounts are made private first, so that the small file system stays invisible to the
    // parent process. The child leaves through _exit() on each path, which skips destructors and
    // exit handlers and so keeps it from deleting the parent's folder or going on with the test
    // run.
    if (child == 0) {
        // 20: no namespace or mount allowed (skip); 21 and up: what went wrong.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", folder.file("small").c_str(), "tmpfs", 0, "size=128k") != 0)
            _exit(20);
        int code = 0;
        for (const char* archive : { "honest.zip", "lying.zip" }) {
            // Counts from 1, which gives each archive three exit codes of its own: 23 to 25 for
            // the honest one and 26 to 28 for the lying one.
            ++code;
            pf::ErrorRef error;
            // Both archives use the same destination, so the second round starts clean only
            // because the first had to leave nothing there.
            std::string destination = folder.file("small/out");
            if (GVCompressedArchive::extractZipArchiveFromSource(
                    fileURL(folder.file(archive)), fileURL(destination), &error))
                _exit(20 + code * 3);
            if (!error || error->code() != ENOSPC)
                _exit(21 + code * 3);
            if (fs::exists(destination))
                _exit(22 + code * 3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code to read, so that is ruled out before the code is
    // looked at.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 20)
        GTEST_SKIP() << "no mount namespace for a small file system";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "23/26: the honest/lying archive was extracted, 24/27: without ENOSPC, "
                                         "25/28: its files were left behind";
}
