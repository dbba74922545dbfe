/*
 * Brings up one object-graph stack (model, coordinator, store) and can later move its data from
 * the local store to one in the cloud container. loadGrafel builds the stack on first use; the
 * cloud switch checks the container's baseline, migrates into a scratch coordinator on the
 * ubiquity queue, then swaps the store under the provider's own coordinator on the main queue.
 * Metadata lives in a cached dictionary that saveManagedObjectContext copies into the store when
 * it is dirty. Locks nest in one order: the monitor, the coordinator's lock, then m_fieldsLock.
 */
#include "framework/Database/GVUbiquitousDataProvider.h"

#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "framework/Utilities/URL+GVCoordinated.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileManager.h"
#include "platform/notifications/ApplicationNotifications.h"
#include "platform/persistence/ManagedObjectModelRegistry.h"
#include "platform/persistence/PersistentStoreUbiquity.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

const char* const kGVUbiquitousDataProviderDidUpdateDataNotification
    = "kGVUbiquitousDataProviderDidUpdateDataNotification";
const char* const kGVUbiquitousDataProviderDidChangePersistentStoreNotification
    = "kGVUbiquitousDataProviderDidChangePersistentStoreNotification";
const char* const kGVUbiquitousDataProviderDebug = "kGVUbiquitousDataProviderDebug";
const uint64_t kGVUbiquitousDataProviderUUIDFileStringEncoding = 4;
const char* const kKRGrafelNotificationKey = "kKRGrafelNotificationKey";
const char* const kGVUbiquitousDataProviderMetadataKey = "ZBDatabase-Metadata";

// A macro and not a function, so that __LINE__ gives the line of the log call itself.
#define PROVIDER_LOG(...) GVLogger::sharedLogger()->logFile("GVUbiquitousDataProvider.cpp", __LINE__, __VA_ARGS__)

namespace {

// Callers rely on this not returning: loadPersistentStoreCoordinator, for one, goes on to use the
// model it has just found to be null.
[[noreturn]] void assertionFailure(const pf::String& text)
{
    pf::Exception::raise(pf::InternalInconsistencyException, text);
}

pf::String describe(const pf::ErrorRef& error)
{
    return error ? error->description() : pf::String("(null)");
}

// Wraps a completion so that it runs once, whichever path reaches it first.
template <typename... Args> std::function<void(Args...)> once(std::function<void(Args...)> completion)
{
    // The flag is shared because std::function copies its target: the copies held by queue blocks
    // and timers must all see one flag. exchange returns the old value, so the first call gets
    // false and runs the completion, and a second call gets true and does nothing.
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [called, completion = std::move(completion)](Args... arguments) {
        if (completion && !called->exchange(true))
            completion(arguments...);
    };
}

} // namespace

pf::dispatch::QueueRef GVUbiquitousDataProvider::ubiquityQueue()
{
    // One queue for all providers in the process, created at the first call.
    static pf::dispatch::QueueRef queue = pf::dispatch::Queue::create("com.vornel.melvikmobile.ubiquity");
    return queue;
}

GVUbiquitousDataProvider::GVUbiquitousDataProvider()
{
    pf::Exception::raise(pf::GenericException,
        pf::format("Please use one of the designated initializers {%@} or {%@}", pf::String("initWithUbiquityEnabled:"),
            pf::String("initWithPersistentStoreURL:")));
}

// Only the local loader is set here. The bring-up and cloud loaders stay null until their setters
// are called, and the loads treat a null one as having no store to add.
GVUbiquitousDataProvider::GVUbiquitousDataProvider(bool)
    : m_localLoader(GVUbiquitousPersistentStoreLoader::initWithIdentifier("local"))
{
}

GVUbiquitousDataProvider::GVUbiquitousDataProvider(const pf::URL& persistentStoreURL)
    : m_localLoader(GVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(persistentStoreURL))
{
}

GVUbiquitousDataProvider::~GVUbiquitousDataProvider()
{
    // The centre holds the observer blocks, so they have to be taken out here. The blocks hold the
    // provider weakly and do nothing once it is going away.
    if (m_importObserver)
        pf::NotificationCenter::defaultCenter()->removeObserver(m_importObserver);
    if (m_activeObserver)
        pf::NotificationCenter::defaultCenter()->removeObserver(m_activeObserver);
    if (m_ubiquitousStoreRetryTimer)
        m_ubiquitousStoreRetryTimer->cancel();
}

pf::String GVUbiquitousDataProvider::managedObjectModelName() const
{
    pf::Exception::raise(pf::GenericException,
        pf::format("%@ is an abstract class, %@ should be implemented by a concrete subclass", className(),
            pf::String("managedObjectModelName")));
}

void GVUbiquitousDataProvider::migrateFromPersistentStoreCoordinator(
    const pf::PersistentStoreCoordinatorRef&, const pf::PersistentStoreCoordinatorRef&)
{
}

void GVUbiquitousDataProvider::updateCurrentPersistentStore()
{
}

pf::ManagedObjectModelRef GVUbiquitousDataProvider::managedObjectModel() const
{
    // The reference is copied out under the lock, and the lock is gone before the caller uses it.
    // m_fieldsLock is not recursive, so code that holds it must not call these accessors.
    std::lock_guard guard(m_fieldsLock);
    return m_managedObjectModel;
}

void GVUbiquitousDataProvider::setManagedObjectModel(pf::ManagedObjectModelRef model)
{
    std::lock_guard guard(m_fieldsLock);
    m_managedObjectModel = std::move(model);
}

pf::PersistentStoreCoordinatorRef GVUbiquitousDataProvider::persistentStoreCoordinator() const
{
    std::lock_guard guard(m_fieldsLock);
    return m_persistentStoreCoordinator;
}

void GVUbiquitousDataProvider::setPersistentStoreCoordinator(pf::PersistentStoreCoordinatorRef coordinator)
{
    std::lock_guard guard(m_fieldsLock);
    m_persistentStoreCoordinator = std::move(coordinator);
}

pf::PersistentStoreRef GVUbiquitousDataProvider::currentPersistentStore() const
{
    std::lock_guard guard(m_fieldsLock);
    return m_currentPersistentStore;
}

int32_t GVUbiquitousDataProvider::currentPersistentStoreType() const
{
    std::lock_guard guard(m_fieldsLock);
    return m_currentPersistentStoreType;
}

void GVUbiquitousDataProvider::loadGrafel()
{
    // A second thread waits here until the first has finished loading. The load must not reach
    // loadGrafel again on the same thread, since call_once would then wait for itself; an override
    // of managedObjectModelName therefore cannot ask for a context.
    std::call_once(m_onceToken, [this] {
        // shared_from_this needs a provider that a shared_ptr already owns, so loading cannot
        // start in a constructor. The weak reference keeps the observer from holding the provider
        // alive.
        std::weak_ptr<GVUbiquitousDataProvider> weakSelf
            = std::static_pointer_cast<GVUbiquitousDataProvider>(shared_from_this());
        m_activeObserver
            = pf::NotificationCenter::defaultCenter()->addObserver(pf::ApplicationDidBecomeActiveNotification, nullptr,
                nullptr, [weakSelf](const pf::Notification& notification) {
                    if (auto self = weakSelf.lock())
                        self->applicationDidBecomeActive(notification);
                });
        // The order matters: the coordinator is created from the model, and the local store is
        // added to the coordinator. Each step raises or asserts when the one before it has left
        // nothing.
        loadManagedObjectModel();
        loadPersistentStoreCoordinator();
        loadLocalPersistentStoreWithCompletionBlock();
    });
}

pf::ManagedObjectContextRef GVUbiquitousDataProvider::newManagedObjectContext()
{
    // The first context asked for brings up the whole stack; later calls pass straight through.
    loadGrafel();
    auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::PrivateQueue);
    context->setPersistentStoreCoordinator(persistentStoreCoordinator());
    context->setMergePolicy(pf::MergePolicy::MergeByPropertyObjectTrump);
    return context;
}

bool GVUbiquitousDataProvider::saveManagedObjectContext(pf::ManagedObjectContext& context)
{
    {
        // The monitor first and the coordinator's lock inside it, as the metadata setter takes them: a value set
        // while the copy is written waits, and is not lost by the dirty flag being cleared after it.
        std::lock_guard monitor(m_monitor);
        auto coordinator = persistentStoreCoordinator();
        // Metadata is copied only when the context saves through the provider's own coordinator.
        // For any other context the flag stays set, and the metadata waits for a later save.
        if (m_metadataDictionaryDirty && m_metadataDictionary && coordinator
            && context.persistentStoreCoordinator() == coordinator) {
            std::lock_guard lock(coordinator->mutex());
            if (auto store = currentPersistentStore()) {
                // The store's whole metadata is read, one entry is replaced and the whole is
                // written back, so that entries kept there by others survive.
                pf::Dictionary metadata = coordinator->metadataForPersistentStore(store);
                metadata.set(kGVUbiquitousDataProviderMetadataKey, *m_metadataDictionary);
                coordinator->setMetadata(metadata, store);
                m_metadataDictionaryDirty = false;
            }
        }
    }
    // The monitor has been let go by now, so metadata calls on other threads do not wait on it
    // while the save runs.
    pf::ErrorRef error;
    bool saved = context.save(&error);
    if (!saved)
        PROVIDER_LOG("Failed to save syncMOC with error: %@", describe(error));
    return saved;
}

void GVUbiquitousDataProvider::loadManagedObjectModel()
{
    // A model handed in through setManagedObjectModel is kept, and the subclass is then not asked
    // for a name.
    if (managedObjectModel())
        return;
    pf::String name = managedObjectModelName();
    auto model = pf::ManagedObjectModelRegistry::shared().modelNamed(name);
    if (!model) {
        assertionFailure(pf::format(
            "[[Bundle bundleForClass:%@] pathForResource:%@ ofType:%@] failed", className(), name, pf::String("momd")));
    }
    setManagedObjectModel(std::move(model));
}

void GVUbiquitousDataProvider::loadPersistentStoreCoordinator()
{
    if (persistentStoreCoordinator())
        return;
    auto model = managedObjectModel();
    if (!model) {
        assertionFailure(
            pf::format("-[%@ loadPersistentStoreCoordinator] Shouldn't be called before calling loadManagedObjectModel",
                className()));
    }
    setPersistentStoreCoordinator(pf::PersistentStoreCoordinator::create(model));
}

void GVUbiquitousDataProvider::loadLocalPersistentStoreWithCompletionBlock(const std::function<void()>& completion)
{
    auto coordinator = persistentStoreCoordinator();
    PF_ASSERT_PARAM(coordinator);
    auto store = m_localLoader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, true);
    {
        std::lock_guard guard(m_fieldsLock);
        m_currentPersistentStore = store;
        m_currentPersistentStoreType = LocalStore;
    }
    // Runs on the calling thread before this method returns. The fields lock has been released, so
    // the completion may use the accessors.
    if (completion)
        completion();
}

void GVUbiquitousDataProvider::loadBringUpPersistentStore()
{
    // A bring-up load works only as the first load: once a local, bring-up or cloud type is
    // recorded, the call does nothing, on whichever thread it is made.
    if (currentPersistentStoreType() != NoStore)
        return;
    if (!pf::dispatch::Queue::isMainThread())
        assertionFailure("This code must run on the mainThread");
    auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        pf::Exception::raise(
            pf::InvalidArgumentException, "Invalid parameter not satisfying: self.persistentStoreCoordinator");
    // The coordinator tells of the store change once its lock is let go: a fetched results controller on another
    // queue refetches there, under that lock, while this thread waits for it.
    coordinator->performStoreChanges([&] {
        removePersistentStores();
        pf::PersistentStoreRef store;
        if (m_bringUpLoader)
            store = m_bringUpLoader->addPersistentStoreToPersistentStoreCoordinator(*coordinator, false);
        // Taken only after the old stores are gone, because removePersistentStores takes the same
        // non-recursive lock and would block if it were already held. Store and type change under
        // one hold.
        std::lock_guard guard(m_fieldsLock);
        m_currentPersistentStore = store;
        m_currentPersistentStoreType = BringUpStore;
    });
}

void GVUbiquitousDataProvider::removePersistentStores()
{
    auto coordinator = persistentStoreCoordinator();
    if (coordinator) {
        for (auto& store : coordinator->persistentStores()) {
            pf::ErrorRef error;
            // A store that cannot be removed raises here, so that callers, which add their own
            // store next, do not end up with two stores on the coordinator.
            if (!coordinator->removePersistentStore(store, &error)) {
                pf::Exception::raise(pf::GenericException,
                    pf::format("%@ Could not remove local Persistent Store: %@\nError: %@", className(),
                        store->description(), describe(error)));
            }
        }
    }
    // Only the store is cleared; the type keeps its old value until the caller records the new
    // store and its type together.
    std::lock_guard guard(m_fieldsLock);
    m_currentPersistentStore = nullptr;
}

void GVUbiquitousDataProvider::loadUbiquityPersistentStoreWithCompletionBlock(std::function<void()> completion)
{
    auto finish = once(std::function<void()>(std::move(completion)));
    // Tested before the queue check, so with the cloud store already in place the completion runs
    // at once on any thread.
    if (currentPersistentStoreType() == UbiquityStore) {
        finish();
        return;
    }
    if (!ubiquityQueue()->isCurrent())
        assertionFailure("This code must be run in the ubiquityQueue");
    auto coordinator = persistentStoreCoordinator();
    // Added once and kept across repeated calls. It can stay because the switch changes the stores
    // under this coordinator and does not replace the coordinator itself; existing contexts stay
    // attached for the same reason.
    if (!m_importObserver && coordinator) {
        std::weak_ptr<GVUbiquitousDataProvider> weakSelf
            = std::static_pointer_cast<GVUbiquitousDataProvider>(shared_from_this());
        m_importObserver = pf::NotificationCenter::defaultCenter()->addObserver(
            pf::PersistentStoreDidImportUbiquitousContentChangesNotification, coordinator, nullptr,
            [weakSelf](const pf::Notification& notification) {
                if (auto self = weakSelf.lock())
                    self->notifyAnnotationsUpdated(notification);
            });
    }
    // A strong reference, unlike the one in the observer: the provider has to live until the
    // preflight has answered and the switch has run.
    auto self = std::static_pointer_cast<GVUbiquitousDataProvider>(shared_from_this());
    prefligthUbiquityBaseline([self, finish](bool ready) {
        if (!ready) {
            finish();
            return;
        }
        // The preflight may answer at once on the calling thread or later from the retry timer.
        // Queuing the work again puts the switch in a block of its own on the ubiquity queue in
        // both cases.
        ubiquityQueue()->async([self, finish] {
            auto model = self->managedObjectModel();
            // Migration fills this scratch coordinator while the provider's own coordinator goes
            // on serving the old store. If no store can be added to it, the provider keeps its
            // store and type, and no change notification is posted.
            auto fresh = pf::PersistentStoreCoordinator::create(model);
            pf::PersistentStoreRef freshStore;
            if (self->m_ubiquityLoader)
                freshStore = self->m_ubiquityLoader->addPersistentStoreToPersistentStoreCoordinator(*fresh, true);
            if (freshStore) {
                // The local file is migrated when neither side has a UUID yet, or when both have
                // the same one. With "A" in the container and "B" or nothing in the defaults, this
                // block is skipped.
                if (self->isUbiquityUUIDValid() && self->m_localLoader->storeFileExists()) {
                    auto local = pf::PersistentStoreCoordinator::create(model);
                    self->m_localLoader->addPersistentStoreToPersistentStoreCoordinator(*local, false);
                    self->migrateFromPersistentStoreCoordinator(local, fresh);
                    for (auto& store : local->persistentStores())
                        local->removePersistentStore(store);
                    self->generateUbiquityUUID();
                }
                // Brings over what the current store holds. If that is the local store, an
                // override may meet the same objects in both migration calls and has to cope with
                // duplicates.
                self->migrateFromPersistentStoreCoordinator(self->persistentStoreCoordinator(), fresh);
                // The fresh coordinator lets go of the file before the provider's own coordinator opens it.
                for (auto& store : fresh->persistentStores())
                    fresh->removePersistentStore(store);
                // The ubiquity queue waits here for the main queue, so code on the main queue must
                // not wait for the ubiquity queue, or both would stop for good. The wait also
                // keeps the variables captured by reference alive.
                pf::dispatch::Queue::main()->sync([&] {
                    auto coordinator = self->persistentStoreCoordinator();
                    if (!coordinator)
                        pf::Exception::raise(pf::InvalidArgumentException,
                            "Invalid parameter not satisfying: [self persistentStoreCoordinator]");
                    // The store-removal notice goes out once the coordinator's lock is let go: it makes fetched
                    // results controllers on other queues refetch there, under that lock, while this waits.
                    coordinator->performStoreChanges([&] {
                        self->removePersistentStores();
                        auto store = self->m_ubiquityLoader->addPersistentStoreToPersistentStoreCoordinator(
                            *coordinator, true);
                        std::lock_guard guard(self->m_fieldsLock);
                        self->m_currentPersistentStore = store;
                        self->m_currentPersistentStoreType = UbiquityStore;
                    });
                    // Posted after the swap is complete, so observers that ask the provider find
                    // the new store and its type.
                    pf::NotificationCenter::defaultCenter()->post(
                        kGVUbiquitousDataProviderDidChangePersistentStoreNotification, self);
                });
            }
            // The scratch coordinator is let go before the completion runs. The completion is
            // called here whether or not a store was added.
            fresh = nullptr;
            finish();
        });
    });
}

// A bring-up store does not count as ready, so while it is attached applicationDidBecomeActive
// leaves updateCurrentPersistentStore uncalled.
bool GVUbiquitousDataProvider::isReady() const
{
    int32_t type = currentPersistentStoreType();
    return type == LocalStore || type == UbiquityStore;
}

bool GVUbiquitousDataProvider::isUbiquityEnabled() const
{
    // The switch alone is not enough: without a loader, or with a null container URL, the answer
    // is still false. The loader is tested before it is asked for the URL.
    return m_ubiquityEnabled && isRel0500OrLater() && m_ubiquityLoader
        && !m_ubiquityLoader->ubiquitousContainerURL().isNull();
}

void GVUbiquitousDataProvider::setUbiquityEnabled(bool value)
{
    m_ubiquityEnabled = value;
}

// Returns a reference into the cache, so the caller must hold the monitor for as long as it uses
// the result.
pf::Dictionary& GVUbiquitousDataProvider::cachedMetadataLocked()
{
    cacheMetadataDictionary();
    return *m_metadataDictionary;
}

void GVUbiquitousDataProvider::cacheMetadataDictionary()
{
    std::lock_guard monitor(m_monitor);
    // An empty dictionary counts as filled, so a store without the provider's entry is read once
    // and not again at every call.
    if (m_metadataDictionary)
        return;
    auto coordinator = persistentStoreCoordinator();
    auto store = currentPersistentStore();
    pf::Dictionary cached;
    if (coordinator && store)
        cached = coordinator->metadataForPersistentStore(store)[kGVUbiquitousDataProviderMetadataKey].dictionaryValue();
    m_metadataDictionary = std::move(cached);
    m_metadataDictionaryDirty = false;
}

pf::Value GVUbiquitousDataProvider::metadataObjectForKey(const pf::String& key)
{
    // Tested before the cache is touched: filling it while there is no store would pin an empty
    // dictionary and hide the metadata of a store attached later.
    if (!currentPersistentStore())
        return pf::Value();
    auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        pf::Exception::raise(
            pf::InvalidArgumentException, "Invalid parameter not satisfying: self.persistentStoreCoordinator");
    std::lock_guard monitor(m_monitor);
    std::lock_guard lock(coordinator->mutex());
    return cachedMetadataLocked()[key];
}

void GVUbiquitousDataProvider::setMetadataObject(const pf::Value& value, const pf::String& key)
{
    std::lock_guard monitor(m_monitor);
    if (!currentPersistentStore())
        return;
    auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        pf::Exception::raise(
            pf::InvalidArgumentException, "Invalid parameter not satisfying: self.persistentStoreCoordinator");
    std::lock_guard lock(coordinator->mutex());
    auto& cache = cachedMetadataLocked();
    if (value.isNone())
        cache.remove(key);
    else
        cache.set(key, value);
    // The change is now in the cache alone. It reaches the store at the next
    // saveManagedObjectContext with a context of this coordinator.
    m_metadataDictionaryDirty = true;
}

uint64_t GVUbiquitousDataProvider::generationValue(const pf::String& key)
{
    pf::Value value = metadataObjectForKey(key);
    // A missing entry or one that is not a number reads as 0, so counting starts without any
    // set-up.
    return value.isNumber() ? value.uint64Value() : 0;
}

void GVUbiquitousDataProvider::incrementGeneration(const pf::String& key)
{
    // Read and write under one hold of the monitor, so two increments never store the same number.
    std::lock_guard monitor(m_monitor);
    // With no entry yet, generationValue gives 0 and 1 is stored; the next call stores 2. Both
    // calls take the monitor again, which works because it is recursive. Without a current store
    // nothing is kept, and the value goes on reading 0.
    setMetadataObject(pf::Value(uint64_t(generationValue(key) + 1)), key);
}

void GVUbiquitousDataProvider::prefligthUbiquityBaseline(std::function<void(bool)> completion)
{
    auto finish = once(std::move(completion));
    pf::URL container = m_ubiquityLoader ? m_ubiquityLoader->ubiquitousContainerURL() : pf::URL();
    // There is nothing to wait for without a container or content name, or when the store file is
    // already there. A container that is not null implies a loader, which makes the later loader
    // calls in this condition valid.
    if (container.isNull() || m_ubiquityLoader->ubiquitousContentName().isNull()
        || m_ubiquityLoader->storeFileExists()) {
        finish(true);
        return;
    }
    pf::String folder = container.appendingPathComponent(".baseline", true)
                            .appendingPathComponent(m_ubiquityLoader->ubiquitousContentName(), true)
                            .path();
    std::vector<pf::String> archives;
    std::error_code error;
    // The error-code overloads end the loop without throwing. A missing folder therefore gives an
    // empty list, which is answered with false below.
    for (std::filesystem::recursive_directory_iterator it(folder.utf8(), error), end; !error && it != end;
         it.increment(error)) {
        // Testing the path below the folder keeps a ".zip" higher up in the container's path from
        // counting. The match may be anywhere in it: "a/b.zip" and "a/b.zip.tmp" are both taken.
        std::string relative = std::filesystem::relative(it->path(), folder.utf8(), error).string();
        if (relative.find(".zip") != std::string::npos)
            archives.push_back(folder + (folder.hasSuffix("/") ? "" : "/") + pf::String::fromUTF8Lossy(relative));
    }
    // Directory iteration has no fixed order; sorting makes the archives be tried in the same
    // order each time.
    std::sort(archives.begin(), archives.end());
    // No baseline to read: the cloud store cannot be brought up now, and the caller hears so once.
    if (archives.empty()) {
        finish(false);
        return;
    }
    for (auto& archive : archives) {
        bool read = false;
        pf::ErrorRef readError;
        pf::URL url = pf::URL::fileURL(archive);
        // Only access is tested: the block sets a flag and reads no bytes. One archive that can be
        // opened is enough.
        URL_GVCoordinated::coordinateReadingItemAtURL(url, 0, &readError, [&](const pf::URL&) { read = true; });
        if (read) {
            finish(true);
            return;
        }
        PROVIDER_LOG("Failed to read baseline at URL: %@\nError: %@", url.absoluteString(), describe(readError));
    }
    // Archives exist but none could be read, so neither true nor false is reported yet; the retry
    // will look again.
    scheduleRetryTimerWithCompletionBlock(finish);
}

void GVUbiquitousDataProvider::scheduleRetryTimerWithCompletionBlock(std::function<void(bool)> completion)
{
    std::lock_guard monitor(m_monitor);
    if (m_ubiquitousStoreRetryTimer)
        return;
    auto timer = pf::dispatch::TimerSource::create(ubiquityQueue());
    timer->setTimer(30, 0, 1);
    std::weak_ptr<GVUbiquitousDataProvider> weakSelf
        = std::static_pointer_cast<GVUbiquitousDataProvider>(shared_from_this());
    timer->setEventHandler([weakSelf, completion] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        {
            // A fired retry is done with: a later failure may schedule another.
            std::lock_guard monitor(self->m_monitor);
            if (self->m_ubiquitousStoreRetryTimer)
                self->m_ubiquitousStoreRetryTimer->cancel();
            self->m_ubiquitousStoreRetryTimer = nullptr;
        }
        // Repeats the whole check with a new listing of the folder. The monitor has been released
        // first, so metadata users do not wait for file access.
        self->prefligthUbiquityBaseline(completion);
    });
    // The timer is stored before it starts, and the monitor is still held, so the handler cannot
    // look at the member before it is set.
    m_ubiquitousStoreRetryTimer = timer;
    timer->resume();
}

// Two missing UUIDs count as valid, which is the state before the first switch. "A" and "A" are
// valid; "A" and "B", or "A" and nothing, are not. A container file that cannot be read counts as
// missing.
bool GVUbiquitousDataProvider::isUbiquityUUIDValid()
{
    pf::String remote = remoteUbiquityUUID();
    pf::String local = localUbiquityUUID();
    if (remote.isNull() && local.isNull())
        return true;
    return !remote.isNull() && !local.isNull() && remote == local;
}

// The container's UUID wins. With none there, a new one goes to both places; with "A" in the
// container and "B" in the defaults, the defaults change to "A".
void GVUbiquitousDataProvider::generateUbiquityUUID()
{
    pf::String remote = remoteUbiquityUUID();
    if (remote.isNull()) {
        pf::String fresh = String_GVAdditions::UUID();
        setLocalUbiquityUUID(fresh);
        setRemoteUbiquityUUID(fresh);
    } else if (remote != localUbiquityUUID())
        setLocalUbiquityUUID(remote);
}

pf::String GVUbiquitousDataProvider::ubiquityUUIDUserDefaultsKey() const
{
    // A model named "Notes" gives the key "Notes_UUID", so providers with different models do not
    // share an entry.
    return pf::format("%@_UUID", managedObjectModelName());
}

pf::String GVUbiquitousDataProvider::localUbiquityUUID() const
{
    return pf::UserDefaults::standard()->stringForKey(ubiquityUUIDUserDefaultsKey());
}

void GVUbiquitousDataProvider::setLocalUbiquityUUID(const pf::String& uuid)
{
    auto defaults = pf::UserDefaults::standard();
    // A null uuid removes the entry; reset() uses this to forget the local one.
    if (uuid.isNull())
        defaults->removeObject(ubiquityUUIDUserDefaultsKey());
    else
        defaults->setString(uuid, ubiquityUUIDUserDefaultsKey());
}

pf::String GVUbiquitousDataProvider::ubiquityUUIDFileName() const
{
    pf::String peer = m_ubiquityLoader ? m_ubiquityLoader->ubiquitousPeerIDOverride() : pf::String();
    // Peer id "p1" and model "Notes" give "p1_Notes", to which ubiquityUUIDFileURL adds the "uuid"
    // extension.
    return pf::format("%@_%@", peer, managedObjectModelName());
}

pf::URL GVUbiquitousDataProvider::ubiquityUUIDFileURL()
{
    pf::URL container = m_ubiquityLoader ? m_ubiquityLoader->ubiquitousContainerURL() : pf::URL();
    if (container.isNull())
        return pf::URL();
    pf::URL folder = container.appendingPathComponent("ApplicationData", true);
    // Reads come through here as well, so merely asking for the URL sets up the folder.
    pf::FileManager::defaultManager().createDirectory(folder.path(), true);
    return folder.appendingPathComponent(ubiquityUUIDFileName()).appendingPathExtension("uuid");
}

pf::String GVUbiquitousDataProvider::remoteUbiquityUUID()
{
    pf::URL url = ubiquityUUIDFileURL();
    if (url.isNull())
        return pf::String();
    pf::String uuid;
    URL_GVCoordinated::coordinateReadingItemAtURL(
        url, pf::FileCoordinatorReadingWithoutChanges, nullptr, [&](const pf::URL& readURL) {
            // Uses the URL handed to the block, which coordination may have made different from
            // the one asked for.
            pf::Data data = pf::FileManager::defaultManager().contentsOfFile(readURL.path());
            if (!data.isNull())
                uuid = pf::String::fromUTF8(data.view());
        });
    if (uuid.isNull())
        PROVIDER_LOG("Failed to read fileUUID at URL: %@", url.absoluteString());
    return uuid;
}

void GVUbiquitousDataProvider::setRemoteUbiquityUUID(const pf::String& uuid)
{
    pf::URL url = ubiquityUUIDFileURL();
    // Starts false, so a null URL, a coordinated write that is refused and a failed file write all
    // end at the log line.
    bool written = false;
    if (!url.isNull() && !uuid.isNull()) {
        URL_GVCoordinated::coordinateWritingItemAtURL(
            url, pf::FileCoordinatorWritingForReplacing, nullptr, [&](const pf::URL& writeURL) {
                // The file gets the bare bytes of the UUID. remoteUbiquityUUID compares the whole
                // content, so even an added newline would make the two sides differ.
                std::string text = uuid.utf8();
                written = pf::FileManager::defaultManager().writeFile(
                    writeURL.path(), pf::Data(text.data(), text.size()), true);
            });
    }
    if (!written)
        PROVIDER_LOG(
            "Failed to write UUID: %@ at URL: %@", uuid, url.isNull() ? pf::String("(null)") : url.absoluteString());
}

void GVUbiquitousDataProvider::reset()
{
    setRemoteUbiquityUUID(pf::String());
    setLocalUbiquityUUID(pf::String());
}

bool GVUbiquitousDataProvider::isUploadingUbiquitousLogs()
{
    pf::URL container = m_ubiquityLoader ? m_ubiquityLoader->ubiquitousContainerURL() : pf::URL();
    if (container.isNull())
        return false;
    std::string root
        = container.appendingPathComponent(m_ubiquityLoader->ubiquitousPeerIDOverride(), true).path().utf8();
    auto& cloud = pf::CloudContainer::shared();
    std::error_code error;
    // A missing folder or an error ends the walk without throwing, and the answer is then false.
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) {
            // Nothing below a folder such as "logs.nosync" is looked at, so files there cannot
            // make the answer true.
            if (it->path().extension() == ".nosync")
                it.disable_recursion_pending();
            continue;
        }
        pf::String path = pf::String::fromUTF8Lossy(it->path().string());
        // An item the container has no values for is passed over; one known item that is not yet
        // uploaded settles the answer.
        if (cloud.hasValuesForItem(path) && !cloud.valuesForItem(path).isUploaded)
            return true;
    }
    return false;
}

bool GVUbiquitousDataProvider::ubiquityDebug()
{
    static const bool debug = [] {
        // Only the exact text "YES" in the environment turns debugging on by itself; "NO" or "1"
        // falls through to the user defaults. A change to either after the first call has no
        // effect.
        const char* environment = std::getenv(kGVUbiquitousDataProviderDebug);
        if (environment && std::string_view(environment) == "YES")
            return true;
        return pf::UserDefaults::standard()->stringForKey(kGVUbiquitousDataProviderDebug) == "YES";
    }();
    return debug;
}

void GVUbiquitousDataProvider::notifyAnnotationsUpdated(const pf::Notification& notification)
{
    auto self = std::static_pointer_cast<GVUbiquitousDataProvider>(shared_from_this());
    // The import notification is boxed so that it can travel as a user-info value;
    // mergeChangesFromUbiquitousDataProviderDidUpdateNotification takes it out again. The block
    // holds the provider strongly, since it is the sender of the post.
    auto box = std::make_shared<GVNotificationBox>(notification);
    // Posted once the main queue has finished what it is doing, as an idle-time post would be.
    pf::dispatch::Queue::main()->async([self, box] {
        pf::NotificationCenter::defaultCenter()->post(kGVUbiquitousDataProviderDidUpdateDataNotification, self,
            pf::Dictionary { { kKRGrafelNotificationKey, pf::Value(box) } });
    });
}

void GVUbiquitousDataProvider::applicationDidBecomeActive(const pf::Notification&)
{
    if (isReady())
        updateCurrentPersistentStore();
}

namespace ManagedObjectContext_GVUbiquitouDataProvider {

void mergeChangesFromUbiquitousDataProviderDidUpdateNotification(
    pf::ManagedObjectContext& context, const pf::Notification& notification)
{
    if (notification.name() != kGVUbiquitousDataProviderDidUpdateDataNotification)
        return;
    // A missing entry, or one of another type, gives no box, and the context is left as it is.
    if (auto box = notification.userInfo()[kKRGrafelNotificationKey].objectAs<GVNotificationBox>())
        context.mergeChangesFromContextDidSaveNotification(box->notification());
}

void mergeChangesFromContextDidSaveNotificationTakingIntoAccountManagedObjectIDsPersistentStore(
    pf::ManagedObjectContext& context, const pf::Notification& notification)
{
    if (notification.name() != pf::ManagedObjectContextDidSaveNotification)
        return;
    for (auto& [key, value] : notification.userInfo()) {
        if (!value.isSet() || value.setValue().isEmpty())
            continue;
        // One object stands for its whole set: a did-save notification comes from a single
        // context, so its objects share that context's coordinator.
        auto object = value.setValue().begin()->objectAs<pf::ManagedObject>();
        if (!object || !object->objectID())
            continue;
        auto store = object->objectID()->persistentStore();
        // An object without an id or a store says nothing about its coordinator, so the next set
        // is tried.
        if (!store)
            continue;
        auto coordinator = store->persistentStoreCoordinator();
        // One mismatch drops the whole notification, not just the set it was found in.
        if (coordinator != context.persistentStoreCoordinator()) {
            auto logger = GVLogger::sharedLogger();
            logger->logString(pf::format(
                "ObjectID persistentStoreCoordinator: %@ != moc.persistentStoreCoordinator: %@", store->description(),
                context.persistentStoreCoordinator() ? context.persistentStoreCoordinator()->description()
                                                     : pf::String("(null)")));
            logger->logString("Dropped MOC merge because the persistentStores didn't match");
            return;
        }
    }
    // Also reached when no set had an object that could be checked; such a notification is merged
    // as it is.
    context.mergeChangesFromContextDidSaveNotification(notification);
}

} // namespace ManagedObjectContext_GVUbiquitouDataProvider
