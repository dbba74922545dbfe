/*
 * Opens the podcast library on demand and hands out one context per slot, each with its own
 * coordinator on the same database file. An accessor goes through context(), which on first use
 * checks that the files may be opened, gets the model and adds the store; the result is kept in
 * its slot. m_lock serialises creation, while finished contexts and the model are read atomically
 * without it. Since the contexts share no coordinator, init() must have started the did-save
 * observer for a save in one to reach the others.
 */
#include "podcasts/Classes/Database/MTDB.h"

#include "platform/dispatch/Once.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Applications.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTLibraryChangeMonitor.h"
#include "podcasts/Classes/Database/MTLibraryMerge.h"
#include "podcasts/Classes/Database/MTLibraryMigrationUtil.h"
#include "podcasts/Classes/Database/MTLibraryModel.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/Thread+MTAdditions.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/MTConstants.h"

#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// What context() needs to build a context. The slot is the index into the table below, so a new
// slot needs its row at the same position.
struct ContextDescription {
    const char* name;
    pf::ConcurrencyType concurrency;
    int64_t type;
};

// In slot order.
constexpr ContextDescription contextDescriptions[] = {
    { "main queue context", pf::ConcurrencyType::MainQueue, 0 },
    { "background context", pf::ConcurrencyType::PrivateQueue, 1 },
    { "drivlo context", pf::ConcurrencyType::PrivateQueue, 1 },
    { "state machine context", pf::ConcurrencyType::PrivateQueue, 1 },
    { "import context", pf::ConcurrencyType::PrivateQueue, 1 },
    { "resetable import context", pf::ConcurrencyType::PrivateQueue, 1 },
};

// A null URL means that the shared documents folder was not found; removeStoreFile and
// StoreFiles::of both test for it.
pf::URL documentsFile(const char* name)
{
    auto documents = MTConstants::sharedDocumentsDirectory();
    return documents.isNull() ? pf::URL() : documents.appendingPathComponent(name);
}

// The URL schemes the main bundle registers, lower-cased, collected once.
const std::vector<pf::String>& registeredURLSchemes()
{
    static std::once_flag once;
    static std::vector<pf::String>* schemes;
    std::call_once(once, [] {
        // Allocated once and never freed, so the returned reference stays valid until the process
        // ends. Without a main bundle the list stays empty for good, as call_once does not run
        // again.
        schemes = new std::vector<pf::String>;
        auto bundle = pf::Bundle::mainBundle();
        if (!bundle)
            return;
        for (auto& type : bundle->objectForInfoDictionaryKey("BundleURLTypes").arrayValue()) {
            for (auto& scheme : type.dictionaryValue()["BundleURLSchemes"].arrayValue()) {
                if (scheme.isString())
                    schemes->push_back(scheme.stringValue().lowercase());
            }
        }
    });
    return *schemes;
}

bool hasPrefixIgnoringCase(const pf::String& text, const char* prefix)
{
    pf::String expected(prefix);
    // The length is tested first, so that substringTo is not asked for more characters than the
    // text has.
    return text.length() >= expected.length() && text.substringTo(expected.length()).equalsIgnoringCase(expected);
}

// With mustExist a missing file counts as a failed removal and is reported; without it a missing
// file is fine. A null URL is skipped in both cases.
void removeStoreFile(const pf::URL& url, bool mustExist)
{
    if (url.isNull())
        return;
    auto& fileManager = pf::FileManager::defaultManager();
    if (!mustExist && !fileManager.fileExists(url.path()))
        return;
    pf::ErrorRef error;
    if (!fileManager.removeItem(url.path(), &error))
        Error_MTAdditions::logAndThrow(error, true);
}

// What a migration probe saw of the store files. The app cannot migrate or replace the database without changing
// the file or its write-ahead log, so while both are as they were the probe's answer still holds.
struct StoreFiles {
    std::string path;
    struct stat database { };
    bool hasWriteAheadLog { false };
    struct stat writeAheadLog { };

    // No value when the database has no path or cannot be read by stat; the caller then probes
    // without remembering the answer.
    static std::optional<StoreFiles> of(const pf::URL& url)
    {
        if (url.isNull())
            return std::nullopt;
        StoreFiles files;
        files.path = url.path().utf8();
        if (stat(files.path.c_str(), &files.database) != 0)
            return std::nullopt;
        // SQLite names the log after the database plus "-wal". Its absence is a state worth
        // remembering, not a failure.
        files.hasWriteAheadLog = stat((files.path + "-wal").c_str(), &files.writeAheadLog) == 0;
        return files;
    }

    // The inode reveals a file that was replaced by another one, and the change time reveals a
    // write even if the modification time was set back afterwards.
    static bool same(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
            && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
            && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    // The log's stat data means something only when the log existed, so it is left out of the
    // comparison otherwise.
    bool operator==(const StoreFiles& other) const
    {
        return path == other.path && same(database, other.database) && hasWriteAheadLog == other.hasWriteAheadLog
            && (!hasWriteAheadLog || same(writeAheadLog, other.writeAheadLog));
    }
};

// The last probe's answer, shared by the whole process. An empty files member means that nothing
// is remembered; the mutex guards both other members.
struct ProbeMemo {
    std::mutex mutex;
    std::optional<StoreFiles> files;
    bool needsMigration { false };
};

ProbeMemo& probeMemo()
{
    static auto* memo = [] {
        auto* created = new ProbeMemo;
        pf::testing::registerSharedInstanceReset("MTDB.probe", [created] {
            std::lock_guard lock(created->mutex);
            created->files.reset();
        });
        return created;
    }();
    return *memo;
}

} // namespace

// The probe of the model against the store, run again only when the store files have changed since the last one.
bool MTDB::needsGrafelMigrationOfCurrentFiles(const pf::URL& libraryPath)
{
    // No model in the app's bundle needs no file to be looked at.
    auto model = fetchManagedObjectModelFromDisk();
    // Answering true makes canExtensionOpenDatabase refuse, so no coordinator is ever created
    // without a model.
    if (!model)
        return true;
    // Taken before the probe on purpose. If the app changes the files while the probe runs, the
    // remembered state is already out of date, and the next call probes again instead of trusting
    // a stale answer.
    auto files = StoreFiles::of(libraryPath);
    auto& memo = probeMemo();
    if (files) {
        std::lock_guard lock(memo.mutex);
        if (memo.files == files)
            return memo.needsMigration;
    }
    // Runs outside the lock, so a slow probe does not hold up other threads. Two threads may both
    // probe; the later one to finish overwrites the memo.
    bool needsMigration = MTLibraryMigrationUtil::needsGrafelMigration(model, libraryPath);
    if (files) {
        std::lock_guard lock(memo.mutex);
        memo.files = std::move(files);
        memo.needsMigration = needsMigration;
    }
    return needsMigration;
}

// The notification center would otherwise keep the observer registered after this object is gone.
MTDB::~MTDB()
{
    stopObservingLibraryChanges();
}

// Kept apart from construction because weak_from_this is empty until a shared_ptr owns the object.
// Call it after that, or the observer could never reach this object.
void MTDB::init()
{
    startObservingLibraryChanges();
}

// ---- Files, versions and the decision to open ----

pf::URL MTDB::libraryPath()
{
    return documentsFile(kLibraryDatabaseFilename);
}

pf::URL MTDB::libraryShmPath()
{
    return documentsFile(kLibraryDatabaseShmFilename);
}

pf::URL MTDB::libraryWalPath()
{
    return documentsFile(kLibraryDatabaseWalFilename);
}

pf::ManagedObjectModelRef MTDB::fetchManagedObjectModelFromDisk()
{
    // Looked up on every call, so an app installed later is noticed; only the built model below is
    // kept.
    auto path = pf::Applications::bundlePath(kMTApplicationBundleIdentifier);
    if (path.isNull())
        return nullptr;
    // Whether the bundle carries the model is a question of its files alone: its Info.plist is not read (bundlePath
    // answers existing folders only).
    auto bundle = pf::Bundle::create(path, pf::Dictionary());
    if (bundle->pathForResource(MTLibraryModel::ResourceName, MTLibraryModel::ResourceExtension).isNull())
        return nullptr;
    // Every model the app's bundle can carry is the same one, and building it is most of an open: build it once.
    static const pf::ManagedObjectModelRef model = MTLibraryModel::create();
    return model;
}

bool MTDB::isCorrupt()
{
    // Reads a flag from the shared preferences; the database itself is not examined.
    return MTPreferences::sharedUserDefaults()->boolForKey(kMTDetectedCorruptDB);
}

int64_t MTDB::dataVersion()
{
    return MTPreferences::sharedUserDefaults()->integerForKey(kMTLibraryMigrationVersion);
}

bool MTDB::canExtensionOpenDatabase()
{
    return canExtensionOpenDatabase(libraryPath());
}

// Every step asks about the same file: its path is looked up once (each look-up checks the app's folders on disk).
bool MTDB::canExtensionOpenDatabase(const pf::URL& libraryPath)
{
    // The file questions come in this order because a new install has no database to probe for
    // migration.
    if (MTLibraryMigrationUtil::isNewInstall(libraryPath))
        return false;
    if (isCorrupt())
        return false;
    if (needsGrafelMigrationOfCurrentFiles(libraryPath))
        return false;
    // Only an exact match will do: data one version ahead is refused just like data one version
    // behind.
    return dataVersion() == supportedDataVersion;
}

bool MTDB::isSupportedUrlString(const pf::String& string)
{
    if (string.isEmpty())
        return false;
    auto length = string.length();
    if (hasPrefixIgnoringCase(string, "https://") && length > 8)
        return true;
    if (hasPrefixIgnoringCase(string, "http://") && length > 7)
        return true;
    if (hasPrefixIgnoringCase(string, "file://") && length > 7)
        return true;
    if (length < 4)
        return false;
    auto url = pf::URL::fromString(string);
    if (url.isNull() || url.scheme().isNull())
        return false;
    // The registered schemes were stored in lower case, so the comparison needs the same form.
    auto scheme = url.scheme().lowercase();
    for (auto& registered : registeredURLSchemes()) {
        if (registered == scheme && length > scheme.length() + 3)
            return true;
    }
    return false;
}

// ---- The model and the coordinators ----

pf::ManagedObjectModelRef MTDB::managedObjectModel()
{
    if (auto model = std::atomic_load_explicit(&m_managedObjectModel, std::memory_order_acquire))
        return model;
    std::lock_guard guard(m_lock);
    // Looked at again under the lock, since another thread may have stored the model while this
    // one waited.
    auto model = std::atomic_load_explicit(&m_managedObjectModel, std::memory_order_acquire);
    if (!model) {
        model = fetchManagedObjectModelFromDisk();
        // A null result is stored too, but it reads as "not there yet", so the next call tries
        // again.
        std::atomic_store_explicit(&m_managedObjectModel, model, std::memory_order_release);
    }
    return model;
}

void MTDB::setManagedObjectModel(pf::ManagedObjectModelRef model)
{
    std::atomic_store_explicit(&m_managedObjectModel, std::move(model), std::memory_order_release);
}

pf::Dictionary MTDB::_peristentStoreOptions()
{
    // Write-ahead logging lets this process read while another one writes. Automatic migration is
    // off because a store that needs it is turned away before it gets here. No file protection
    // keeps the file readable while the device is locked.
    pf::Dictionary options {
        { pf::SQLitePragmasOption, pf::Value(pf::Dictionary { { "journal_mode", pf::Value("WAL") } }) },
        { pf::MigratePersistentStoresAutomaticallyOption, pf::Value(false) },
        { pf::PersistentStoreFileProtectionKey, pf::Value(pf::FileProtectionNone) },
    };
    if (opensDatabaseReadOnly())
        options.set(pf::ReadOnlyPersistentStoreOption, pf::Value(true));
    return options;
}

namespace {
std::atomic<bool> databaseOpensReadOnly { false };
}

// Applies to the whole process, but only to stores added afterwards, as the options are read when
// a store is opened. Relaxed order is enough because no other data is published through the flag.
void MTDB::setOpensDatabaseReadOnly(bool readOnly)
{
    databaseOpensReadOnly.store(readOnly, std::memory_order_relaxed);
}

bool MTDB::opensDatabaseReadOnly()
{
    return databaseOpensReadOnly.load(std::memory_order_relaxed);
}

pf::PersistentStoreCoordinatorRef MTDB::_createPersistentStoreCoordinator()
{
    MTInitializeLogCategories();
    auto path = libraryPath();
    // The path is looked up once and used for both the checks and the store. On the way from
    // context(), managedObjectModel takes m_lock a second time on the same thread, so that lock
    // has to be recursive.
    auto model = canExtensionOpenDatabase(path) ? managedObjectModel() : nullptr;
    if (!model) {
        MTLogCategoryDatabase.error(
            "Extension is trying to access a database that is unavailable, corrupt, or requires migration.");
        return nullptr;
    }
    auto coordinator = pf::PersistentStoreCoordinator::create(model);
    pf::ErrorRef error;
    // A database that passed the checks and still cannot be added is an exception, not a null
    // result. It leaves context() before the slot is filled, so a later call starts afresh.
    if (!coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(), path, _peristentStoreOptions(), &error))
        pf::Exception::raise("Error creating persistent store",
            pf::format("Error: %@", error ? pf::Value(error->description()) : pf::Value()));
    return coordinator;
}

// Reads the uuid from the store's metadata without building a coordinator or a context; null when
// there is no metadata to read.
pf::String MTDB::persistentStoreUuid()
{
    auto metadata = pf::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        pf::SQLiteStoreType, libraryPath(), _peristentStoreOptions());
    if (!metadata)
        return {};
    return (*metadata)[pf::StoreUUIDKey].stringValue();
}

// ---- Contexts ----

MTManagedObjectContextRef MTDB::context(ContextSlot slot)
{
    // The usual path, without the lock. The acquire load pairs with the release store below, so a
    // context seen here is seen fully set up.
    if (auto existing = std::atomic_load_explicit(&m_contexts[slot], std::memory_order_acquire))
        return existing;
    std::lock_guard guard(m_lock);
    // Another thread may have filled the slot during the wait; without this second look the slot
    // would be given two contexts in turn.
    if (auto existing = std::atomic_load_explicit(&m_contexts[slot], std::memory_order_acquire))
        return existing;
    auto coordinator = _createPersistentStoreCoordinator();
    // The slot stays empty, so a later call asks again and succeeds once the app has made or
    // migrated its database.
    if (!coordinator)
        return nullptr;
    auto& description = contextDescriptions[slot];
    auto created = MTManagedObjectContext::create(description.concurrency);
    created->setPersistentStoreCoordinator(coordinator);
    // When a save conflicts with the store, this context's changed properties win and the other
    // properties are taken from the store.
    created->setMergePolicy(pf::MergePolicy::MergeByPropertyObjectTrump);
    created->setName(description.name);
    created->setType(description.type);
    // Stored last, because from here on other threads can pick the context up without the lock.
    std::atomic_store_explicit(&m_contexts[slot], created, std::memory_order_release);
    return created;
}

// Setting null empties the slot, and the next context() call for it builds a new one.
void MTDB::setContext(ContextSlot slot, MTManagedObjectContextRef context)
{
    std::atomic_store_explicit(&m_contexts[slot], std::move(context), std::memory_order_release);
}

// The main queue context may be used only on the main thread. Other threads share the background
// context and must use it through its own queue.
MTManagedObjectContextRef MTDB::mainOrPrivateContext()
{
    return Thread_MTAdditions::mt_isMain() ? mainQueueContext() : privateQueueContext();
}

MTManagedObjectContextRef MTDB::mainQueueContext()
{
    return context(Main);
}

MTManagedObjectContextRef MTDB::privateQueueContext()
{
    return context(Background);
}

MTManagedObjectContextRef MTDB::drivloContext()
{
    return context(Drivlo);
}

MTManagedObjectContextRef MTDB::storeContext()
{
    return context(StateMachine);
}

MTManagedObjectContextRef MTDB::importContext()
{
    return context(Import);
}

MTManagedObjectContextRef MTDB::resetableImportContext()
{
    return context(ResetableImport);
}

void MTDB::setMainQueueContext(MTManagedObjectContextRef context)
{
    setContext(Main, std::move(context));
}

void MTDB::setPrivateQueueContext(MTManagedObjectContextRef context)
{
    setContext(Background, std::move(context));
}

void MTDB::setDrivloContext(MTManagedObjectContextRef context)
{
    setContext(Drivlo, std::move(context));
}

void MTDB::setStoreContext(MTManagedObjectContextRef context)
{
    setContext(StateMachine, std::move(context));
}

void MTDB::setImportContext(MTManagedObjectContextRef context)
{
    setContext(Import, std::move(context));
}

void MTDB::setResetableImportContext(MTManagedObjectContextRef context)
{
    setContext(ResetableImport, std::move(context));
}

void MTDB::resetPersistentStore()
{
    // Held to the end, so that context() cannot build a new context on files that are being
    // deleted.
    std::lock_guard guard(m_lock);
    for (auto slot : { Main, Background }) {
        // Reset on the context's own queue: a private context refuses a reset made anywhere else.
        if (auto existing = std::atomic_load_explicit(&m_contexts[slot], std::memory_order_acquire))
            existing->performBlockAndWait([&] { existing->reset(); });
        // An emptied slot makes the next accessor call open the database anew instead of returning
        // a context on the removed file.
        std::atomic_store_explicit(&m_contexts[slot], MTManagedObjectContextRef(), std::memory_order_release);
    }
    // The database file must be there: if it cannot be removed, the exception leaves the two side
    // files untouched.
    removeStoreFile(libraryPath(), true);
    // A write-ahead log left behind would be applied to the next database created at this path.
    removeStoreFile(libraryWalPath(), false);
    // The shared-memory file is only an index into the log, which SQLite rebuilds when needed.
    removeStoreFile(libraryShmPath(), false);
}

// ---- Did-save merging ----

void MTDB::startObservingLibraryChanges()
{
    // A second registration would merge every save twice, and the first observer could no longer
    // be removed.
    if (m_didSaveObserver)
        return;
    // The center keeps the block. A strong reference in it would keep this object alive, and the
    // destructor that removes the observer would never run.
    std::weak_ptr<pf::Object> weakSelf = weak_from_this();
    // No sender is named, so saves of every context in the process arrive here;
    // mergeFromContextDidSave sorts out the foreign ones.
    m_didSaveObserver
        = pf::NotificationCenter::defaultCenter()->addObserver(pf::ManagedObjectContextDidSaveNotification, nullptr,
            nullptr, [weakSelf](const pf::Notification& notification) {
                if (auto self = std::static_pointer_cast<MTDB>(weakSelf.lock()))
                    self->mergeFromContextDidSave(notification);
            });
}

void MTDB::stopObservingLibraryChanges()
{
    if (!m_didSaveObserver)
        return;
    pf::NotificationCenter::defaultCenter()->removeObserver(m_didSaveObserver);
    m_didSaveObserver = nullptr;
}

// Passes a save in one of this object's contexts on to its others. With main, background and
// import contexts in place, a save in import is merged into main and background, and the change
// monitor is told once.
void MTDB::mergeFromContextDidSave(const pf::Notification& notification)
{
    std::vector<pf::ManagedObjectContextRef> contexts;
    bool ownsSender = false;
    for (auto& slot : m_contexts) {
        auto existing = std::atomic_load_explicit(&slot, std::memory_order_acquire);
        // An empty slot has nothing to bring up to date; a context made later reads the saved data
        // from the store.
        if (!existing)
            continue;
        // The sender already holds its own changes, so it is left out of the merge and only marks
        // the save as one of ours.
        if (existing == notification.object())
            ownsSender = true;
        else
            contexts.push_back(existing);
    }
    // A save from a context outside the slots may concern another store, so it is neither merged
    // nor announced.
    if (!ownsSender)
        return;
    MTLibraryMerge::mergeFromNotification(notification, contexts);
    MTLibraryChangeMonitor::sharedInstance()->notify(notification);
}
