#pragma once

#include "platform/foundation/URL.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/persistence/ManagedObjectModel.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "podcasts/Classes/Database/MTManagedObjectContext.h"
#include "podcasts/Classes/Database/MTSingleton.h"

#include <atomic>
#include <mutex>

// The one owner of the podcast library database: its object model, store files and six named contexts, each on its
// own store coordinator. The database belongs to the podcast app; it is opened only when the app has one at data
// version 31, not marked corrupt and matching the model. Otherwise every context getter answers null and asks again
// next time.
class MTDB : public MTSingleton {
public:
    static constexpr int64_t supportedDataVersion = 31;

    static std::shared_ptr<MTDB> sharedInstance() { return sharedInstanceOf<MTDB>("MTDB"); }
    ~MTDB() override;

    static bool canExtensionOpenDatabase();
    static pf::URL libraryPath();
    static pf::URL libraryShmPath();
    static pf::URL libraryWalPath();
    // The model, when the installed podcast app's bundle carries it; else null. Built once per process: every
    // call answers the same instance.
    static pf::ManagedObjectModelRef fetchManagedObjectModelFromDisk();
    static bool isCorrupt();
    static int64_t dataVersion();
    static bool isSupportedUrlString(const pf::String&);

    // The main-queue context on the main thread, the background context elsewhere.
    MTManagedObjectContextRef mainOrPrivateContext();
    MTManagedObjectContextRef mainQueueContext(); // "main queue context"
    MTManagedObjectContextRef privateQueueContext(); // "background context"
    MTManagedObjectContextRef drivloContext(); // "drivlo context"
    MTManagedObjectContextRef storeContext(); // "state machine context"
    MTManagedObjectContextRef importContext(); // "import context"
    MTManagedObjectContextRef resetableImportContext(); // "resetable import context"

    void setMainQueueContext(MTManagedObjectContextRef);
    void setPrivateQueueContext(MTManagedObjectContextRef);
    void setDrivloContext(MTManagedObjectContextRef);
    void setStoreContext(MTManagedObjectContextRef);
    void setImportContext(MTManagedObjectContextRef);
    void setResetableImportContext(MTManagedObjectContextRef);

    // Loaded once, on the first coordinator creation; every coordinator shares it.
    pf::ManagedObjectModelRef managedObjectModel();
    void setManagedObjectModel(pf::ManagedObjectModelRef);

    pf::PersistentStoreCoordinatorRef _createPersistentStoreCoordinator();
    static pf::Dictionary _peristentStoreOptions();
    // A process that only reads the app's database (the assistant plug-in) opens it read-only: nothing is written in
    // or beside the app's files, and a library in a folder the process cannot write still opens. Off by default.
    static void setOpensDatabaseReadOnly(bool);
    static bool opensDatabaseReadOnly();
    // The "StoreUUID" of the store file's metadata, read without opening a context; null when unreadable.
    pf::String persistentStoreUuid();
    // Drops the main-queue and background contexts and removes the store file with its "-wal" and "-shm" files.
    void resetPersistentStore();

    void startObservingLibraryChanges();
    void stopObservingLibraryChanges();
    void mergeFromContextDidSave(const pf::Notification&);

    pf::String className() const override { return "MTDB"; }

protected:
    void init() override;

private:
    friend class MTSingleton;
    MTDB() = default;

    static bool canExtensionOpenDatabase(const pf::URL& libraryPath);
    static bool needsGrafelMigrationOfCurrentFiles(const pf::URL& libraryPath);

    enum ContextSlot { Main, Background, Drivlo, StateMachine, Import, ResetableImport, SlotCount };
    MTManagedObjectContextRef context(ContextSlot);
    void setContext(ContextSlot, MTManagedObjectContextRef);

    std::recursive_mutex m_lock;
    // Read without the lock by the getters and the did-save handler, so only ever touched through the atomic
    // shared-pointer operations: published with release, read with acquire.
    MTManagedObjectContextRef m_contexts[SlotCount];
    pf::ManagedObjectModelRef m_managedObjectModel;
    pf::NotificationCenter::Token m_didSaveObserver;
};
