/*
 * Checks the provider that owns a managed object model, a coordinator and the one store in use,
 * which moves from none to a bring-up, local or cloud store. Contexts made by the provider share
 * its coordinator, and saving one through the provider also writes the provider's cached metadata
 * to the store file. The cloud switch starts on the ubiquity queue, needs a baseline archive in
 * the container and replaces the store on the main queue. Later tests cover the notifications that
 * carry changes to other contexts. The fixture resets process-wide state around each test.
 */
#include "framework/Database/GVUbiquitousDataProvider.h"
#include "framework/Database/GVUbiquitousFetchedResultsController.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileCoordinator.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/notifications/ApplicationNotifications.h"
#include "platform/persistence/ManagedObjectModelRegistry.h"
#include "platform/persistence/PersistentStoreAddLog.h"
#include "platform/persistence/PersistentStoreUbiquity.h"
#include "tests/platform/persistence/PersistenceFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using pf::FileManager;

constexpr const char* modelName = "ProviderTestLibrary";

// The smallest complete provider: it names its local store and its model. The loader gets the
// model name in the constructor, so changing m_modelName later affects the provider's answer and
// not the loader's.
class NotesProvider : public GVUbiquitousDataProvider {
public:
    NotesProvider()
        : GVUbiquitousDataProvider(true)
    {
        localPersistentStoreLoader()->setStoreName("Notes");
        localPersistentStoreLoader()->setManagedObjectModelName(modelName);
    }
    pf::String managedObjectModelName() const override { return m_modelName; }
    pf::String m_modelName { modelName };
};

// Replaces the real store update with a counter, so a test sees that the update was asked for
// without any store being changed.
class CountingProvider : public NotesProvider {
public:
    void updateCurrentPersistentStore() override { ++updates; }
    int updates { 0 };
};

// Constructs properly but does not override the model name, so the base class's version is the one
// that gets called.
class AbstractProvider : public GVUbiquitousDataProvider {
public:
    AbstractProvider()
        : GVUbiquitousDataProvider(false)
    {
    }
};

// Uses the base class's default constructor, which raises; subclasses have to call the one that
// takes a flag.
class UndesignatedProvider : public GVUbiquitousDataProvider {
public:
    UndesignatedProvider() = default;
};

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Providers look up their model by name, so it must be registered before any of them
        // loads.
        pf::ManagedObjectModelRegistry::shared().registerModel(
            modelName, [] { return persistence_test::makeLibraryModel(); });
        pf::CloudContainer::shared().reset();
        pf::FileCoordinator::reset();
        // The version comes first and the cache reset second, since answers derived from an
        // earlier version may still be cached.
        pf::Device::current().setSystemVersion("10.1");
        GVResetPlatformCaches();
    }
    void TearDown() override
    {
        // The container, coordinator and device are shared by the whole process; without this,
        // settings of one test would reach the next.
        pf::CloudContainer::shared().reset();
        pf::FileCoordinator::reset();
        pf::Device::current().reset();
        GVResetPlatformCaches();
    }
    static std::shared_ptr<NotesProvider> loadedProvider()
    {
        auto provider = std::make_shared<NotesProvider>();
        provider->loadGrafel();
        return provider;
    }
    // A cloud loader for the local emulation of the container "alpha.beta", under the test's media folder.
    std::shared_ptr<GVUbiquitousPersistentStoreLoader> attachCloudLoader(
        GVUbiquitousDataProvider& provider, const pf::String& contentName)
    {
        // Puts the emulated container inside the test's temporary folder. It has to be set before
        // anyone asks the loader for its container URL.
        pf::CloudContainer::shared().setSharedMediaRoot(container.root() + "/Media");
        auto cloud = GVUbiquitousPersistentStoreLoader::initWithIdentifier("cloud");
        cloud->setStoreName("Notes");
        cloud->setUbiquitousStoreIdentifier("alpha.beta");
        // A null name leaves the content name unset, which differs from setting an empty one.
        if (!contentName.isNull())
            cloud->setUbiquitousContentName(contentName);
        provider.setUbiquityPersistentStoreLoader(cloud);
        return cloud;
    }
    // A cloud loader whose container holds a baseline archive, so that the cloud switch goes through.
    std::shared_ptr<GVUbiquitousPersistentStoreLoader> prepareCloudSwitch(GVUbiquitousDataProvider& provider)
    {
        pf::CloudContainer::shared().setSharedMediaRoot(container.root() + "/Media");
        // A loader made from a URL has a known store path, so a test can recognise the cloud store
        // by it after the switch.
        auto cloud = GVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(
            pf::URL::fileURL(container.root() + "/CloudStore.sqlite"));
        cloud->setUbiquitousStoreIdentifier("alpha.beta");
        cloud->setUbiquitousContentName("Notes");
        cloud->setUbiquitousPeerIDOverride("peer");
        provider.setUbiquityPersistentStoreLoader(cloud);
        pf::String baseline = cloud->ubiquitousContainerURL().path() + "/.baseline/Notes";
        // The folder alone is not enough: the switch goes ahead when the folder named after the
        // content holds a file, so one is written into it.
        EXPECT_TRUE(FileManager::defaultManager().createDirectory(baseline, true));
        EXPECT_TRUE(FileManager::defaultManager().writeFile(baseline + "/base.zip", pf::Data("z", 1)));
        return cloud;
    }
    // What a fresh stack reads from the store file.
    static pf::Value storedMetadata(const pf::String& key)
    {
        // The new provider starts with an empty cache of its own, so a value found here must have
        // been written to the file.
        auto provider = loadedProvider();
        return provider->metadataObjectForKey(key);
    }

    // A member of the fixture, so each test gets its own folder, which is there before SetUp and
    // remains until after TearDown.
    testsupport::TemporaryContainer container;
};

TEST_F(ProviderTest, DesignatedInitialisersAreRequiredAndTheModelNameIsAbstract)
{
    EXPECT_THROW(std::make_shared<UndesignatedProvider>(), pf::Exception);
    auto abstract = std::make_shared<AbstractProvider>();
    // Creating the provider works; it raises only when loading asks for the model name.
    EXPECT_THROW(abstract->loadGrafel(), pf::Exception);
    auto unknown = std::make_shared<NotesProvider>();
    unknown->m_modelName = "NoSuchModel";
    // The exception is caught by hand because its text matters: it must name the model that was
    // looked for.
    try {
        unknown->loadGrafel();
        FAIL() << "a missing model must raise";
    } catch (const pf::Exception& exception) {
        EXPECT_TRUE(exception.reason().contains("pathForResource:NoSuchModel ofType:momd"))
            << exception.reason().utf8();
    }
}

TEST_F(ProviderTest, LoadingAttachesTheLocalStoreOnce)
{
    auto provider = std::make_shared<NotesProvider>();
    EXPECT_EQ(provider->currentPersistentStoreType(), GVUbiquitousDataProvider::NoStore);
    EXPECT_FALSE(provider->isReady());
    // Asking for a context loads the whole stack on demand, so the store type changes from none to
    // local without a call to loadGrafel().
    auto context = provider->newManagedObjectContext();
    EXPECT_EQ(provider->currentPersistentStoreType(), GVUbiquitousDataProvider::LocalStore);
    EXPECT_TRUE(provider->isReady());
    EXPECT_EQ(context->persistentStoreCoordinator(), provider->persistentStoreCoordinator());
    EXPECT_EQ(context->mergePolicy(), pf::MergePolicy::MergeByPropertyObjectTrump);
    // Loading again must leave the attached store alone; a second one for the same file would make
    // the count 2.
    provider->loadGrafel();
    EXPECT_EQ(provider->persistentStoreCoordinator()->persistentStores().size(), 1u);
    // The store name "Notes" becomes "Notes_local.sqlite" in the storeFiles folder.
    EXPECT_EQ(provider->currentPersistentStore()->url().path(),
        pf::StandardFolders::documents() + "/storeFiles/Notes_local.sqlite");
}

TEST_F(ProviderTest, BecomingActiveUpdatesTheStoreOnlyWhenReady)
{
    auto provider = std::make_shared<CountingProvider>();
    // Called directly before anything is loaded: the provider is not ready, so no update may be
    // asked for.
    provider->applicationDidBecomeActive(pf::Notification(pf::ApplicationDidBecomeActiveNotification));
    EXPECT_EQ(provider->updates, 0);
    provider->loadGrafel();
    // This time the notification goes through the centre, which also shows that the provider
    // observes it. Exactly one update means it is not registered twice.
    pf::NotificationCenter::defaultCenter()->post(pf::ApplicationDidBecomeActiveNotification);
    EXPECT_EQ(provider->updates, 1);
}

TEST_F(ProviderTest, UbiquityIsOffUntilSetAndThenNeedsARecentReleaseAndAContainer)
{
    auto provider = std::make_shared<NotesProvider>();
    EXPECT_FALSE(provider->isUbiquityEnabled());
    // The switch is one of three conditions. A loader with a container and a recent system release
    // are also needed, and the answer is worked out anew on each call.
    provider->setUbiquityEnabled(true);
    EXPECT_FALSE(provider->isUbiquityEnabled()); // no ubiquity loader
    auto cloud = GVUbiquitousPersistentStoreLoader::initWithIdentifier("cloud");
    cloud->setUbiquitousStoreIdentifier("alpha.beta");
    provider->setUbiquityPersistentStoreLoader(cloud);
    EXPECT_TRUE(provider->isUbiquityEnabled());
    pf::Device::current().setSystemVersion("4.3");
    // Without this reset the release check could still answer for version 10.1.
    GVResetPlatformCaches();
    EXPECT_FALSE(provider->isUbiquityEnabled());
}

TEST_F(ProviderTest, GenerationsCountUpAndPersistAcrossAReopen)
{
    {
        // The provider and its context live in this block so that both are gone before the file is
        // opened again below.
        auto provider = std::make_shared<NotesProvider>();
        provider->setMetadataObject(pf::Value("early"), "before"); // no store yet: dropped
        provider->loadGrafel();
        EXPECT_TRUE(provider->metadataObjectForKey("before").isNone());
        // A generation that was never stored counts as 0, so two increments make 2.
        EXPECT_EQ(provider->generationValue("annotations"), 0u);
        provider->incrementGeneration("annotations");
        provider->incrementGeneration("annotations");
        EXPECT_EQ(provider->generationValue("annotations"), 2u);
        // Nothing changed in the context: the metadata still reaches the file with the save.
        auto context = provider->newManagedObjectContext();
        EXPECT_TRUE(provider->saveManagedObjectContext(*context));
    }
    EXPECT_EQ(storedMetadata("annotations").uint64Value(), 2u);
    // Counting goes on from the stored 2 and gives 3, so an increment builds on the file's value
    // and does not start over.
    auto reopened = loadedProvider();
    reopened->incrementGeneration("annotations");
    EXPECT_EQ(reopened->generationValue("annotations"), 3u);
}

TEST_F(ProviderTest, AContextOfAnotherCoordinatorIsSavedWithoutTheMetadata)
{
    {
        auto provider = loadedProvider();
        // The value is now waiting in the cache for the next save of one of the provider's own
        // contexts.
        provider->setMetadataObject(pf::Value("value"), "key");
        auto foreign = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        // The same model lets "Show" be inserted, but the coordinator and the file are different
        // ones.
        auto coordinator = pf::PersistentStoreCoordinator::create(provider->managedObjectModel());
        ASSERT_TRUE(coordinator->addPersistentStore(
            pf::SQLiteStoreType, pf::String(), pf::URL::fileURL(container.root() + "/Other.sqlite"), {}));
        foreign->setPersistentStoreCoordinator(coordinator);
        foreign->insertNewObjectForEntityForName("Show")->setString("uuid", "x");
        // The save itself must succeed and write the foreign changes; it just may not take the
        // provider's metadata along.
        EXPECT_TRUE(provider->saveManagedObjectContext(*foreign));
        EXPECT_FALSE(foreign->hasChanges());
    }
    EXPECT_TRUE(storedMetadata("key").isNone());
}

TEST_F(ProviderTest, AValueSetWhileASaveWritesTheMetadataIsNotLost)
{
    auto provider = loadedProvider();
    provider->setMetadataObject(pf::Value("first"), "key");
    auto context = provider->newManagedObjectContext();

    std::atomic<bool> saved { false };
    // Declared outside the locked block because it is joined after the monitor is released.
    // Joining inside would hang: the saver waits for the monitor, and this thread would wait for
    // the saver.
    std::thread saver;
    {
        // Hold the provider's monitor, as a metadata setter on another thread would while it changes the cache.
        std::lock_guard monitor(provider->monitor());
        saver = std::thread([&] {
            provider->saveManagedObjectContext(*context);
            saved = true;
        });
        // The save must wait for the setter: copying the cache now and clearing the dirty flag after the setter
        // would drop its value.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // By now a save that does not wait for the monitor would normally have finished. A slow
        // machine can make this check pass too early, but cannot make it fail.
        EXPECT_FALSE(saved.load());
        // Set before the monitor is released, so the waiting save has to pick up "second" and not
        // the earlier "first".
        provider->setMetadataObject(pf::Value("second"), "key");
    }
    saver.join();
    EXPECT_TRUE(saved.load());
    // Both owners of the stack are released before the file is read, so the value can come from
    // nowhere but the file.
    provider.reset();
    context.reset();
    EXPECT_EQ(storedMetadata("key").stringValue(), "second");
}

TEST_F(ProviderTest, BringUpLoadOnlyFromNoStore)
{
    auto provider = loadedProvider();
    // The local store is already in use, so the bring-up load must change nothing.
    provider->loadBringUpPersistentStore();
    EXPECT_EQ(provider->currentPersistentStoreType(), GVUbiquitousDataProvider::LocalStore);

    auto fresh = std::make_shared<NotesProvider>();
    // The model and coordinator are loaded one by one because loadGrafel() would also attach the
    // local store, and the bring-up load works only while there is none.
    fresh->loadManagedObjectModel();
    fresh->loadPersistentStoreCoordinator();
    fresh->loadBringUpPersistentStore();
    // No bring-up loader was set, so the type changes although no store is attached. The provider
    // is therefore not ready, and the current store is null.
    EXPECT_EQ(fresh->currentPersistentStoreType(), GVUbiquitousDataProvider::BringUpStore);
    EXPECT_FALSE(fresh->isReady());
    EXPECT_TRUE(fresh->persistentStoreCoordinator()->persistentStores().empty());
    EXPECT_FALSE(fresh->currentPersistentStore());
}

TEST_F(ProviderTest, PreflightAnswersOnceByTheBaseline)
{
    auto provider = loadedProvider();
    std::vector<bool> answers;
    // Collects every answer instead of keeping the last, so a second call of the block would show
    // up as an extra element.
    auto record = [&](bool answer) { answers.push_back(answer); };

    provider->prefligthUbiquityBaseline(record); // no ubiquity loader: no container
    EXPECT_EQ(answers, std::vector<bool> { true });

    auto cloud = attachCloudLoader(*provider, "Notes");

    answers.clear();
    provider->prefligthUbiquityBaseline(record); // no baseline folder
    EXPECT_EQ(answers, std::vector<bool> { false });

    pf::String baseline = cloud->ubiquitousContainerURL().path() + "/.baseline/Notes";
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(baseline, true));
    answers.clear();
    provider->prefligthUbiquityBaseline(record); // an empty baseline folder
    EXPECT_EQ(answers, std::vector<bool> { false });

    // Two archives, so that an answer given per file found would leave two elements and fail the
    // check below.
    ASSERT_TRUE(FileManager::defaultManager().writeFile(baseline + "/a.zip", pf::Data("z", 1)));
    ASSERT_TRUE(FileManager::defaultManager().writeFile(baseline + "/b.zip", pf::Data("z", 1)));
    answers.clear();
    provider->prefligthUbiquityBaseline(record);
    EXPECT_EQ(answers, std::vector<bool> { true });
}

TEST_F(ProviderTest, TheCloudSwitchCompletesOnceWithTheStoreTypeUnchangedWithoutABaseline)
{
    auto provider = loadedProvider();
    auto cloud = attachCloudLoader(*provider, "Notes");

    // The switch must be started on the ubiquity queue; from any other place it raises before
    // doing its work.
    EXPECT_THROW(provider->loadUbiquityPersistentStoreWithCompletionBlock([] {}), pf::Exception);
    std::atomic<int> completions { 0 };
    // Without a baseline the switch ends early, before any work for the main queue. That is why
    // waiting with sync() is enough here and the completion has already run when it returns.
    GVUbiquitousDataProvider::ubiquityQueue()->sync(
        [&] { provider->loadUbiquityPersistentStoreWithCompletionBlock([&] { ++completions; }); });
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(provider->currentPersistentStoreType(), GVUbiquitousDataProvider::LocalStore);
}

TEST_F(ProviderTest, TheCloudSwitchReplacesTheLocalStoreOnTheMainQueue)
{
    auto provider = loadedProvider();
    prepareCloudSwitch(*provider);

    // Counts the change notifications of this provider alone, to show that replacing the store is
    // announced once and not separately for removal and addition.
    std::atomic<int> changes { 0 };
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(
        kGVUbiquitousDataProviderDidChangePersistentStoreNotification, provider, nullptr,
        [&](const pf::Notification&) { ++changes; });
    std::atomic<int> completions { 0 };
    // Started with async() because the store is replaced on the main queue, which this thread has
    // to run in the next step. Waiting in sync() would block the very thread the switch needs.
    GVUbiquitousDataProvider::ubiquityQueue()->async(
        [&] { provider->loadUbiquityPersistentStoreWithCompletionBlock([&] { ++completions; }); });
    EXPECT_TRUE(pf::testing::runMainUntil([&] { return completions.load() > 0; }, 30));
    pf::NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(changes.load(), 1);
    EXPECT_EQ(provider->currentPersistentStoreType(), GVUbiquitousDataProvider::UbiquityStore);
    EXPECT_EQ(provider->currentPersistentStore()->url().path(), container.root() + "/CloudStore.sqlite");
    // One store means that the local one was removed and not merely joined by the cloud store.
    EXPECT_EQ(provider->persistentStoreCoordinator()->persistentStores().size(), 1u);
    // Identifiers were made on the way: the local and the remote one agree.
    EXPECT_FALSE(provider->localUbiquityUUID().isNull());
    EXPECT_EQ(provider->remoteUbiquityUUID(), provider->localUbiquityUUID());
    EXPECT_TRUE(provider->isUbiquityUUIDValid());
    // Resetting also forgets the local identifier, so it does not outlive the stack it was made
    // for.
    provider->reset();
    EXPECT_TRUE(provider->localUbiquityUUID().isNull());
}

// A context whose fetches wait for their coordinator's lock a few seconds at most, and count it when it stays
// taken: a refetch that would wait for ever fails the test instead of hanging it.
class LockProbingContext : public pf::ManagedObjectContext {
public:
    LockProbingContext()
        : pf::ManagedObjectContext(pf::ConcurrencyType::PrivateQueue)
    {
    }
    // Polls the coordinator's lock every millisecond for up to five seconds before fetching. If
    // the lock stays taken, the fetch is given up, which lets the store change that waits for it
    // continue and the test report the failure.
    std::optional<pf::Array> executeFetchRequest(const pf::FetchRequest& request, pf::ErrorRef* error) override
    {
        fetches.fetch_add(1);
        auto& lock = persistentStoreCoordinator()->mutex();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!lock.try_lock()) {
            if (std::chrono::steady_clock::now() > deadline) {
                fetchesFindingTheLockTaken.fetch_add(1);
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The lock was taken only to probe it, so it is released before the real fetch runs.
        lock.unlock();
        return pf::ManagedObjectContext::executeFetchRequest(request, error);
    }
    std::atomic<int> fetches { 0 };
    std::atomic<int> fetchesFindingTheLockTaken { 0 };
};

// A fetched results controller made on a queue other than main refetches there, through a synchronous hand-off,
// when the main thread changes the provider's stores: it must find the coordinator's lock free.
TEST_F(ProviderTest, StoreChangesOnTheMainThreadLetAControllerOnAnotherQueueRefetch)
{
    // Each case makes its provider through a function, so its setup runs when its turn comes and
    // not while the table is being built.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<NotesProvider>()> makeProvider;
        std::function<void(NotesProvider&)> change;
        int32_t storeType;
    };
    const Case cases[] = {
        { "the cloud switch",
            [&] {
                auto provider = loadedProvider();
                prepareCloudSwitch(*provider);
                return provider;
            },
            [](NotesProvider& provider) {
                std::atomic<int> completions { 0 };
                // As in the switch test, the main thread must stay free to run its queue, so the
                // start is asynchronous. The wait also keeps the counter, which the block uses by
                // reference, alive until the completion.
                GVUbiquitousDataProvider::ubiquityQueue()->async(
                    [&] { provider.loadUbiquityPersistentStoreWithCompletionBlock([&] { ++completions; }); });
                EXPECT_TRUE(pf::testing::runMainUntil([&] { return completions.load() > 0; }, 60));
            },
            GVUbiquitousDataProvider::UbiquityStore },
        { "the bring-up load",
            [&] {
                auto provider = std::make_shared<NotesProvider>();
                provider->loadManagedObjectModel();
                provider->loadPersistentStoreCoordinator();
                // Unlike the earlier bring-up test, a loader is set here, so a store is really
                // attached and the controller has a change to react to.
                provider->setBringUpPersistentStoreLoader(GVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(
                    pf::URL::fileURL(container.root() + "/BringUp.sqlite")));
                return provider;
            },
            [](NotesProvider& provider) { provider.loadBringUpPersistentStore(); },
            GVUbiquitousDataProvider::BringUpStore },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = c.makeProvider();
        auto context = std::make_shared<LockProbingContext>();
        // Sharing the provider's coordinator is what makes the store change concern this context,
        // and it is the lock of that coordinator that gets probed.
        context->setPersistentStoreCoordinator(provider->persistentStoreCoordinator());
        auto queue = pf::dispatch::Queue::create("controller");
        std::shared_ptr<GVUbiquitousFetchedResultsController> controller;
        // The controller takes the queue it is created on as its own, so it has to be made inside
        // this block. The assertion below confirms it before the test relies on it.
        queue->sync([&] {
            auto request = pf::FetchRequest::fetchRequestWithEntityName("Show");
            request->setSortDescriptors({ pf::SortDescriptor("uuid") });
            controller = GVUbiquitousFetchedResultsController::initWithFetchRequest(request, context);
        });
        ASSERT_EQ(controller->queue(), queue);
        // Runs on the main thread, which waits for the refetch on the controller's queue. If it
        // held the lock meanwhile, both sides would wait for each other.
        c.change(*provider);
        EXPECT_EQ(provider->currentPersistentStoreType(), c.storeType);
        // Without at least one fetch, the zero checked next would prove nothing.
        EXPECT_GT(context->fetches.load(), 0);
        EXPECT_EQ(context->fetchesFindingTheLockTaken.load(), 0)
            << "a refetch found the coordinator's lock held by the store change that waited for it";
        // The last reference is dropped on the queue where the controller was made and does its
        // refetching.
        queue->sync([&] { controller.reset(); });
    }
}

TEST_F(ProviderTest, ImportsReachObserversAsUpdateNotificationsThatMergeIntoContexts)
{
    auto provider = loadedProvider();
    std::vector<pf::Notification> updates;
    auto token
        = pf::NotificationCenter::defaultCenter()->addObserver(kGVUbiquitousDataProviderDidUpdateDataNotification,
            provider, nullptr, [&](const pf::Notification& notification) { updates.push_back(notification); });
    // The marker and the name stand for a real import; what counts is that this notification
    // arrives unchanged inside another one.
    pf::Notification import("import", nullptr, pf::Dictionary { { "marker", 1 } });
    provider->notifyAnnotationsUpdated(import);
    EXPECT_TRUE(updates.empty()); // posted from the main queue
    // Runs the queued post, so the observer must still be registered at this point.
    pf::testing::runMainUntilIdle();
    pf::NotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_EQ(updates.size(), 1u);
    // The original is carried in a box under a key of the user info, which is where receivers have
    // to look for it.
    auto box = updates[0].userInfo()[kKRGrafelNotificationKey].objectAs<GVNotificationBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->notification().name(), "import");
}

TEST_F(ProviderTest, SaveNotificationsOfAnotherCoordinatorAreDroppedFromTheMerge)
{
    auto provider = loadedProvider();
    auto writer = provider->newManagedObjectContext();
    // Holds the notification of a real save, so that the merges below work with genuine object
    // identifiers of the provider's store.
    std::optional<pf::Notification> saved;
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(pf::ManagedObjectContextDidSaveNotification,
        writer, nullptr, [&](const pf::Notification& notification) { saved = notification; });
    // An inserted object gives the save something to announce; each later check counts this one
    // object.
    writer->insertNewObjectForEntityForName("Show")->setString("uuid", "s");
    ASSERT_TRUE(provider->saveManagedObjectContext(*writer));
    pf::NotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_TRUE(saved);

    // A context on another coordinator of another file does not take the objects in.
    auto stranger = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
    auto coordinator = pf::PersistentStoreCoordinator::create(provider->managedObjectModel());
    ASSERT_TRUE(coordinator->addPersistentStore(
        pf::SQLiteStoreType, pf::String(), pf::URL::fileURL(container.root() + "/Stranger.sqlite"), {}));
    stranger->setPersistentStoreCoordinator(coordinator);
    ManagedObjectContext_GVUbiquitouDataProvider::
        mergeChangesFromContextDidSaveNotificationTakingIntoAccountManagedObjectIDsPersistentStore(*stranger, *saved);
    // The saved object belongs to a store this coordinator does not have, so it is filtered out
    // before the merge and nothing gets registered.
    EXPECT_TRUE(stranger->registeredObjects().empty());

    // The counterpart: a context on the provider's own coordinator takes in the same notification,
    // so the empty result above comes from the filter and not from a merge that does nothing.
    auto sibling = provider->newManagedObjectContext();
    ManagedObjectContext_GVUbiquitouDataProvider::
        mergeChangesFromContextDidSaveNotificationTakingIntoAccountManagedObjectIDsPersistentStore(*sibling, *saved);
    EXPECT_EQ(sibling->registeredObjects().size(), 1u);

    // Carried inside an update notification, the same save merges too.
    auto other = provider->newManagedObjectContext();
    // Built by hand in the form that observers receive: the save is boxed in the user info, and
    // the merge has to unwrap it first.
    pf::Notification update(kGVUbiquitousDataProviderDidUpdateDataNotification, provider,
        pf::Dictionary { { kKRGrafelNotificationKey, pf::Value(std::make_shared<GVNotificationBox>(*saved)) } });
    ManagedObjectContext_GVUbiquitouDataProvider::mergeChangesFromUbiquitousDataProviderDidUpdateNotification(
        *other, update);
    EXPECT_EQ(other->registeredObjects().size(), 1u);
}

TEST_F(ProviderTest, UploadCheckLooksForAFileNotUploadedOutsideNosyncFolders)
{
    auto provider = loadedProvider();
    auto cloud = attachCloudLoader(*provider, pf::String());
    // Fixes the name of the peer's folder, so the test knows where in the container to place its
    // log files.
    cloud->setUbiquitousPeerIDOverride("peer");
    pf::String logs = cloud->ubiquitousContainerURL().path() + "/peer";
    auto& files = FileManager::defaultManager();
    // Two files are prepared: one in a folder whose name ends in ".nosync", and one beside it that
    // counts as a log.
    ASSERT_TRUE(files.createDirectory(logs + "/skip.nosync", true));
    ASSERT_TRUE(files.writeFile(logs + "/skip.nosync/pending.log", pf::Data("p", 1)));
    ASSERT_TRUE(files.writeFile(logs + "/done.log", pf::Data("d", 1)));
    pf::UbiquitousItemValues uploaded;
    uploaded.isUploaded = true;
    pf::CloudContainer::shared().setValuesForItem(logs + "/done.log", uploaded);
    // Default values mean not uploaded. The file lies in the skipped folder, so it must not make
    // the answer true.
    pf::CloudContainer::shared().setValuesForItem(logs + "/skip.nosync/pending.log", {});
    EXPECT_FALSE(provider->isUploadingUbiquitousLogs());
    // Taking back the uploaded state of "done.log" is the one change between the two checks, so
    // this file alone turns the answer to true.
    pf::CloudContainer::shared().setValuesForItem(logs + "/done.log", {});
    EXPECT_TRUE(provider->isUploadingUbiquitousLogs());
}

} // namespace
