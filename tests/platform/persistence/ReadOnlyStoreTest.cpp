// A read-only store reads another program's database and leaves its files exactly as they were.
#include "PersistenceFixture.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "tests/support/FolderListing.h"

#include <chrono>
#include <fstream>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace persistence_test;

using testsupport::folderListing;

class ReadOnlyStoreTest : public StoreFixture {
protected:
    // A store with shows A and B, closed, so that only the database file is left.
    void writeLibrary()
    {
        auto context = makeContext();
        insertShow(*context, "A", "First");
        insertShow(*context, "B", "Second");
        saveOrFail(*context);
    }

    pf::PersistentStoreCoordinatorRef openReadOnly(pf::ErrorRef* error = nullptr)
    {
        auto coordinator = pf::PersistentStoreCoordinator::create(model);
        pf::Dictionary readOnly = options;
        readOnly.set(pf::ReadOnlyPersistentStoreOption, pf::Value(true));
        auto store = coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(), storeURL, readOnly, error);
        return store ? coordinator : nullptr;
    }

    std::vector<std::string> titlesByUuid(pf::ManagedObjectContext& context)
    {
        return titles(fetch(context, "Show", nullptr, { pf::SortDescriptor("uuid") }));
    }

    static uint64_t showCount(pf::ManagedObjectContext& context)
    {
        return context.countForFetchRequest(pf::FetchRequest("Show"));
    }

    std::string storePath() const { return storeURL.path().utf8(); }

    // The app opens the library and renames show B, a commit that stays in its write-ahead log while it keeps the
    // database open.
    void renameInTheAppsWriteAheadLog(sqlite3** app)
    {
        ASSERT_EQ(sqlite3_open(storePath().c_str(), app), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(*app, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(*app, "UPDATE ent_Show SET a_title = 'Renamed' WHERE a_uuid = 'B'", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
};

TEST_F(ReadOnlyStoreTest, ReadingAClosedLibraryLeavesNoFileBesideIt)
{
    writeLibrary();
    auto before = folderListing(folder.path());
    ASSERT_EQ(before.size(), 1u) << "a closed WAL store leaves its database file only";
    // Later modification times would show through a coarse clock too.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        auto coordinator = openReadOnly();
        ASSERT_TRUE(coordinator);
        auto context = makeContext(coordinator);
        EXPECT_EQ(titlesByUuid(*context), (std::vector<std::string> { "First", "Second" }));
        EXPECT_EQ(folderListing(folder.path()), before) << "while the store is open";
    }
    EXPECT_EQ(folderListing(folder.path()), before);
    EXPECT_TRUE(
        pf::PersistentStoreCoordinator::metadataForPersistentStoreOfType(pf::SQLiteStoreType, storeURL, options));
    EXPECT_EQ(folderListing(folder.path()), before) << "reading the metadata alone";
}

TEST_F(ReadOnlyStoreTest, CommitsStillInTheWriteAheadLogAreRead)
{
    writeLibrary();
    // The app holds the database open, with a commit that is only in its write-ahead log.
    sqlite3* app = nullptr;
    ASSERT_NO_FATAL_FAILURE(renameInTheAppsWriteAheadLog(&app));
    auto before = folderListing(folder.path());
    ASSERT_TRUE(before.count("Library.sqlite-wal") && before.count("Library.sqlite-shm"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        auto coordinator = openReadOnly();
        ASSERT_TRUE(coordinator);
        auto context = makeContext(coordinator);
        EXPECT_EQ(titlesByUuid(*context), (std::vector<std::string> { "First", "Renamed" }));
    }
    EXPECT_EQ(folderListing(folder.path()), before);
    sqlite3_close(app);
}

TEST_F(ReadOnlyStoreTest, ALaterCommitOfTheAppIsSeen)
{
    writeLibrary();
    auto coordinator = openReadOnly();
    ASSERT_TRUE(coordinator);
    auto context = makeContext(coordinator);
    EXPECT_EQ(showCount(*context), 2u);

    // The app opens the database (a write-ahead log appears), commits, and keeps it open; then closes it, which
    // folds the log back into the file.
    auto writer = makeContext();
    insertShow(*writer, "C", "Third");
    saveOrFail(*writer);
    auto fresh = makeContext(coordinator);
    EXPECT_EQ(showCount(*fresh), 3u);
    writer.reset();
    auto later = makeContext(coordinator);
    EXPECT_EQ(showCount(*later), 3u);
}

TEST_F(ReadOnlyStoreTest, AnEmptyFileIsRefusedAndStaysEmpty)
{
    std::ofstream(storePath()).close();
    pf::ErrorRef error;
    EXPECT_FALSE(openReadOnly(&error));
    EXPECT_TRUE(error);
    auto files = folderListing(folder.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second.first, 0u) << "no schema is written into it";
}

// A probe adds a read-only store and removes it again; the open that follows may take over its connection, but
// only while the file is as the probe saw it, and it still checks the file against its own model.
class ProbeThenOpenTest : public ReadOnlyStoreTest {
protected:
    void probe(const pf::ManagedObjectModelRef& probeModel)
    {
        auto coordinator = pf::PersistentStoreCoordinator::create(probeModel);
        pf::Dictionary readOnly = options;
        readOnly.set(pf::ReadOnlyPersistentStoreOption, pf::Value(true));
        auto store = coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(), storeURL, readOnly);
        ASSERT_TRUE(store);
        ASSERT_TRUE(coordinator->removePersistentStore(store));
    }
};

TEST_F(ProbeThenOpenTest, TheOpenReadsTheFileAsItIsNow)
{
    writeLibrary();
    probe(model);
    {
        // The app commits and closes the database between the probe and the open.
        auto writer = makeContext();
        insertShow(*writer, "C", "Third");
        saveOrFail(*writer);
    }
    auto coordinator = openReadOnly();
    ASSERT_TRUE(coordinator);
    auto context = makeContext(coordinator);
    EXPECT_EQ(titlesByUuid(*context), (std::vector<std::string> { "First", "Second", "Third" }));
}

TEST_F(ProbeThenOpenTest, AnOpenAfterTheProbeOfTheUnchangedFileReadsIt)
{
    writeLibrary();
    probe(model);
    auto coordinator = openReadOnly();
    ASSERT_TRUE(coordinator);
    auto context = makeContext(coordinator);
    EXPECT_EQ(titlesByUuid(*context), (std::vector<std::string> { "First", "Second" }));
    // Once more: the first open's store is still in use and has left nothing behind.
    auto again = openReadOnly();
    ASSERT_TRUE(again);
    EXPECT_EQ(showCount(*makeContext(again)), 2u);
}

TEST_F(ProbeThenOpenTest, AnotherModelIsStillRefusedAfterTheProbe)
{
    writeLibrary();
    probe(model);
    auto other = pf::PersistentStoreCoordinator::create(makeLibraryModel(true));
    pf::Dictionary readOnly = options;
    readOnly.set(pf::ReadOnlyPersistentStoreOption, pf::Value(true));
    pf::ErrorRef error;
    EXPECT_FALSE(other->addPersistentStore(pf::SQLiteStoreType, pf::String(), storeURL, readOnly, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), pf::PersistentStoreIncompatibleModelError);
    // And the probe's own model still opens it.
    EXPECT_TRUE(openReadOnly());
}

TEST_F(ProbeThenOpenTest, TheAppsCloseStillFoldsItsLogBackAfterAProbe)
{
    writeLibrary();
    sqlite3* app = nullptr;
    ASSERT_NO_FATAL_FAILURE(renameInTheAppsWriteAheadLog(&app));
    ASSERT_TRUE(folderListing(folder.path()).count("Library.sqlite-wal"));
    probe(model);
    // The app's close is the last one on the file: it folds the log back and removes it with the index.
    ASSERT_EQ(sqlite3_close(app), SQLITE_OK);
    EXPECT_EQ(folderListing(folder.path()).size(), 1u);
    auto coordinator = openReadOnly();
    ASSERT_TRUE(coordinator);
    EXPECT_EQ(titlesByUuid(*makeContext(coordinator)), (std::vector<std::string> { "First", "Renamed" }));
}

// A library in a folder the reader cannot write still opens. Root writes anywhere, so the reader runs in a child
// process as an unprivileged user when the test runs as root.
TEST_F(ReadOnlyStoreTest, ALibraryInAFolderTheReaderCannotWriteOpens)
{
    writeLibrary();
    chmod(storePath().c_str(), 0444);
    chmod(folder.path().c_str(), 0555);
    // The temporary folder's parents must let the unprivileged user through.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (geteuid() == 0) {
            struct passwd* nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(10);
        }
        if (access(folder.path().c_str(), W_OK) == 0)
            _exit(11);
        pf::ErrorRef error;
        auto coordinator = openReadOnly(&error);
        if (!coordinator)
            _exit(12);
        auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        _exit(showCount(*context) == 2 ? 0 : 13);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(folder.path().c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no unprivileged user, 11: the folder is writable, 12: the open failed, "
                                         "13: the wrong count";
    EXPECT_EQ(folderListing(folder.path()).size(), 1u);
}

} // namespace
