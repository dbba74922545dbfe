/*
 * Checks how a library property list is read together with a sidecar that lists deleted books, and
 * how single values are taken from a book's entry. Fixture tests write Books.plist and
 * Deletes.plist into a temporary folder, call the library object, then read the sidecar back,
 * because reading the contents may also rewrite or remove that file. Parameterized cases cover the
 * filtering and the libraries that cannot be parsed. Further tests cover missing read permission,
 * the checksum and edits of the sidecar. The reader tests need no files and pass dictionaries
 * directly to static functions.
 */
#include "framework/Database/QXTLibraryPlist.h"
#include "framework/Utilities/GVLogger.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/FileManager.h"
#include "platform/plist/PropertyList.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WithoutFileAccessOverride.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using pf::Array;
using pf::Dictionary;
using pf::Value;

// Without a name the entry has only its "Path" key, so a lookup of "Name" finds nothing, not an
// empty string.
Dictionary book(const char* path, const char* name = nullptr)
{
    Dictionary entry { { "Path", Value(path) } };
    if (name)
        entry.set("Name", Value(name));
    return entry;
}

class QXTLibraryPlistTest : public ::testing::Test {
protected:
    pf::String directory() const { return pf::String(folder.path()); }
    // Each call builds a new object, so what a test sees comes from the files on disk and not from
    // state kept by an earlier call.
    std::shared_ptr<QXTLibraryPlist> library() const
    {
        return QXTLibraryPlist::initWithDirectory(directory(), "Books.plist");
    }
    void writeLibrary(const Value& contents) const
    {
        // The library is written as binary and the sidecar as XML, so the tests cover reading both
        // formats. A failed assertion in these helpers ends the helper only; the calling test runs
        // on.
        ASSERT_TRUE(pf::PropertyList::writeValueToFile(
            contents, directory().appendingPathComponent("Books.plist"), pf::PropertyList::Format::Binary));
    }
    void writeSidecar(const Value& contents) const
    {
        ASSERT_TRUE(pf::PropertyList::writeValueToFile(
            contents, directory().appendingPathComponent("Deletes.plist"), pf::PropertyList::Format::XML));
    }
    // Gives none when there is no file. Since none alone doesn't prove that the file is gone,
    // tests that care also ask sidecarExists.
    Value sidecar() const
    {
        return pf::PropertyList::valueFromFile(directory().appendingPathComponent("Deletes.plist"));
    }
    bool sidecarExists() const
    {
        return pf::FileManager::defaultManager().fileExists(directory().appendingPathComponent("Deletes.plist"));
    }

    // The fixture object is created anew for each test and each parameter, so every case starts
    // with its own folder and without files.
    testsupport::TemporaryFolder folder;
};

// The paths of a result's books, in order; non-dictionary entries show as "?".
std::vector<std::string> pathsOf(const std::optional<Dictionary>& contents)
{
    std::vector<std::string> paths;
    // The marker keeps absent contents apart from contents with no books, which give an empty
    // list.
    if (!contents)
        return { "(none)" };
    // A "Books" value that is missing or not an array yields no entries here. An entry without a
    // path shows as "(null)", and a numeric path as its digits.
    for (const auto& entry : (*contents)["Books"].arrayValue())
        paths.push_back(entry.isDictionary() ? entry.dictionaryValue()["Path"].description().utf8() : "?");
    return paths;
}

struct FilterCase {
    const char* name;
    Value library; // none: no library file
    Value sidecar; // none: no sidecar file
    std::vector<std::string> expectedBooks;
    Value expectedSidecar; // none: the sidecar is gone afterwards
};

// GoogleTest prints parameters through this operator, so a failure names the case and not the raw
// bytes of the struct. It has to be in the same namespace as the type to be found.
std::ostream& operator<<(std::ostream& out, const FilterCase& entry)
{
    return out << entry.name;
}

Value libraryOf(std::vector<Value> books)
{
    return Dictionary { { "Books", Array(std::move(books)) } };
}
Value deletesOf(std::vector<Value> names)
{
    return Dictionary { { "Deletes", Array(std::move(names)) } };
}

class QXTLibraryPlistFilter : public QXTLibraryPlistTest, public ::testing::WithParamInterface<FilterCase> { };

TEST_P(QXTLibraryPlistFilter, Contents)
{
    const auto& entry = GetParam();
    // None means that the file isn't written at all, which is a different case from an empty or
    // malformed one.
    if (!entry.library.isNone())
        writeLibrary(entry.library);
    if (!entry.sidecar.isNone())
        writeSidecar(entry.sidecar);
    // This call filters the books and also updates the sidecar on disk, so the sidecar checks have
    // to follow it.
    auto contents = library()->contents();
    EXPECT_EQ(pathsOf(contents), entry.expectedBooks);
    EXPECT_EQ(sidecar(), entry.expectedSidecar);
    EXPECT_EQ(sidecarExists(), !entry.expectedSidecar.isNone());
}

// With usable deletes the books come back sorted by path, even without a hit: c, a becomes a, c.
// Without usable deletes the file order stays and the sidecar is untouched. Names that match no
// book are pruned: z and b against a library of a, b, c leaves b. If no name is left, or the
// library is missing or has no book array, the sidecar is deleted. Pruning keeps list items that
// are not strings, as the case with 7 and an empty dictionary shows.
INSTANTIATE_TEST_SUITE_P(Cases, QXTLibraryPlistFilter,
    ::testing::Values(FilterCase { "NoSidecarKeepsTheFileOrder", libraryOf({ book("c.epub"), book("a.epub") }), Value(),
                          { "c.epub", "a.epub" }, Value() },
        FilterCase { "HitsAreDroppedAndTheSidecarPruned", libraryOf({ book("c.epub"), book("a.epub"), book("b.epub") }),
            deletesOf({ "z.epub", "b.epub" }), { "a.epub", "c.epub" }, deletesOf({ "b.epub" }) },
        FilterCase { "NoHitDeletesTheSidecar", libraryOf({ book("c.epub"), book("a.epub") }), deletesOf({ "q.epub" }),
            { "a.epub", "c.epub" }, Value() },
        FilterCase { "MissingLibraryDeletesTheSidecar", Value(), deletesOf({ "a.epub" }), { "(none)" }, Value() },
        FilterCase { "LibraryWithoutBooksDeletesTheSidecar", Dictionary { { "Version", Value(2) } },
            deletesOf({ "a.epub" }), {}, Value() },
        FilterCase { "OneDeleteDropsEveryEntryOfItsPath",
            libraryOf({ book("b.epub", "one"), book("a.epub"), book("b.epub", "two") }), deletesOf({ "b.epub" }),
            { "a.epub" }, deletesOf({ "b.epub" }) },
        FilterCase { "EmptyDeletesReturnTheLibraryAsRead", libraryOf({ book("b.epub"), book("a.epub") }), deletesOf({}),
            { "b.epub", "a.epub" }, deletesOf({}) },
        FilterCase { "EntriesWithoutPathStay", libraryOf({ book("b.epub"), Dictionary { { "Name", Value("x") } } }),
            deletesOf({ "b.epub" }), { "(null)" }, deletesOf({ "b.epub" }) },
        // Files from another application: kinds other than the expected ones read as missing.
        FilterCase { "NonStringDeletesAreIgnored", libraryOf({ book("b.epub"), book("a.epub") }),
            deletesOf({ Value(7), "b.epub", Dictionary {} }), { "a.epub" },
            deletesOf({ Value(7), "b.epub", Dictionary {} }) },
        FilterCase { "OnlyNonStringDeletesReadAsNone", libraryOf({ book("b.epub"), book("a.epub") }),
            deletesOf({ Value(7) }), { "b.epub", "a.epub" }, deletesOf({ Value(7) }) },
        FilterCase { "NonStringPathsStay",
            libraryOf({ Dictionary { { "Path", Value(5) } }, book("b.epub"), book("a.epub") }),
            deletesOf({ "b.epub", "c.epub" }), { "5", "a.epub" }, deletesOf({ "b.epub" }) },
        FilterCase { "NonDictionaryEntriesStay", libraryOf({ Value("stray"), book("b.epub"), Value(3) }),
            deletesOf({ "b.epub" }), { "?", "?" }, deletesOf({ "b.epub" }) },
        FilterCase { "BooksNotAnArrayReadsAsMissing", Dictionary { { "Books", Value("b.epub") } },
            deletesOf({ "b.epub" }), {}, Value() },
        FilterCase { "DeletesNotAnArrayReadsAsMissing", libraryOf({ book("b.epub"), book("a.epub") }),
            Dictionary { { "Deletes", Value("b.epub") } }, { "b.epub", "a.epub" },
            Dictionary { { "Deletes", Value("b.epub") } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QXTLibraryPlistTest, OtherKeysSurvive)
{
    writeLibrary(Dictionary { { "Version", Value(3) }, { "Books", Array { book("a.epub"), book("b.epub") } } });
    writeSidecar(Dictionary { { "Owner", Value("reader") }, { "Deletes", Array { "b.epub", "x.epub" } } });
    auto contents = library()->contents();
    ASSERT_TRUE(contents);
    EXPECT_EQ((*contents)["Version"], Value(3));
    // "x.epub" matches no book and is pruned, while "Owner" must come through the rewrite. The
    // extra parentheses keep the commas in the braces from being read as macro arguments.
    EXPECT_EQ(sidecar(), (Dictionary { { "Owner", Value("reader") }, { "Deletes", Array { "b.epub" } } }));
}

TEST_F(QXTLibraryPlistTest, UnreadableFilesReadAsNone)
{
    folder.write("Books.plist", "not a property list");
    EXPECT_FALSE(library()->unfilteredContents());
    // This replaces the broken file with a valid property list of the wrong kind, so the second
    // check fails on the root type and not on parsing.
    writeLibrary(Array { book("a.epub") });
    EXPECT_FALSE(library()->unfilteredContents()) << "an array is not a library";
    // No sidecar was written in this test, so this covers the absent file.
    EXPECT_FALSE(library()->unfilteredSidecarContents());
}

TEST_F(QXTLibraryPlistTest, AnUnreadableLibraryRaisesAndDeletesNothing)
{
    writeLibrary(libraryOf({ book("a.epub"), book("b.epub") }));
    writeSidecar(deletesOf({ "b.epub" }));
    std::string libraryPath = folder.file("Books.plist");
    // Mode 0 refuses to open the file, but its attributes can still be read, since that depends on
    // the folder's permissions. The library therefore looks present yet unreadable, which must not
    // be mistaken for a missing one.
    ASSERT_EQ(::chmod(libraryPath.c_str(), 0), 0);

    // A failed ASSERT inside the lambda returns from the lambda only. The flag is set on its last
    // line, so the check afterwards stops the test if the block ended early.
    bool ran = false;
    // A privileged user such as root can open files whatever their mode, and the refusal would
    // never happen. The block runs with that ability switched off.
    ASSERT_TRUE(testsupport::runWithoutFileAccessOverride([&] {
        // What the reader meets: the file is there, its attributes read, and the open is refused.
        int fd = ::open(libraryPath.c_str(), O_RDONLY);
        ASSERT_EQ(fd, -1);
        ASSERT_EQ(errno, EACCES);
        ASSERT_TRUE(pf::FileManager::defaultManager().attributesOfItem(pf::String(libraryPath)));
        // A try block is used here because name and reason are both checked; EXPECT_THROW below
        // checks the type alone.
        try {
            library()->contents();
            ADD_FAILURE() << "contents answered for a library it cannot read";
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.name(), pf::String("FileReadNoPermissionError"));
            EXPECT_EQ(exception.reason().utf8(), "Permission denied: " + libraryPath);
        }
        EXPECT_THROW(library()->unfilteredContents(), pf::Exception);
        ran = true;
    })) << "the test thread could not give up its file-access override";
    ASSERT_TRUE(ran);
    // A missing library would have removed this file. Here the exception has to leave before the
    // sidecar is touched, or the deleted book would reappear once the library is readable.
    EXPECT_EQ(sidecar(), deletesOf({ "b.epub" })) << "the list of deleted books must survive";

    ASSERT_EQ(::chmod(libraryPath.c_str(), 0644), 0);
    EXPECT_EQ(pathsOf(library()->contents()), (std::vector<std::string> { "a.epub" }))
        << "once readable again, the deleted book stays hidden";
}

// Unlike the permission case, these libraries can be reached but hold no usable dictionary. The
// function receives the full library path and puts something unsuitable there.
struct BrokenLibraryCase {
    const char* name;
    std::function<void(const std::string& path)> make;
};

std::ostream& operator<<(std::ostream& out, const BrokenLibraryCase& entry)
{
    return out << entry.name;
}

class QXTLibraryPlistBroken : public QXTLibraryPlistTest, public ::testing::WithParamInterface<BrokenLibraryCase> { };

TEST_P(QXTLibraryPlistBroken, ALibraryThatDoesNotReadIsLoggedAndKeepsTheDeletes)
{
    std::string libraryPath = folder.file("Books.plist");
    GetParam().make(libraryPath);
    writeSidecar(deletesOf({ "b.epub" }));
    pf::String logPath = pf::String(folder.file("framework.log"));
    // The logger is shared by the whole process, so it writes to a file in this test's folder only
    // for the duration of the call.
    GVLogger::sharedLogger()->setAuxPath(logPath);
    auto contents = library()->contents();
    // Reset before the first assertion, so that later tests don't log into a folder that is
    // removed with this fixture.
    GVLogger::sharedLogger()->setAuxPath(pf::String());

    EXPECT_FALSE(contents);
    // The list stays complete, in contrast to a missing library, where the sidecar is deleted. A
    // damaged file says nothing about which books exist.
    EXPECT_EQ(sidecar(), deletesOf({ "b.epub" }));
    std::ifstream in(logPath.utf8());
    // Stream buffer iterators copy every character, including spaces and line breaks, so the
    // searches below see the log exactly as written.
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("[QXTLibraryPlist.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't read property list " + libraryPath), std::string::npos) << log;
}

// The three cases fail at different points: XML that stops in the middle of a key, a well-formed
// list whose root is an array, and a folder in place of the file.
INSTANTIATE_TEST_SUITE_P(Cases, QXTLibraryPlistBroken,
    ::testing::Values(BrokenLibraryCase { "NotAPropertyList",
                          [](const std::string& path) { std::ofstream(path) << "<plist><dict><key>Books"; } },
        BrokenLibraryCase { "AnArray",
            [](const std::string& path) {
                ASSERT_TRUE(pf::PropertyList::writeValueToFile(
                    Array { book("a.epub") }, pf::String(path), pf::PropertyList::Format::XML));
            } },
        BrokenLibraryCase { "AFolder", [](const std::string& path) { std::filesystem::create_directory(path); } }),
    [](const auto& info) { return std::string(info.param.name); });

void setModificationDate(const pf::String& path, double unixTime)
{
    ASSERT_TRUE(pf::FileManager::defaultManager().setModificationDate(path, pf::Date::fromUnixTime(unixTime)));
}

TEST_F(QXTLibraryPlistTest, ChecksumIsTheModificationTimeInLocalTime)
{
    auto plist = library();
    // There is no library file yet, so there is no modification time to format, and the answer is
    // null.
    EXPECT_TRUE(plist->calculateChecksum().isNull());
    writeLibrary(libraryOf({ book("a.epub") }));
    // The date is set after writing, because writing the file would replace it with the current
    // time.
    setModificationDate(plist->path(), 1700000000);
    std::time_t seconds = 1700000000;
    std::tm local {};
    // The expected text is built with the machine's own time zone, so the test holds wherever it
    // runs. The format is five tildes, the time, a semicolon and the date.
    localtime_r(&seconds, &local);
    char expected[64];
    std::strftime(expected, sizeof expected, "~~~~~%H:%M:%S;%Y-%m-%d", &local);
    EXPECT_EQ(plist->calculateChecksum(), pf::String(expected));
}

TEST_F(QXTLibraryPlistTest, AddingDeletesStoresEachNameOnceAndChangesTheChecksum)
{
    writeLibrary(libraryOf({ book("a.epub") }));
    auto plist = library();
    // The checksum counts whole seconds. Starting from a time far in the past makes any later
    // change visible, even when the whole test runs within one second.
    setModificationDate(plist->path(), 1600000000);
    pf::String before = plist->calculateChecksum();

    // Only the last path component is stored, so the two a.epub paths from different folders
    // become one name, in order of first appearance.
    plist->addDeletedPaths({ "/x/a.epub", "/y/a.epub", "/y/b.epub" });
    EXPECT_EQ(sidecar(), deletesOf({ "a.epub", "b.epub" }));
    EXPECT_NE(plist->calculateChecksum(), before);

    // "b.epub" is already listed and isn't added twice; "c.epub" goes to the end of the existing
    // list.
    plist->addDeletedPaths({ "b.epub", "c.epub" });
    EXPECT_EQ(sidecar(), deletesOf({ "a.epub", "b.epub", "c.epub" }));
}

TEST_F(QXTLibraryPlistTest, RemovingDeletesWritesOnlyWhenSomethingWentAway)
{
    writeLibrary(libraryOf({ book("a.epub") }));
    // "a.epub" is listed twice, so the test can show that one removal takes out every copy. "Keep"
    // shows that other keys survive the rewrite.
    writeSidecar(Dictionary { { "Deletes", Array { "a.epub", "b.epub", "a.epub" } }, { "Keep", Value(true) } });
    auto plist = library();
    setModificationDate(plist->path(), 1600000000);
    pf::String before = plist->calculateChecksum();

    // No name matches, so nothing may be written; an unchanged checksum shows that.
    plist->removeDeletedPaths({ "/elsewhere/q.epub" });
    EXPECT_EQ(plist->calculateChecksum(), before) << "nothing was removed";

    // Names are compared by last path component, so the folder in the argument doesn't matter.
    plist->removeDeletedPaths({ "/books/a.epub" });
    EXPECT_EQ(sidecar(), (Dictionary { { "Deletes", Array { "b.epub" } }, { "Keep", Value(true) } }));
    EXPECT_NE(plist->calculateChecksum(), before);
}

TEST_F(QXTLibraryPlistTest, RemovingWithoutSidecarWritesNothing)
{
    // Removing from a list that doesn't exist must not create an empty sidecar.
    library()->removeDeletedPaths({ "a.epub" });
    EXPECT_FALSE(sidecarExists());
}

TEST_F(QXTLibraryPlistTest, PathsInTheDirectory)
{
    auto plist = library();
    EXPECT_EQ(plist->path(), directory().appendingPathComponent("Books.plist"));
    EXPECT_EQ(plist->sidecarPath(), directory().appendingPathComponent("Deletes.plist"));
    EXPECT_TRUE(plist->isPathInDirectory(directory().appendingPathComponent("a.epub")));
    // Only direct children count as being in the directory; a file in a subfolder does not.
    EXPECT_FALSE(plist->isPathInDirectory(directory().appendingPathComponent("sub/a.epub")));
}

// A null expected string means that the reader gives no answer for the entry.
struct ReaderCase {
    Dictionary entry;
    pf::String expected;
};

TEST(QXTLibraryPlistReaders, StoreIdentifiers)
{
    // "Item ID" is read as hexadecimal with an optional 0x and answered in decimal: 1F is 16 + 15
    // = 31. Leading blanks and trailing text are skipped. Sixteen F digits are the largest 64-bit
    // value; one digit more gives null. A string "Item ID" shuts out "s" even when it can't be
    // parsed, as "zz" shows. Results of one character are refused, so "5" gives null while "A"
    // gives "10".
    const ReaderCase cases[] = {
        { { { "Item ID", Value("1F") } }, "31" },
        { { { "Item ID", Value("0x1f") }, { "s", Value("99") } }, "31" },
        { { { "Item ID", Value("  ff tail") } }, "255" },
        { { { "Item ID", Value("FFFFFFFFFFFFFFFF") } }, "18446744073709551615" },
        { { { "Item ID", Value("10000000000000000") } }, pf::String() }, // above 64 bits
        { { { "Item ID", Value("zz") }, { "s", Value("99") } }, pf::String() },
        { { { "Item ID", Value("A") } }, "10" },
        { { { "Item ID", Value("5") } }, pf::String() },
        { { { "s", Value(7) } }, pf::String() },
        { { { "s", Value(12345) } }, "12345" },
        { { { "s", Value("ab") } }, "ab" },
        { { { "s", Value(Array {}) } }, pf::String() },
        { { { "Item ID", Value(31) }, { "s", Value(42) } }, "42" }, // a non-string Item ID reads as missing
        { {}, pf::String() },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(QXTLibraryPlist::storeIdFromPlistEntry(entry.entry), entry.expected) << entry.entry.description();
}

TEST(QXTLibraryPlistReaders, Languages)
{
    // The first item of "languages" wins if it is a non-empty string; otherwise "primaryLanguage"
    // is tried. That value is matched as an English language name in any letter case, so "CHINESE"
    // gives "zh", while the code "en" is not a name and gives null.
    const ReaderCase cases[] = {
        { { { "primaryLanguage", Value("Polish") } }, "pl" },
        { { { "primaryLanguage", Value("en") } }, pf::String() },
        { { { "primaryLanguage", Value("CHINESE") } }, "zh" },
        { { { "languages", Array { "fr", "de" } }, { "primaryLanguage", Value("turkish") } }, "fr" },
        { { { "languages", Array { "" } }, { "primaryLanguage", Value("Ukrainian") } }, "uk" },
        { { { "languages", Array { Value(3) } }, { "primaryLanguage", Value(4) } }, pf::String() },
        { { { "languages", Value("fr") } }, pf::String() },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(QXTLibraryPlist::languageFromPlistEntry(entry.entry), entry.expected) << entry.entry.description();
}

TEST(QXTLibraryPlistReaders, ReadersAnswerOnlyTheirKind)
{
    // Each key holds a value of a kind its reader doesn't accept, such as a number for the artist
    // or a string for the explicit flag. Readers must answer null, none or false and not convert.
    Dictionary odd { { "Artist", Value(5) }, { "Name", Array {} }, { "isExplicit", Value("yes") },
        { "languages", Value("en") }, { "Package Hash", Value(1234) }, { "Path", Value(9) },
        { "Publication Version", Array {} }, { "Flavor", Value(1) } };
    EXPECT_TRUE(QXTLibraryPlist::authorFromPlistEntry(odd).isNull());
    EXPECT_TRUE(QXTLibraryPlist::titleFromPlistEntry(odd).isNull());
    EXPECT_TRUE(QXTLibraryPlist::isExplicitContentFromPlistEntry(odd).isNone());
    EXPECT_TRUE(QXTLibraryPlist::languagesFromPlistEntry(odd).isNone());
    EXPECT_TRUE(QXTLibraryPlist::uniqueIdFromPlistEntry(odd).isNull());
    EXPECT_TRUE(QXTLibraryPlist::folderNameFromPlistEntry(odd).isNull());
    EXPECT_TRUE(QXTLibraryPlist::extensionFromPlistEntry(odd).isNull());
    EXPECT_TRUE(QXTLibraryPlist::publicationVersionFromPlistEntry(odd).isNull());
    EXPECT_FALSE(QXTLibraryPlist::isThinnedAssetFromPlistEntry(odd));

    // "Package Hash" and "Pagrin-UniqueId" are both present, so this entry also shows which of the
    // two decides.
    Dictionary good { { "Artist", Value("Ada") }, { "Sort Artist", Value("ada") }, { "Name", Value("Notes") },
        { "isExplicit", Value(true) }, { "Persistent ID", Value(77) }, { "languages", Array { "en" } },
        { "Package Hash", Value("H") }, { "Pagrin-UniqueId", Value("PG") }, { "Path", Value("dir/Notes.epub") },
        { "Publication Version", Value(3) }, { "Flavor", Value("lrpub") }, { "isSample", Value(0) },
        { "Cover Path", Value("c.jpg") } };
    EXPECT_EQ(QXTLibraryPlist::authorFromPlistEntry(good), pf::String("Ada"));
    EXPECT_EQ(QXTLibraryPlist::sortAuthorFromPlistEntry(good), pf::String("ada"));
    EXPECT_EQ(QXTLibraryPlist::titleFromPlistEntry(good), pf::String("Notes"));
    EXPECT_EQ(QXTLibraryPlist::isExplicitContentFromPlistEntry(good), Value(true));
    EXPECT_EQ(QXTLibraryPlist::persistentIDFromPlistEntry(good), Value(77));
    EXPECT_EQ(QXTLibraryPlist::languagesFromPlistEntry(good), Value(Array { "en" }));
    // The hash "H" is found first and rejected for its length, and the reader doesn't go on to the
    // usable "PG".
    EXPECT_TRUE(QXTLibraryPlist::uniqueIdFromPlistEntry(good).isNull()) << "one character is too short";
    EXPECT_EQ(QXTLibraryPlist::extensionFromPlistEntry(good), pf::String("epub"));
    // The version is an exception to the strict kinds: the number 3 is accepted and turned into
    // text, while the array above gave null.
    EXPECT_EQ(QXTLibraryPlist::publicationVersionFromPlistEntry(good), pf::String("3"));
    EXPECT_TRUE(QXTLibraryPlist::isThinnedAssetFromPlistEntry(good));
    // The stored value comes back as it is, so 0 stays a number and isn't turned into false.
    EXPECT_EQ(QXTLibraryPlist::isSampleFromPlistEntry(good), Value(0));
    EXPECT_EQ(QXTLibraryPlist::coverPathFromPlistEntry(good), pf::String("c.jpg"));

    // Without a "Package Hash" the second id key is used. An explicit "Extension" wins over the
    // one in the path, so the answer is "pdf" and not "epub".
    Dictionary fallbacks { { "Pagrin-UniqueId", Value("PG") }, { "Extension", Value("pdf") },
        { "Path", Value("a.epub") }, { "Publication Version", Value("1.2") }, { "Flavor", Value("lrpluspub") } };
    EXPECT_EQ(QXTLibraryPlist::uniqueIdFromPlistEntry(fallbacks), pf::String("PG"));
    EXPECT_EQ(QXTLibraryPlist::extensionFromPlistEntry(fallbacks), pf::String("pdf"));
    EXPECT_EQ(QXTLibraryPlist::publicationVersionFromPlistEntry(fallbacks), pf::String("1.2"));
    EXPECT_TRUE(QXTLibraryPlist::isThinnedAssetFromPlistEntry(fallbacks));
    EXPECT_TRUE(QXTLibraryPlist::extensionFromPlistEntry({ { "Path", Value("noextension") } }).isNull());
}

TEST(QXTLibraryPlistReaders, KeyNames)
{
    // The names are spelled out here because they are keys in files already on disk; a changed
    // constant would make the readers miss existing entries.
    EXPECT_EQ(QXTLibraryPlist::keyNameForStoreId(), pf::String("s"));
    EXPECT_EQ(QXTLibraryPlist::keyNameForUniqueId(), pf::String("Package Hash"));
    EXPECT_EQ(QXTLibraryPlist::keyNameForScrollDirection(), pf::String("scroll-axis"));
    EXPECT_EQ(QXTLibraryPlist::keyNameForDeletesArray(), pf::String("Deletes"));
}

} // namespace
