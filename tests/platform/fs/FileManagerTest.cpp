/*
 * Tests the file manager against real files in a temporary folder: creating, reading, writing,
 * copying, moving, removing, listing and resolving paths. Failures are checked by the system error
 * code that the error carries, and often by the path recorded in its user info. Symbolic links run
 * through many tests: reading contents and resolving a path follow them, while attributes,
 * copying, removal and recursive listing treat a link as an item of its own.
 */
#include "platform/fs/FileManager.h"

#include "TemporaryFolder.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pf;

namespace {
FileManager& files()
{
    return FileManager::defaultManager();
}
}

TEST(FileManager, CreatesFoldersWithAndWithoutIntermediates)
{
    TemporaryFolder folder;
    ErrorRef error;
    // Without intermediates a missing parent is an error, and the error names the full requested
    // path, not the missing part "a".
    EXPECT_FALSE(files().createDirectory(folder.path("a/b/c"), false, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), FileManager::errorDomain());
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_EQ(error->userInfo()["Path"].stringValue(), folder.path("a/b/c"));

    EXPECT_TRUE(files().createDirectory(folder.path("a/b/c"), true));
    EXPECT_TRUE(files().isDirectory(folder.path("a/b/c")));
    // Again is fine with intermediates, an error without.
    EXPECT_TRUE(files().createDirectory(folder.path("a/b/c"), true));
    error = nullptr;
    EXPECT_FALSE(files().createDirectory(folder.path("a/b/c"), false, &error));
    EXPECT_EQ(error->code(), EEXIST);

    folder.write("file", "x");
    error = nullptr;
    // The parent "file" is a regular file, so allowing intermediates cannot help.
    EXPECT_FALSE(files().createDirectory(folder.path("file/sub"), true, &error));
    EXPECT_TRUE(error);
    // Tolerating an existing path covers folders only. A regular file there gives ENOTDIR, not
    // success and not EEXIST.
    EXPECT_FALSE(files().createDirectory(folder.path("file"), true, &error));
    EXPECT_EQ(error->code(), ENOTDIR);
}

TEST(FileManager, WritesAndReadsWholeFiles)
{
    TemporaryFolder folder;
    // The explicit length keeps the zero byte in the middle; a plain C string would stop after
    // "one" and leave 3 of the 7 bytes.
    Data contents = Data::fromBytes(std::string("one\0two", 7));
    ASSERT_TRUE(files().writeFile(folder.path("f.bin"), contents));
    EXPECT_EQ(files().contentsOfFile(folder.path("f.bin")), contents);
    ASSERT_TRUE(files().writeFile(folder.path("f.bin"), Data::fromBytes("new"), false));
    EXPECT_EQ(folder.read("f.bin"), "new");
    EXPECT_EQ(files().contentsOfDirectory(folder.path())->size(), 1u); // no temporary file stays behind

    ASSERT_TRUE(files().createFile(folder.path("empty")));
    Data empty = files().contentsOfFile(folder.path("empty"));
    // Null is the sign of a failed read, so an empty file has to give data that is empty but not
    // null. Callers can then tell the two apart without looking at the error.
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());

    ErrorRef error;
    EXPECT_TRUE(files().contentsOfFile(folder.path("missing"), &error).isNull());
    EXPECT_EQ(error->code(), ENOENT);
    // A folder exists but has no contents to read, so the code is EISDIR, not ENOENT.
    EXPECT_TRUE(files().contentsOfFile(folder.path(), &error).isNull());
    EXPECT_EQ(error->code(), EISDIR);
    EXPECT_FALSE(files().writeFile(folder.path("no/folder/f"), contents, true, &error));
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_TRUE(files().contentsOfFile("", &error).isNull());
}

TEST(FileManager, AnswersAttributesAndSetsModificationDates)
{
    TemporaryFolder folder;
    folder.write("five", "12345");
    auto attributes = files().attributesOfItem(folder.path("five"));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->type, FileType::Regular);
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_FALSE(attributes->isDirectory());

    // The half second shows that fractions survive the trip to the file system and back: a time
    // kept in whole seconds would be off by 0.5, far beyond the 1e-6 allowed.
    Date date(600000000.5);
    ASSERT_TRUE(files().setModificationDate(folder.path("five"), date));
    EXPECT_NEAR(files().attributesOfItem(folder.path("five"))->modificationDate.timeIntervalSinceReferenceDate(),
        600000000.5, 1e-6);

    EXPECT_TRUE(files().attributesOfItem(folder.path())->isDirectory());
    // The relative target is resolved from the folder that holds the link, so it reaches "five".
    // The type reported is still the link's own.
    ASSERT_EQ(::symlink("five", folder.path("link").utf8().c_str()), 0);
    EXPECT_EQ(files().attributesOfItem(folder.path("link"))->type, FileType::SymbolicLink);

    ErrorRef error;
    EXPECT_FALSE(files().attributesOfItem(folder.path("missing"), &error));
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_FALSE(files().fileExists(folder.path("missing")));
    // Starts as true so that the check below proves the call wrote false into it.
    bool isDirectory = true;
    EXPECT_TRUE(files().fileExists(folder.path("five"), isDirectory));
    EXPECT_FALSE(isDirectory);
}

TEST(FileManager, MovesCopiesAndRemovesTrees)
{
    TemporaryFolder folder;
    folder.write("tree/a.txt", "a");
    folder.write("tree/sub/b.txt", "b");
    // The target is relative, so the copied link resolves inside the copy and reads copy/a.txt,
    // not the original.
    ASSERT_EQ(::symlink("a.txt", folder.path("tree/link").utf8().c_str()), 0);

    ASSERT_TRUE(files().copyItem(folder.path("tree"), folder.path("copy")));
    EXPECT_EQ(folder.read("copy/sub/b.txt"), "b");
    EXPECT_EQ(files().attributesOfItem(folder.path("copy/link"))->type, FileType::SymbolicLink);
    EXPECT_EQ(folder.read("copy/link"), "a");

    ErrorRef error;
    // An existing destination is refused even when it is a folder; the trees are not merged.
    EXPECT_FALSE(files().copyItem(folder.path("tree"), folder.path("copy"), &error));
    EXPECT_EQ(error->code(), EEXIST);
    EXPECT_FALSE(files().moveItem(folder.path("tree/a.txt"), folder.path("copy/sub/b.txt"), &error));
    EXPECT_EQ(error->code(), EEXIST);
    EXPECT_EQ(folder.read("copy/sub/b.txt"), "b"); // a refused move overwrites nothing
    // Operations on two paths record the destination in the error as well.
    EXPECT_EQ(error->userInfo()["DestinationPath"].stringValue(), folder.path("copy/sub/b.txt"));

    ASSERT_TRUE(files().moveItem(folder.path("tree"), folder.path("moved")));
    EXPECT_FALSE(files().fileExists(folder.path("tree")));
    EXPECT_EQ(folder.read("moved/a.txt"), "a");
    // The tree was moved away just before, so a missing source gives ENOENT.
    EXPECT_FALSE(files().moveItem(folder.path("tree"), folder.path("again"), &error));
    EXPECT_EQ(error->code(), ENOENT);

    ASSERT_TRUE(files().removeItem(folder.path("moved")));
    EXPECT_FALSE(files().fileExists(folder.path("moved")));
    // Removing what is already gone is an error, not a silent success.
    EXPECT_FALSE(files().removeItem(folder.path("moved"), &error));
    EXPECT_EQ(error->code(), ENOENT);
    // Removing a link removes the link, not its target.
    folder.write("target", "t");
    ASSERT_EQ(::symlink(folder.path("target").utf8().c_str(), folder.path("l").utf8().c_str()), 0);
    ASSERT_TRUE(files().removeItem(folder.path("l")));
    EXPECT_EQ(folder.read("target"), "t");
}

TEST(FileManager, ListsFoldersSortedWithoutDotEntries)
{
    TemporaryFolder folder;
    for (const char* name : { "b", "a", "C", ".hidden" })
        folder.write(name, "");
    auto names = files().contentsOfDirectory(folder.path());
    ASSERT_TRUE(names);
    // The order follows byte values, not the alphabet: '.' is 0x2E, 'C' is 0x43 and 'a' is 0x61,
    // so capitals come before small letters. Hidden names are listed; only "." and ".." are left
    // out.
    EXPECT_EQ(*names, (std::vector<String> { ".hidden", "C", "a", "b" }));
    ErrorRef error;
    EXPECT_FALSE(files().contentsOfDirectory(folder.path("missing"), &error));
    EXPECT_EQ(error->code(), ENOENT);
}

TEST(FileManager, CanonicalPathResolvesDotsAndLinks)
{
    TemporaryFolder folder;
    folder.write("real/file.txt", "x");
    ASSERT_EQ(::symlink(folder.path("real").utf8().c_str(), folder.path("link").utf8().c_str()), 0);
    // The other spellings are compared with this answer and not with folder.path(), because the
    // temporary folder may itself lie behind a link. The suffix check below then ties the answer
    // to the expected file.
    String real = files().canonicalPath(folder.path("real/file.txt"));
    ASSERT_FALSE(real.isNull());
    // "link" points to "real", whose parent is the folder, so "link/.." leads back there. The
    // doubled slash and the "." drop out.
    EXPECT_EQ(files().canonicalPath(folder.path("link/../real//./file.txt")), real);
    EXPECT_EQ(files().canonicalPath(folder.path("link/file.txt")), real);
    EXPECT_TRUE(real.hasSuffix("/real/file.txt"));

    ErrorRef error;
    // The last component has to exist too; a resolvable parent alone is not enough.
    EXPECT_TRUE(files().canonicalPath(folder.path("link/none.txt"), &error).isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_TRUE(files().canonicalPath(String()).isNull());
}

TEST(FileManager, ALinkBackUpIsListedButNeverEntered)
{
    TemporaryFolder folder;
    folder.write("sub/file.txt", "1");
    // The link points from "sub" back to the root, so a listing that followed it would go round
    // through sub/up/sub/up and on.
    ASSERT_EQ(::symlink(folder.path().utf8().c_str(), folder.path("sub/up").utf8().c_str()), 0);
    auto subpaths = files().subpathsOfDirectory(folder.path());
    ASSERT_TRUE(subpaths);
    EXPECT_EQ(*subpaths, (std::vector<String> { "sub", "sub/file.txt", "sub/up" }));
    // Only the walk stops at links. A starting path may pass through one, and this one resolves to
    // the real "sub".
    EXPECT_TRUE(files().subpathsOfDirectory(folder.path("sub/up/sub"))); // the link itself still works
}

namespace {

TEST(FileManager, ListsSubpathsAtEveryDepthWithoutFollowingLinks)
{
    TemporaryFolder folder;
    TemporaryFolder outside;
    folder.write("a.txt", "a");
    folder.write("deep/er/b.txt", "b");
    // This name lies behind the link, so it would turn up in the listing if the link were
    // followed.
    outside.write("secret.txt", "s");
    ASSERT_EQ(::symlink(outside.path().utf8().c_str(), folder.path("link").utf8().c_str()), 0);
    auto subpaths = files().subpathsOfDirectory(folder.path());
    ASSERT_TRUE(subpaths.has_value());
    // Paths are relative to the listed folder, and each folder comes before its contents: "deep",
    // "deep/er", then the file. The link appears as a single entry.
    EXPECT_EQ(*subpaths, (std::vector<String> { "a.txt", "deep", "deep/er", "deep/er/b.txt", "link" }));

    ErrorRef error;
    EXPECT_FALSE(files().subpathsOfDirectory(folder.path("missing"), &error).has_value());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
}

} // namespace
