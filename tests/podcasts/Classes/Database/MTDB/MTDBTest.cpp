/*
 * Checks when an extension may open the app's library and what it is given then. A test lays out
 * files and preferences with LibraryFixture, asks the static check in MTDB, and then calls the
 * context getters of the shared instance, which answer null when the database is refused. The
 * read-only suite flips a static switch and watches the folder and the store-opening
 * notifications, to show that reading changes no file and opens no more stores than needed. The
 * remaining tests cover threads, resetting the store, URL strings and the MTLibrary front to the
 * same contexts.
 */
#include "podcasts/Classes/Database/MTDB.h"

#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/log/LogCapture.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTLibraryMigrationUtil.h"
#include "podcasts/Classes/Database/MTLibraryModel.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/MTConstants.h"
#include "tests/support/FolderListing.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using testsupport::LibraryFixture;

namespace {

// Must match the logged text, since the refusal test searches the captured log for it.
constexpr const char* unavailableLine
    = "Extension is trying to access a database that is unavailable, corrupt, or requires migration.";

// The order matters: index 0 is the one main-queue context, and the first test pairs the list with
// its own list of names and reads the import context at index 4.
std::vector<MTManagedObjectContextRef> allContexts(MTDB& db)
{
    return { db.mainQueueContext(), db.privateQueueContext(), db.drivloContext(), db.storeContext(), db.importContext(),
        db.resetableImportContext() };
}

class MTDBTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each gets its own container, made
    // before SetUp and the test body run.
    testsupport::TemporaryContainer m_container;
};

TEST_F(MTDBTest, DataVersion31OpensSixNamedContexts)
{
    LibraryFixture {}.build();
    EXPECT_TRUE(MTDB::canExtensionOpenDatabase());

    auto db = MTDB::sharedInstance();
    auto contexts = allContexts(*db);
    const std::vector<std::string> names { "main queue context", "background context", "drivlo context",
        "state machine context", "import context", "resetable import context" };
    // Holds addresses, so it counts separate objects: two contexts sharing a coordinator would
    // leave five entries, not six.
    std::set<const pf::PersistentStoreCoordinator*> coordinators;
    for (size_t index = 0; index < contexts.size(); ++index) {
        auto& context = contexts[index];
        // A fatal check, because the lines below dereference the context.
        ASSERT_TRUE(context) << names[index];
        EXPECT_EQ(context->name().utf8(), names[index]);
        EXPECT_EQ(context->type(), index == 0 ? 0 : 1);
        EXPECT_EQ(context->concurrencyType(),
            index == 0 ? pf::ConcurrencyType::MainQueue : pf::ConcurrencyType::PrivateQueue);
        EXPECT_EQ(context->mergePolicy(), pf::MergePolicy::MergeByPropertyObjectTrump);
        coordinators.insert(context->persistentStoreCoordinator().get());
        // The coordinators differ but the model is one object, shared by them all.
        EXPECT_EQ(context->persistentStoreCoordinator()->managedObjectModel(), db->managedObjectModel());
    }
    EXPECT_EQ(coordinators.size(), 6u) << "every context has its own coordinator";
    // Kept: a second request answers the same object.
    EXPECT_EQ(db->importContext(), contexts[4]);
}

// The fixture only describes the files here; nothing is laid out until the loop calls build().
struct RefusedCase {
    const char* name;
    LibraryFixture fixture;
};

// Each case changes one field of the default fixture, which the test above shows being accepted,
// so a refusal can be put down to that field.
TEST_F(MTDBTest, RefusesEveryDatabaseItMayNotOpen)
{
    // Uses the entity name MTPodcast but gives it a single attribute, so the file is a store whose
    // name fits and whose schema does not.
    auto otherModel = [] {
        auto model = pf::ManagedObjectModel::create();
        model->addEntity("MTPodcast").addAttribute("uuid", pf::AttributeType::String);
        return model;
    };
    const std::vector<RefusedCase> cases {
        { "data version 30", { .dataVersion = 30 } },
        { "data version 32", { .dataVersion = 32 } },
        { "no data version", { .dataVersion = std::nullopt } },
        { "marked corrupt", { .markedCorrupt = true } },
        { "no database file", { .database = false } },
        { "no shared container", { .sharedContainer = false } },
        { "app not installed", { .installApp = false } },
        { "app bundle without the model", { .bundleCarriesModel = false } },
        { "database of another model", { .model = otherModel() } },
    };
    for (auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        // A container for each case, so that "no database file", for one, does not find the
        // database of an earlier case.
        testsupport::TemporaryContainer container;
        refused.fixture.build();
        // Starts after build(), so the line has to come from the check or the getters below.
        pf::testing::LogCapture log;
        EXPECT_FALSE(MTDB::canExtensionOpenDatabase());
        auto db = MTDB::sharedInstance();
        for (auto& context : allContexts(*db))
            EXPECT_FALSE(context);
        EXPECT_FALSE(db->mainOrPrivateContext());
        EXPECT_FALSE(MTLibrary::sharedInstance()->mainOrPrivateContext());
        EXPECT_TRUE(log.contains(unavailableLine));
    }
}

// A null answer must not be remembered. Only the preferences change between the two calls, from
// version 30 to 31; the database file and the MTDB object stay the same, and the second call has
// to succeed.
TEST_F(MTDBTest, AGetterThatFoundNoDatabaseTriesAgain)
{
    LibraryFixture { .dataVersion = 30 }.build();
    auto db = MTDB::sharedInstance();
    EXPECT_FALSE(db->privateQueueContext());
    LibraryFixture::writePreferences(31, false);
    EXPECT_TRUE(db->privateQueueContext());
}

TEST_F(MTDBTest, NoDatabaseFileLoadsNoModel)
{
    LibraryFixture { .database = false }.build();
    // With no database file there is nothing to migrate, so this counts as a new install, yet the
    // extension is still refused. SQLite creates a missing file when it opens one for writing,
    // hence the check afterwards that none has appeared.
    EXPECT_TRUE(MTLibraryMigrationUtil::isNewInstall());
    EXPECT_FALSE(MTDB::canExtensionOpenDatabase());
    EXPECT_FALSE(pf::FileManager::defaultManager().fileExists(LibraryFixture::databasePath()))
        << "the check must not create the database";
}

// A file of zero bytes passes a test for existence, and SQLite takes it for a new, empty database,
// so opening it could fill in a schema. The size must still be 0 after both the check and a
// getter.
TEST_F(MTDBTest, AnEmptyDatabaseFileIsNeitherOpenedNorWritten)
{
    LibraryFixture { .database = false }.build();
    ASSERT_TRUE(pf::FileManager::defaultManager().createFile(LibraryFixture::databasePath(), pf::Data::fromBytes("")));
    EXPECT_FALSE(MTDB::canExtensionOpenDatabase());
    EXPECT_FALSE(MTDB::sharedInstance()->privateQueueContext());
    auto& files = pf::FileManager::defaultManager();
    EXPECT_EQ(std::filesystem::file_size(LibraryFixture::databasePath().utf8()), 0u)
        << "no schema may be written into the app's file";
    // The log and shared-memory files would give away an opening in write-ahead mode even if the
    // main file had kept its size.
    EXPECT_FALSE(files.fileExists(MTDB::libraryWalPath().path()));
    EXPECT_FALSE(files.fileExists(MTDB::libraryShmPath().path()));
}

testsupport::FolderListing documentsListing()
{
    return testsupport::folderListing(LibraryFixture::documentsPath().utf8());
}

// The switch is static and outlives the test object, so TearDown turns it off again for the tests
// that follow.
class ReadOnlyMTDBTest : public MTDBTest {
protected:
    void SetUp() override { MTDB::setOpensDatabaseReadOnly(true); }
    void TearDown() override { MTDB::setOpensDatabaseReadOnly(false); }
};

TEST_F(ReadOnlyMTDBTest, ReadingTheLibraryLeavesTheAppsFilesAsTheyWere)
{
    LibraryFixture { .populate = [](pf::ManagedObjectContext& context) {
        testsupport::insertPodcast(context, "P1", "Show");
    } }.build();
    auto before = documentsListing();
    // The database is the only entry at the start, so a log or shared-memory file left by reading
    // would change the listing.
    ASSERT_EQ(before.size(), 1u);
    // Lets time pass, so that a write made from here on would get a later modification time than
    // the one from build().
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    EXPECT_TRUE(MTDB::canExtensionOpenDatabase());
    auto context = MTDB::sharedInstance()->privateQueueContext();
    ASSERT_TRUE(context);
    size_t found = 0;
    // The context belongs to a private queue, so the fetch runs in its block. Waiting makes the
    // captured count ready for the check, and a failed fetch counts as 0 and fails it.
    context->performBlockAndWait([&] {
        pf::FetchRequest request(kMTPodcastEntityName);
        found = context->executeFetchRequest(request).value_or(pf::Array {}).size();
    });
    EXPECT_EQ(found, 1u);
    // Asked before the second listing, so that reading the identifier is also covered by the
    // comparison.
    EXPECT_FALSE(MTDB::sharedInstance()->persistentStoreUuid().isEmpty());
    EXPECT_EQ(documentsListing(), before);
}

// Counts the stores added to coordinators, each with its coordinator's model.
class StoreOpenings {
public:
    StoreOpenings()
    {
        // The null object filter lets in notifications from every coordinator, including those
        // made inside MTDB. The handler keeps a pointer to this object, so the destructor must
        // remove it.
        m_token = pf::NotificationCenter::defaultCenter()->addObserver(
            pf::PersistentStoreCoordinatorStoresDidChangeNotification, nullptr, nullptr,
            [this](const pf::Notification& notification) {
                // The notification also reports other changes, such as removed stores; those are
                // not counted.
                if (!notification.userInfo().contains(pf::AddedPersistentStoresKey))
                    return;
                auto coordinator = std::dynamic_pointer_cast<pf::PersistentStoreCoordinator>(notification.object());
                std::lock_guard lock(m_mutex);
                // An opening without a known coordinator is recorded as null, so it still counts
                // but matches no model. The pointers serve for comparison only and keep no model
                // alive.
                m_models.push_back(coordinator ? coordinator->managedObjectModel().get() : nullptr);
            });
    }
    ~StoreOpenings() { pf::NotificationCenter::defaultCenter()->removeObserver(m_token); }

    std::vector<const pf::ManagedObjectModel*> models()
    {
        // The handler may run on another thread; the caller gets a copy made under the lock and
        // can read it freely.
        std::lock_guard lock(m_mutex);
        return m_models;
    }

private:
    std::mutex m_mutex;
    std::vector<const pf::ManagedObjectModel*> m_models;
    pf::NotificationCenter::Token m_token;
};

TEST_F(ReadOnlyMTDBTest, AShowRequestProbesOnceWithTheOneModel)
{
    LibraryFixture {}.build();
    auto db = MTDB::sharedInstance();
    // Created after build(), so stores opened while the files were laid out stay out of the count.
    StoreOpenings openings;
    // As a play request for a show in the plug-in does: the identifier builder's check, then the context's creation.
    EXPECT_TRUE(MTDB::canExtensionOpenDatabase());
    ASSERT_TRUE(db->privateQueueContext());
    auto model = db->managedObjectModel().get();
    // Compares addresses in order: the first entry is from the check, the second from creating the
    // context. A second model with equal content would fail here.
    EXPECT_EQ(openings.models(), (std::vector<const pf::ManagedObjectModel*> { model, model }))
        << "one probe and the real open, both with the model built once";
    EXPECT_EQ(MTDB::fetchManagedObjectModelFromDisk().get(), model);

    // Later requests with the files as they were need no probe.
    EXPECT_TRUE(MTDB::canExtensionOpenDatabase());
    EXPECT_EQ(openings.models().size(), 2u);

    // The app changes the database: it is judged afresh.
    {
        // Plays the app, with a coordinator and a model of its own. The options come from MTDB,
        // where this suite has turned read-only on, so that has to be switched off before anything
        // can be saved.
        auto writer = pf::PersistentStoreCoordinator::create(MTLibraryModel::create());
        auto options = MTDB::_peristentStoreOptions();
        options.set(pf::ReadOnlyPersistentStoreOption, pf::Value(false));
        auto store = writer->addPersistentStore(pf::SQLiteStoreType, pf::String(), MTDB::libraryPath(), options);
        ASSERT_TRUE(store);
        auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::PrivateQueue);
        context->setPersistentStoreCoordinator(writer);
        context->performBlockAndWait([&] {
            testsupport::insertPodcast(*context, "P2", "Another");
            ASSERT_TRUE(ManagedObjectContext_MTAdditions::saveInCurrentBlock(*context));
        });
    }
    // Taken after the write because the writer's own opening is counted too: the 2 from before
    // become 3, and the new probe makes 4.
    size_t seen = openings.models().size();
    EXPECT_TRUE(MTDB::canExtensionOpenDatabase());
    EXPECT_EQ(openings.models().size(), seen + 1);
}

TEST_F(MTDBTest, MainOrPrivateContextFollowsTheThread)
{
    LibraryFixture {}.build();
    auto db = MTDB::sharedInstance();
    ASSERT_TRUE(db->mainOrPrivateContext());
    EXPECT_EQ(db->mainOrPrivateContext()->name(), "main queue context");
    MTManagedObjectContextRef fromWorker;
    // Joining first makes the worker's result visible here and ends the thread before the checks.
    std::thread([&] { fromWorker = MTLibrary::sharedInstance()->mainOrPrivateContext(); }).join();
    ASSERT_TRUE(fromWorker);
    EXPECT_EQ(fromWorker->name(), "background context");
}

TEST_F(MTDBTest, ConcurrentFirstRequestsGetOneContext)
{
    LibraryFixture {}.build();
    auto db = MTDB::sharedInstance();
    // Sized up front, so each thread writes its own element and the references stay valid. If two
    // threads each created a context, some element would differ from the first.
    std::vector<MTManagedObjectContextRef> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot, db] { slot = db->drivloContext(); });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(seen.front());
    for (auto& context : seen)
        EXPECT_EQ(context, seen.front());
}

TEST_F(MTDBTest, OffQueueFetchOnAPrivateContextRaises)
{
    LibraryFixture { .populate = [](auto& context) { testsupport::insertPodcast(context, "P1", "Show"); } }.build();
    auto context = MTDB::sharedInstance()->privateQueueContext();
    ASSERT_TRUE(context);
    pf::FetchRequest request(kMTPodcastEntityName);
    std::string reason;
    // The exception is caught inside the thread, since one that leaves a thread's function ends
    // the process. If none is raised, the reason stays empty and the comparison below fails.
    std::thread([&] {
        try {
            context->executeFetchRequest(request);
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.name(), pf::InternalInconsistencyException);
            reason = exception.reason().utf8();
        }
    }).join();
    EXPECT_EQ(reason, "Fetch request is not being run within a performBlock!");

    size_t found = 0;
    // Again from a foreign thread, but inside the block: what counts is running on the context's
    // queue, not which thread asks.
    std::thread([&] {
        context->performBlockAndWait(
            [&] { found = context->executeFetchRequest(request).value_or(pf::Array {}).size(); });
    }).join();
    EXPECT_EQ(found, 1u);
}

TEST_F(MTDBTest, StoreUuidAndResetRemovesEveryStoreFile)
{
    LibraryFixture {}.build();
    // Reads the identifier straight from the file before MTDB opens it, as an independent value to
    // compare with.
    auto metadata = pf::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        pf::SQLiteStoreType, MTDB::libraryPath(), MTDB::_peristentStoreOptions());
    ASSERT_TRUE(metadata);
    auto db = MTDB::sharedInstance();
    EXPECT_EQ(db->persistentStoreUuid(), (*metadata)[pf::StoreUUIDKey].stringValue());
    EXPECT_FALSE(db->persistentStoreUuid().isEmpty());

    // These references outlive the reset, so the files must go even while a caller still holds the
    // old contexts.
    auto main = db->mainQueueContext();
    auto background = db->privateQueueContext();
    ASSERT_TRUE(main && background);
    // A save leaves a write-ahead log beside the database.
    background->performBlockAndWait([&] {
        testsupport::insertPodcast(*background, "P1", "Show");
        ASSERT_TRUE(ManagedObjectContext_MTAdditions::saveInCurrentBlock(*background));
    });
    auto& files = pf::FileManager::defaultManager();
    ASSERT_TRUE(files.fileExists(MTDB::libraryWalPath().path()));

    db->resetPersistentStore();
    for (auto& url : { MTDB::libraryPath(), MTDB::libraryWalPath(), MTDB::libraryShmPath() })
        EXPECT_FALSE(files.fileExists(url.path())) << url.path().utf8();
    EXPECT_TRUE(db->persistentStoreUuid().isNull());
    // The two reset contexts are gone, and with no database none comes back.
    EXPECT_FALSE(db->mainQueueContext());
    EXPECT_FALSE(db->privateQueueContext());
}

TEST_F(MTDBTest, SupportedURLStrings)
{
    // Registers the scheme "Pcast" in the main bundle, which is where the two accepted pcast cases
    // below get their support, in either letter case.
    pf::Dictionary info { { "BundleURLTypes",
        pf::Value(
            pf::Array { pf::Value(pf::Dictionary { { "BundleURLSchemes", pf::Value(pf::Array { "Pcast" }) } }) }) } };
    pf::Bundle::setMainBundle(pf::Bundle::create(m_container.root(), info));
    const std::pair<const char*, bool> cases[] = {
        { "", false },
        { "https://", false },
        { "https://a", true },
        { "HTTP://a", true },
        { "http://", false },
        { "file://x", true },
        { "ftp", false },
        { "abc", false },
        { "ftp://example.com/feed", false },
        { "pcast://x", true },
        { "PCAST://x", true },
        { "pcast://", false },
        { "not a url at all", false },
    };
    for (auto& [text, expected] : cases) {
        EXPECT_EQ(MTDB::isSupportedUrlString(text), expected) << text;
        EXPECT_EQ(MTLibrary::isSupportedUrlString(text), expected) << text;
    }
    // The main bundle is shared by the process. The loop uses checks that do not stop the test, so
    // a failing case still reaches this line.
    pf::Bundle::setMainBundle(nullptr);
}

TEST_F(MTDBTest, LibraryIsOneInstanceWithRegisteredDefaults)
{
    LibraryFixture {}.build();
    std::shared_ptr<MTLibrary> fromWorker;
    // The first request comes from a worker thread, so the instance cannot be tied to the thread
    // that made it.
    std::thread([&] { fromWorker = MTLibrary::sharedInstance(); }).join();
    auto library = MTLibrary::sharedInstance();
    EXPECT_EQ(library, fromWorker);
    EXPECT_EQ(library->copy(), library);
    // Nothing in this test sets the key, so a true value has to come from the registered defaults.
    EXPECT_TRUE(MTPreferences::sharedUserDefaults()->boolForKey(kMTContinuousPlaybackEnabledKey));
    EXPECT_EQ(library->importContext(), MTDB::sharedInstance()->importContext());
    EXPECT_EQ(library->storeContext()->name(), "state machine context");
}

} // namespace
