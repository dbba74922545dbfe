#pragma once

#include "framework/Database/GVUbiquitousPersistentStoreLoader.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/ManagedObjectModel.h"
#include "platform/persistence/PersistentStoreCoordinator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

extern const char* const kGVUbiquitousDataProviderDidUpdateDataNotification;
extern const char* const kGVUbiquitousDataProviderDidChangePersistentStoreNotification;
extern const char* const kGVUbiquitousDataProviderDebug;
extern const uint64_t kGVUbiquitousDataProviderUUIDFileStringEncoding;
// The user-info key of the update notification: the import notification it carries.
extern const char* const kKRGrafelNotificationKey;
// The store metadata entry that holds the provider's own metadata.
extern const char* const kGVUbiquitousDataProviderMetadataKey;

// A notification carried as a value (in the user info of another notification).
class GVNotificationBox : public pf::Object {
public:
    explicit GVNotificationBox(pf::Notification notification)
        : m_notification(std::move(notification))
    {
    }
    pf::String className() const override { return "GVNotificationBox"; }
    const pf::Notification& notification() const { return m_notification; }

private:
    pf::Notification m_notification;
};

// The owner of one object-graph stack: model, coordinator, the store attached to it and the metadata its owners keep
// in that store. It attaches a local store through its local loader, hands out contexts, saves them with its metadata
// and keeps generation numbers; an owner may also switch it to a store in the cloud container. Abstract: a subclass
// names the model (registered under that name with pf::ManagedObjectModelRegistry) and may migrate.
//
// Threads: metadata may be read and written from any thread (the provider's monitor, then the coordinator's lock).
// The bring-up load runs on the main thread; the cloud switch on the class's ubiquity queue, with its last step on
// the main queue while the ubiquity queue waits.
class GVUbiquitousDataProvider : public pf::Object {
public:
    enum StoreType : int32_t { NoStore = 0, LocalStore = 1, BringUpStore = 2, UbiquityStore = 3 };

    static pf::dispatch::QueueRef ubiquityQueue();

    ~GVUbiquitousDataProvider() override;
    pf::String className() const override { return "GVUbiquitousDataProvider"; }

    // The class hook: the registered model's name. The base raises.
    virtual pf::String managedObjectModelName() const;
    // Hooks with empty bodies.
    virtual void migrateFromPersistentStoreCoordinator(
        const pf::PersistentStoreCoordinatorRef& source, const pf::PersistentStoreCoordinatorRef& destination);
    virtual void updateCurrentPersistentStore();
    virtual bool isEnabled() const { return true; }

    pf::ManagedObjectModelRef managedObjectModel() const;
    void setManagedObjectModel(pf::ManagedObjectModelRef);
    pf::PersistentStoreCoordinatorRef persistentStoreCoordinator() const;
    void setPersistentStoreCoordinator(pf::PersistentStoreCoordinatorRef);
    pf::PersistentStoreRef currentPersistentStore() const;
    int32_t currentPersistentStoreType() const;

    const std::shared_ptr<GVUbiquitousPersistentStoreLoader>& bringUpPersistentStoreLoader() const
    {
        return m_bringUpLoader;
    }
    void setBringUpPersistentStoreLoader(std::shared_ptr<GVUbiquitousPersistentStoreLoader> loader)
    {
        m_bringUpLoader = std::move(loader);
    }
    const std::shared_ptr<GVUbiquitousPersistentStoreLoader>& localPersistentStoreLoader() const
    {
        return m_localLoader;
    }
    void setLocalPersistentStoreLoader(std::shared_ptr<GVUbiquitousPersistentStoreLoader> loader)
    {
        m_localLoader = std::move(loader);
    }
    const std::shared_ptr<GVUbiquitousPersistentStoreLoader>& ubiquityPersistentStoreLoader() const
    {
        return m_ubiquityLoader;
    }
    void setUbiquityPersistentStoreLoader(std::shared_ptr<GVUbiquitousPersistentStoreLoader> loader)
    {
        m_ubiquityLoader = std::move(loader);
    }

    // Once per provider: model, coordinator, local store.
    void loadGrafel();
    // A new context on the provider's coordinator (private queue, the context's property values win on merge).
    virtual pf::ManagedObjectContextRef newManagedObjectContext();
    // Writes dirty metadata into the store (saved with the context), then saves the context; the save's result.
    bool saveManagedObjectContext(pf::ManagedObjectContext&);

    void loadManagedObjectModel();
    void loadPersistentStoreCoordinator();
    void loadLocalPersistentStoreWithCompletionBlock(const std::function<void()>& completion = nullptr);
    void loadBringUpPersistentStore();
    // Must run on ubiquityQueue(); the completion is called exactly once, with the store type unchanged when the
    // baseline is not there.
    void loadUbiquityPersistentStoreWithCompletionBlock(std::function<void()> completion);
    void removePersistentStores();

    bool isReady() const;
    bool isUbiquityEnabled() const;
    void setUbiquityEnabled(bool value);

    pf::Value metadataObjectForKey(const pf::String& key);
    // A none value removes the key. Without a current store nothing happens.
    void setMetadataObject(const pf::Value&, const pf::String& key);
    uint64_t generationValue(const pf::String& key);
    void setGenerationValue(const pf::Value& value, const pf::String& key) { setMetadataObject(value, key); }
    void incrementGeneration(const pf::String& key);
    void cacheMetadataDictionary();

    // The cloud path. The completion is called exactly once.
    void prefligthUbiquityBaseline(std::function<void(bool)> completion);
    void scheduleRetryTimerWithCompletionBlock(std::function<void(bool)> completion);
    void generateUbiquityUUID();
    bool isUbiquityUUIDValid();
    pf::String localUbiquityUUID() const;
    void setLocalUbiquityUUID(const pf::String&);
    pf::String remoteUbiquityUUID();
    void setRemoteUbiquityUUID(const pf::String&);
    pf::URL ubiquityUUIDFileURL();
    pf::String ubiquityUUIDFileName() const;
    pf::String ubiquityUUIDUserDefaultsKey() const;
    void reset();
    bool isUploadingUbiquitousLogs();
    // Computed once per process.
    static bool ubiquityDebug();

    void notifyAnnotationsUpdated(const pf::Notification&);
    void applicationDidBecomeActive(const pf::Notification&);

    // The provider's monitor: held around metadata changes and while a save copies them into the store.
    std::recursive_mutex& monitor() { return m_monitor; }

protected:
    // The designated initialisers. The flag is not read: ubiquity starts off either way.
    explicit GVUbiquitousDataProvider(bool ubiquityEnabled);
    explicit GVUbiquitousDataProvider(const pf::URL& persistentStoreURL);
    // Raises: use one of the designated initialisers.
    GVUbiquitousDataProvider();

private:
    pf::Dictionary& cachedMetadataLocked();

    mutable std::mutex m_fieldsLock; // model, coordinator, current store and type
    pf::ManagedObjectModelRef m_managedObjectModel;
    pf::PersistentStoreCoordinatorRef m_persistentStoreCoordinator;
    pf::PersistentStoreRef m_currentPersistentStore;
    int32_t m_currentPersistentStoreType { NoStore };
    std::shared_ptr<GVUbiquitousPersistentStoreLoader> m_bringUpLoader;
    std::shared_ptr<GVUbiquitousPersistentStoreLoader> m_localLoader;
    std::shared_ptr<GVUbiquitousPersistentStoreLoader> m_ubiquityLoader;
    std::once_flag m_onceToken;
    bool m_ubiquityEnabled { false };
    bool m_metadataDictionaryDirty { false };
    std::shared_ptr<pf::dispatch::TimerSource> m_ubiquitousStoreRetryTimer;
    std::optional<pf::Dictionary> m_metadataDictionary;
    std::recursive_mutex m_monitor;
    pf::NotificationCenter::Token m_importObserver;
    pf::NotificationCenter::Token m_activeObserver; // from the first load on
};

// Merging the provider's notifications into a context (call on the context's queue).
namespace ManagedObjectContext_GVUbiquitouDataProvider {

// Merges the import notification carried by an update notification; ignores any other notification.
void mergeChangesFromUbiquitousDataProviderDidUpdateNotification(pf::ManagedObjectContext&, const pf::Notification&);
// Merges a did-save notification unless its objects belong to a store of another coordinator (logged, dropped).
void mergeChangesFromContextDidSaveNotificationTakingIntoAccountManagedObjectIDsPersistentStore(
    pf::ManagedObjectContext&, const pf::Notification&);

} // namespace ManagedObjectContext_GVUbiquitouDataProvider
