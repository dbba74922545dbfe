/*
 * Runs a store loader and a fetched results controller against real store files, checking where
 * the loader puts its file, which options it passes, how it recovers from a failed add and what a
 * delete removes. The loader tests share one fixture, which gives each test a temporary container
 * and clears the process-wide add log, cloud container, device and clock-independent platform
 * caches around it. The add log serves two ends: tests queue refusals in it before an add, then
 * count its entries afterwards to see how many attempts were made. The last test needs the main
 * queue to be running, because a store change on another thread is handled there.
 */
#include "framework/Database/GVUbiquitousFetchedResultsController.h"
#include "framework/Database/GVUbiquitousPersistentStoreLoader.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/persistence/PersistentStoreAddLog.h"
#include "tests/platform/persistence/PersistenceFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using pf::FileManager;

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log and the cloud container outlive a single test, so they are cleared here as well
        // as in TearDown; a leftover refusal or entry would upset the counts below.
        pf::PersistentStoreAddLog::shared().reset();
        pf::CloudContainer::shared().reset();
        useVersion("10.1");
        model = persistence_test::makeLibraryModel();
    }
    void TearDown() override
    {
        pf::PersistentStoreAddLog::shared().reset();
        pf::CloudContainer::shared().reset();
        // The device goes back first and the caches second, so the next version lookup cannot be
        // answered from a value cached during the test.
        pf::Device::current().reset();
        GVResetPlatformCaches();
    }
    static void useVersion(const char* version)
    {
        // Changing the version is not enough by itself: the caches must be dropped after it, or
        // code that has already asked could go on seeing the old version.
        pf::Device::current().setSystemVersion(version);
        GVResetPlatformCaches();
    }
    // Identifier "local" and store name "Annotations" together give the file name
    // Annotations_local.sqlite that the path checks rely on.
    std::shared_ptr<GVUbiquitousPersistentStoreLoader> localLoader()
    {
        auto loader = GVUbiquitousPersistentStoreLoader::initWithIdentifier("local");
        loader->setStoreName("Annotations");
        return loader;
    }
    static void write(const pf::String& path, const char* text)
    {
        // A failed ASSERT returns from this helper only; the calling test is marked failed but
        // carries on.
        ASSERT_TRUE(FileManager::defaultManager().writeFile(path, pf::Data(text, strlen(text))));
    }
    static std::string read(const pf::String& path)
    {
        auto data = FileManager::defaultManager().contentsOfFile(path);
        return data.isNull() ? std::string("<none>")
                             : std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
    }
    std::vector<pf::String> backupsIn(const pf::String& folder)
    {
        std::vector<pf::String> names;
        // A folder that can't be listed counts as having no backups.
        for (auto& name :
            FileManager::defaultManager().contentsOfDirectory(folder).value_or(std::vector<pf::String>())) {
            // Only the main backup file ends in ".bak". Its companions end in ".bak-wal" and
            // ".bak-shm", so one complete backup counts as one name.
            if (name.hasSuffix(".bak"))
                names.push_back(name);
        }
        return names;
    }

    testsupport::TemporaryContainer container;
    pf::ManagedObjectModelRef model;
};

TEST_F(LoaderTest, IdentifierLoaderNamesItsFileInStoreFilesAndMakesTheFolder)
{
    auto loader = localLoader();
    pf::String folder = pf::StandardFolders::documents() + "/storeFiles";
    // This must come before the first storeURL() call, since asking for the URL is what creates
    // the folder.
    EXPECT_FALSE(FileManager::defaultManager().fileExists(folder));
    EXPECT_EQ(loader->storeURL().path(), folder + "/Annotations_local.sqlite");
    EXPECT_TRUE(FileManager::defaultManager().isDirectory(folder));
    // The URL is kept once computed.
    loader->setStoreName("Other");
    EXPECT_EQ(loader->storeURL().path(), folder + "/Annotations_local.sqlite");
    EXPECT_EQ(loader->persistentStoreURL().path(), folder + "/Annotations_local.sqlite");
}

TEST_F(LoaderTest, URLLoaderAnswersThatURLAndMakesNoFolder)
{
    // The parent folder "elsewhere" is deliberately never created, so the later check can tell
    // whether the loader made it.
    pf::String path = container.root() + "/elsewhere/My.sqlite";
    auto loader = GVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(pf::URL::fileURL(path));
    EXPECT_EQ(loader->storeURL().path(), path);
    EXPECT_TRUE(loader->identifier().isNull());
    EXPECT_FALSE(FileManager::defaultManager().fileExists(container.root() + "/elsewhere"));
    EXPECT_FALSE(FileManager::defaultManager().fileExists(pf::StandardFolders::documents() + "/storeFiles"));
}

TEST_F(LoaderTest, PlainInitRaises)
{
    EXPECT_THROW(GVUbiquitousPersistentStoreLoader::init(), pf::Exception);
}

TEST_F(LoaderTest, ContainerURLIsTheCloudFolderOrItsLocalEmulation)
{
    auto loader = localLoader();
    // Without a store identifier there is nothing to build a path from, and the answer is a null
    // URL.
    EXPECT_TRUE(loader->ubiquitousContainerURL().isNull());
    loader->setUbiquitousStoreIdentifier("alpha.beta");
    // The dot in the identifier becomes a tilde in the folder name: "alpha.beta" gives
    // "alpha~beta".
    EXPECT_EQ(loader->ubiquitousContainerURL().path(),
        "/var/mobile/Media/Books/Ubiquity/Library/Mobile Documents/alpha~beta");
    // The same loader now answers with the new root, so this URL is worked out on each of these
    // calls, unlike the store URL, which is kept.
    pf::CloudContainer::shared().setSharedMediaRoot(container.root() + "/Media");
    EXPECT_EQ(loader->ubiquitousContainerURL().path(),
        container.root() + "/Media/Books/Ubiquity/Library/Mobile Documents/alpha~beta");

    // A ubiquitous loader stops using the emulated path: the answer is null until a container is
    // registered for its identifier, and then it is that container's URL.
    loader->setIsUbiquitous(true);
    EXPECT_TRUE(loader->ubiquitousContainerURL().isNull());
    pf::URL cloud = pf::URL::fileURL(container.root() + "/Cloud/alpha", true);
    pf::CloudContainer::shared().setContainerURL("alpha.beta", cloud);
    EXPECT_EQ(loader->ubiquitousContainerURL(), cloud);
}

TEST_F(LoaderTest, AddOptionsCarryCloudKeysOnlyWhenAskedAndPossible)
{
    // One row per combination. Null for contentName or storeIdentifier means that the setter isn't
    // called at all.
    struct Case {
        const char* name;
        const char* version;
        const char* contentName;
        const char* storeIdentifier;
        bool ask;
        bool expectCloudKeys;
    };
    // The first row meets every condition and each later row breaks exactly one, so a failure
    // points at the condition that was ignored.
    const Case cases[] = {
        { "asked, all set", "10.1", "Notes", "alpha.beta", true, true },
        { "not asked", "10.1", "Notes", "alpha.beta", false, false },
        { "before 5.0", "4.3", "Notes", "alpha.beta", true, false },
        { "no content name", "10.1", nullptr, "alpha.beta", true, false },
        { "no store identifier", "10.1", "Notes", nullptr, true, false },
    };
    int index = 0;
    for (const Case& c : cases) {
        useVersion(c.version);
        // Clearing the log for each row lets the size check below expect exactly one add.
        pf::PersistentStoreAddLog::shared().reset();
        // A fresh identifier per row gives each loader its own store file, so no row opens the
        // store left by the one before.
        auto loader = GVUbiquitousPersistentStoreLoader::initWithIdentifier(pf::String::number(index++));
        loader->setStoreName("Options");
        if (c.contentName)
            loader->setUbiquitousContentName(c.contentName);
        if (c.storeIdentifier)
            loader->setUbiquitousStoreIdentifier(c.storeIdentifier);
        // The override is set in every row, so when its key is missing from the options, that is
        // due to the row's conditions and not to an unset value.
        loader->setUbiquitousPeerIDOverride("peer");
        auto coordinator = pf::PersistentStoreCoordinator::create(model);
        ASSERT_TRUE(loader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, c.ask)) << c.name;
        auto entries = pf::PersistentStoreAddLog::shared().entries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        auto& options = entries[0].options;
        EXPECT_EQ(entries[0].url, loader->storeURL()) << c.name;
        // The two migration options are expected in every row, with or without the cloud keys.
        EXPECT_TRUE(options[pf::MigratePersistentStoresAutomaticallyOption].boolValue()) << c.name;
        EXPECT_TRUE(options[pf::InferMappingModelAutomaticallyOption].boolValue()) << c.name;
        EXPECT_EQ(!options[pf::PersistentStoreUbiquitousContentNameKey].isNone(), c.expectCloudKeys) << c.name;
        EXPECT_EQ(!options[pf::PersistentStoreUbiquitousContentURLKey].isNone(), c.expectCloudKeys) << c.name;
        EXPECT_EQ(!options[kGVUbiquitousPersistentStoreLoaderPeerIDOverrideKey].isNone(), c.expectCloudKeys) << c.name;
        if (c.expectCloudKeys) {
            EXPECT_EQ(options[pf::PersistentStoreUbiquitousContentNameKey].stringValue(), "Notes");
            EXPECT_EQ(options[kGVUbiquitousPersistentStoreLoaderPeerIDOverrideKey].stringValue(), "peer");
        }
    }
}

TEST_F(LoaderTest, ACorruptStoreFileIsMovedAsideAndAFreshStoreTakesItsPlace)
{
    auto loader = localLoader();
    pf::String path = loader->storeURL().path();
    // The bytes are in place before the add, so the first attempt meets a file that SQLite can't
    // open as a database.
    write(path, "not a database at all");
    auto coordinator = pf::PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(loader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, true));
    // Two entries: the attempt that failed on the corrupt file and the retry on a fresh one.
    EXPECT_EQ(pf::PersistentStoreAddLog::shared().entries().size(), 2u);
    auto backups = backupsIn(pf::StandardFolders::documents() + "/storeFiles");
    ASSERT_EQ(backups.size(), 1u);
    // The old content must survive under the backup name; recovery moves the file and doesn't
    // delete it.
    EXPECT_EQ(read(pf::StandardFolders::documents() + "/storeFiles/" + backups[0]), "not a database at all");
}

TEST_F(LoaderTest, AFailedStoreIsMovedAsideWithItsLogAndIndex)
{
    auto loader = localLoader();
    pf::String path = loader->storeURL().path();
    write(path, "not a database at all");
    write(path + "-wal", "stale log");
    write(path + "-shm", "stale index");
    // The add is refused before the file is opened (SQLite itself would drop a log it cannot use when it closes).
    pf::PersistentStoreAddLog::shared().failNextAdds(1);

    auto coordinator = pf::PersistentStoreCoordinator::create(model);
    auto store = loader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, true);
    ASSERT_TRUE(store);
    EXPECT_EQ(pf::PersistentStoreAddLog::shared().entries().size(), 2u);

    auto backups = backupsIn(pf::StandardFolders::documents() + "/storeFiles");
    ASSERT_EQ(backups.size(), 1u);
    pf::String backup = pf::StandardFolders::documents() + "/storeFiles/" + backups[0];
    // The backup name extends the full store path, so it lies in the same folder and starts with
    // "Annotations_local.sqlite.".
    EXPECT_TRUE(backup.hasPrefix(path + "."));
    EXPECT_EQ(read(backup), "not a database at all");
    // The companions take the backup's name plus their own suffix. SQLite finds a log by that
    // naming, so the backup stays a matching set.
    EXPECT_EQ(read(backup + "-wal"), "stale log");
    EXPECT_EQ(read(backup + "-shm"), "stale index");
    // The fresh store may have a log of its own, never the old one.
    EXPECT_NE(read(path + "-wal"), "stale log");
    EXPECT_NE(read(path + "-shm"), "stale index");

    // The fresh store works.
    auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    context->insertNewObjectForEntityForName("Show")->setString("uuid", "a");
    EXPECT_TRUE(context->save());
}

TEST_F(LoaderTest, ASecondFailureInARowBailsOutWithoutAThirdAttempt)
{
    auto loader = localLoader();
    pf::String path = loader->storeURL().path();
    write(path, "not a database at all");
    // Two refusals cover the first attempt and the retry, after which the loader must give up.
    pf::PersistentStoreAddLog::shared().failNextAdds(2);
    auto coordinator = pf::PersistentStoreCoordinator::create(model);
    // This overload reports failure through an empty result, while the shorter one used further
    // down throws.
    EXPECT_FALSE(loader->addPersistentStoreToPersistentStoreCoordinator(
        *coordinator, pf::SQLiteStoreType, pf::String(), loader->storeURL(), {}));
    EXPECT_EQ(pf::PersistentStoreAddLog::shared().entries().size(), 2u);
    // One backup, not two: the retry was refused before it made a file, so there was nothing more
    // to move.
    EXPECT_EQ(backupsIn(pf::StandardFolders::documents() + "/storeFiles").size(), 1u);

    // The loader's own add raises rather than run without its store.
    write(path, "corrupt again");
    pf::PersistentStoreAddLog::shared().reset();
    // More refusals are queued than the loader may use up, so the limit of two entries below comes
    // from the loader and not from the queue running out.
    pf::PersistentStoreAddLog::shared().failNextAdds(5);
    EXPECT_THROW(loader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, false), pf::Exception);
    EXPECT_LE(pf::PersistentStoreAddLog::shared().entries().size(), 2u);
}

TEST_F(LoaderTest, ABackupMadeInTheSameSecondIsNeverReplaced)
{
    // Both backups must fall in one second: the clock stands still until the end of the test.
    pf::Clock::setVirtual(pf::Clock::now());
    // A local object's destructor also runs when an ASSERT leaves the test early, so the stopped
    // clock can't leak into later tests.
    struct RealClockAtEnd {
        ~RealClockAtEnd() { pf::Clock::setReal(); }
    } realClockAtEnd;
    auto loader = localLoader();
    pf::String path = loader->storeURL().path();
    write(path, "first corrupt copy");
    pf::PersistentStoreAddLog::shared().failNextAdds(1);
    auto coordinator = pf::PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(loader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, false));
    // Taking the store out of its coordinator leaves the fresh file at the path, and that file is
    // what the next failure will try to move aside.
    ASSERT_TRUE(coordinator->removePersistentStore(coordinator->persistentStores().front()));
    auto backups = backupsIn(pf::StandardFolders::documents() + "/storeFiles");
    ASSERT_EQ(backups.size(), 1u);

    // The backup name would be the same.
    pf::PersistentStoreAddLog::shared().failNextAdds(1);
    auto other = pf::PersistentStoreCoordinator::create(model);
    // Only one refusal is queued, so the empty result comes from the backup name being taken and
    // not from a second refused add.
    EXPECT_FALSE(loader->addPersistentStoreToPersistentStoreCoordinator(
        *other, pf::SQLiteStoreType, pf::String(), loader->storeURL(), {}));
    // The earlier backup still holds its own bytes, which shows that the second failure didn't
    // overwrite it.
    EXPECT_EQ(read(pf::StandardFolders::documents() + "/storeFiles/" + backups[0]), "first corrupt copy");
}

TEST_F(LoaderTest, DeletingAStoreRemovesItsLogAndIndex)
{
    auto loader = localLoader();
    pf::String path = loader->storeURL().path();
    EXPECT_FALSE(loader->storeFileExists());
    loader->deletePersistentStore(); // nothing there: nothing happens
    write(path, "store");
    write(path + "-wal", "log");
    write(path + "-shm", "index");
    EXPECT_TRUE(loader->storeFileExists());
    loader->deletePersistentStore();
    EXPECT_FALSE(loader->storeFileExists());
    EXPECT_FALSE(FileManager::defaultManager().fileExists(path + "-wal"));
    EXPECT_FALSE(FileManager::defaultManager().fileExists(path + "-shm"));
}

TEST_F(LoaderTest, AStaleLogIsNotReplayedIntoTheStoreMadeAfterADelete)
{
    auto loader = localLoader();
    pf::String path = loader->storeURL().path();
    auto& files = FileManager::defaultManager();
    {
        // The inner scope releases the coordinator and context before the files are rearranged, so
        // nothing holds the old store open.
        auto coordinator = pf::PersistentStoreCoordinator::create(model);
        auto store = loader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, false);
        auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        context->insertNewObjectForEntityForName("Show")->setString("uuid", "old");
        ASSERT_TRUE(context->save());
        // While the store is open its last rows sit in the log.
        ASSERT_TRUE(files.fileExists(path + "-wal"));
        // The copy is taken while the store is open, because closing it may fold the log into the
        // main file and remove it.
        ASSERT_TRUE(files.copyItem(path + "-wal", path + ".kept-wal"));
        ASSERT_TRUE(coordinator->removePersistentStore(store));
    }
    // As after a crash: the log is still beside the store file when the store is deleted.
    if (files.fileExists(path + "-wal")) {
        ASSERT_TRUE(files.removeItem(path + "-wal"));
    }
    // The kept log returns under the name SQLite looks for. It holds the "old" row, so leaving it
    // behind could bring that row into the next store.
    ASSERT_TRUE(files.moveItem(path + ".kept-wal", path + "-wal"));
    loader->deletePersistentStore();
    EXPECT_FALSE(files.fileExists(path + "-wal"));

    auto coordinator = pf::PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(loader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, false));
    auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    pf::FetchRequest request("Show");
    // Zero shows that the new store started empty; a replayed log would have made the count 1.
    EXPECT_EQ(context->countForFetchRequest(request), 0u);
}

TEST_F(LoaderTest, LeftoverCompanionsAreDeletedEvenWithoutTheStoreFile)
{
    auto loader = localLoader();
    pf::String path = loader->storeURL().path();
    write(path + "-wal", "orphaned log");
    // No store file was ever written here, so the delete must look for the companions even when
    // the main file is missing.
    loader->deletePersistentStore();
    EXPECT_FALSE(FileManager::defaultManager().fileExists(path + "-wal"));
}

// Counts the resets of its context.
class ResettingContext : public pf::ManagedObjectContext {
public:
    ResettingContext()
        : pf::ManagedObjectContext(pf::ConcurrencyType::MainQueue)
    {
    }
    // The count and thread are noted first, then the real reset runs, so the context behaves as
    // usual for the controller.
    void reset() override
    {
        resets.fetch_add(1);
        resetOnMain = pf::dispatch::Queue::isMainThread();
        pf::ManagedObjectContext::reset();
    }
    std::atomic<int> resets { 0 };
    // Holds the answer for the latest reset only, and is atomic like the counter because the test
    // involves two threads.
    std::atomic<bool> resetOnMain { false };
};

// Adds nothing to the shared store fixture; the separate name only groups the controller test.
class UbiquitousControllerTest : public persistence_test::StoreFixture { };

TEST_F(UbiquitousControllerTest, RefetchesWhenItsCoordinatorsStoresChange)
{
    auto coordinator = makeCoordinator();
    auto context = std::make_shared<ResettingContext>();
    context->setPersistentStoreCoordinator(coordinator);
    insertShow(*context, "a", "A");
    saveOrFail(*context);
    auto request = pf::FetchRequest::fetchRequestWithEntityName("Show");
    request->setSortDescriptors({ pf::SortDescriptor("uuid") });
    auto controller = GVUbiquitousFetchedResultsController::initWithFetchRequest(request, context);
    EXPECT_EQ(controller->queue(), pf::dispatch::Queue::main());
    ASSERT_TRUE(controller->performFetch());

    // Another coordinator changing its stores does nothing.
    auto other = makeCoordinator();
    ASSERT_TRUE(other->addPersistentStore(pf::SQLiteStoreType, pf::String(), folder.fileURL("Other.sqlite"), {}));
    // The controller must tell coordinators apart: a change in one that its context doesn't use
    // leaves the context alone.
    EXPECT_EQ(context->resets.load(), 0);

    // Its own coordinator: reset and fetch at once on the same queue.
    auto second = folder.fileURL("Second.sqlite");
    auto extra = coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(), second, {});
    ASSERT_TRUE(extra);
    // Checked right after the add with no queue run in between, so the reset must have happened
    // within the addPersistentStore call.
    EXPECT_EQ(context->resets.load(), 1);
    ASSERT_TRUE(controller->fetchedObjects());
    // The second store is empty, so the refetch still finds just the one show. Having a result at
    // all after the reset shows that the fetch was repeated.
    EXPECT_EQ(controller->fetchedObjects()->size(), 1u);

    // From another thread: the refetch hops to the controller's queue and the notifier waits for it.
    std::atomic<bool> removed { false };
    // removePersistentStore returns only once the main thread has done the refetch, so the flag is
    // set after that work.
    std::thread remover([&] {
        coordinator->removePersistentStore(extra);
        removed = true;
    });
    // The main queue has to be run before the join. Joining first would deadlock, with this thread
    // waiting for the remover and the remover waiting for the main queue.
    EXPECT_TRUE(pf::testing::runMainUntil([&] { return removed.load(); }, 10));
    remover.join();
    // One reset from the add and one from the removal make two.
    EXPECT_EQ(context->resets.load(), 2);
    EXPECT_TRUE(context->resetOnMain.load());
}

} // namespace
