#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/notifications/Notification.h"
#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/ManagedObjectID.h"
#include "platform/persistence/ObjectRegistry.h"
#include "platform/persistence/PersistentStoreCoordinator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pf {

// Posted by a context after a successful save, on the saving context's queue; the sender is the context and the
// user info holds Sets of the saved objects under InsertedObjectsKey, UpdatedObjectsKey and DeletedObjectsKey.
inline constexpr const char* ManagedObjectContextDidSaveNotification = "ManagedObjectContextDidSaveNotification";
inline constexpr const char* ManagedObjectContextWillSaveNotification = "ManagedObjectContextWillSaveNotification";
// Posted by processPendingChanges (which save runs first) and by a merge, with the changed objects of the context
// under the same keys, and their index under ManagedObjectChangesKey (ManagedObjectChanges.h).
inline constexpr const char* ManagedObjectContextObjectsDidChangeNotification
    = "ManagedObjectContextObjectsDidChangeNotification";
inline constexpr const char* InsertedObjectsKey = "inserted";
inline constexpr const char* UpdatedObjectsKey = "updated";
inline constexpr const char* DeletedObjectsKey = "deleted";

enum class ConcurrencyType {
    PrivateQueue = 1, // the context owns a serial queue; use it only inside performBlock(AndWait)
    MainQueue = 2, // the context belongs to the main queue
};

// How a save resolves an object that another save changed since this context read it.
enum class MergePolicy {
    Error, // the save fails with PersistentStoreSaveConflictError (the default)
    MergeByPropertyStoreTrump, // the store's values win: the object's changes are dropped
    MergeByPropertyObjectTrump, // the context's changed properties win, property by property
    Overwrite, // the context's whole object is written
    Rollback, // the object's changes are dropped
};

// A scratch pad of objects over a store coordinator, bound to a queue. The context is not thread-safe: its objects
// and operations belong to its queue (the private queue or the main queue); performBlock and performBlockAndWait run
// code there. The platform context does not check where it is called from; subclasses can, by wrapping the virtual
// operations.
class ManagedObjectContext : public Object {
public:
    explicit ManagedObjectContext(ConcurrencyType);
    ~ManagedObjectContext() override;

    ConcurrencyType concurrencyType() const { return m_concurrencyType; }
    const PersistentStoreCoordinatorRef& persistentStoreCoordinator() const { return m_coordinator; }
    void setPersistentStoreCoordinator(PersistentStoreCoordinatorRef);
    const String& name() const { return m_name; }
    void setName(const String& name) { m_name = name; }
    Dictionary& userInfo() { return m_userInfo; }
    const Dictionary& userInfo() const { return m_userInfo; }
    MergePolicy mergePolicy() const { return m_mergePolicy; }
    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }

    // The queue the context's work belongs to.
    const dispatch::QueueRef& queue() const { return m_queue; }
    // Queues the block on the context's queue.
    virtual void performBlock(std::function<void()>);
    // Runs the block on the context's queue and waits for it. When the caller already runs inside this context's
    // block (a nested wait), the block runs at once. Exceptions of the block reach the caller.
    virtual void performBlockAndWait(const std::function<void()>&);
    // The context whose block the calling code runs in (its own queue or a wait on it), else null. This is the
    // queue-specific value that tells which context owns the current queue.
    static const ManagedObjectContext* currentQueueOwner();
    // The key under which a private context's queue carries the context (dispatch::Queue::getSpecific).
    static const void* queueSpecificKey();

    // Fetching. Results: objects, object ids, dictionaries (Values of those kinds) or, for the count result
    // type, one number. std::nullopt after an error.
    virtual std::optional<Array> executeFetchRequest(const FetchRequest&, ErrorRef* error = nullptr);
    // NotFound after an error.
    virtual uint64_t countForFetchRequest(const FetchRequest&, ErrorRef* error = nullptr);
    static constexpr uint64_t NotFound = INT64_MAX;

    // The registered object, or one loaded from the store (never a fault); null with ObjectNotFoundError when there
    // is no such row.
    virtual ManagedObjectRef existingObjectWithID(const ManagedObjectIDRef&, ErrorRef* error = nullptr);
    // The registered object or null; never touches the store.
    virtual ManagedObjectRef objectRegisteredForID(const ManagedObjectIDRef&);
    // The registered object, or a new fault for the id (which raises ObjectInaccessibleException when fired and the
    // row is gone).
    virtual ManagedObjectRef objectWithID(const ManagedObjectIDRef&);

    // Makes an object of the entity (its class) and inserts it.
    ManagedObjectRef insertNewObjectForEntityForName(const String& entityName);
    virtual void insertObject(const ManagedObjectRef&);
    // Deletes at the next save; relationships follow their delete rules now.
    virtual void deleteObject(const ManagedObjectRef&);
    // Forgets every object.
    virtual void reset();

    bool hasChanges() const;
    std::vector<ManagedObjectRef> insertedObjects() const;
    std::vector<ManagedObjectRef> updatedObjects() const;
    std::vector<ManagedObjectRef> deletedObjects() const;
    std::vector<ManagedObjectRef> registeredObjects() const;

    // Writes the changes to the store in one transaction and posts the did-save notification. With no changes it
    // does nothing and succeeds (unsaved store metadata is still written).
    bool save(ErrorRef* error = nullptr);
    // Posts the objects-did-change notification for changes made since the last call.
    void processPendingChanges();
    // mergeChanges: keep the object's unsaved changes over fresh store values; else the object becomes a fault and
    // its changes are dropped.
    void refreshObject(const ManagedObjectRef&, bool mergeChanges);
    // Loads the values of the faults among the objects with one store read per entity and store, instead of one
    // per object as their first access would. Objects of other contexts and rows that are gone are left as they are.
    void fulfillFaults(const std::vector<ManagedObjectRef>&);
    // Brings another context's save into this one: inserted objects are registered (as faults), updated registered
    // objects are refreshed (keeping this context's own changes), deleted ones are removed. Run it on this
    // context's queue.
    void mergeChangesFromContextDidSaveNotification(const Notification&);
    // Gives the objects permanent ids now (saving nothing else). False with the error when that fails.
    bool obtainPermanentIDsForObjects(const std::vector<ManagedObjectRef>&, ErrorRef* error = nullptr);

    String className() const override { return "ManagedObjectContext"; }
    String description() const override;

private:
    friend class ManagedObject;
    class OwnerScope;

    static void prepareStorage(ManagedObject&, const EntityDescription&, bool withDefaults);
    ManagedObjectRef registeredObject(const ManagedObjectID*) const;
    const EntityDescription* entityForRequest(const FetchRequest&, ErrorRef*) const;
    bool pendingChangesAffect(const EntityDescription&) const;
    std::optional<uint64_t> countObjects(const FetchRequest&, const EntityDescription&, ErrorRef*);
    ManagedObjectRef faultForID(const ManagedObjectIDRef&);
    ManagedObjectRef objectForRow(
        const PersistentStore&, const EntityDescription&, PersistentStore::Row&&, bool asFault);
    void registerObject(const ManagedObjectRef&);
    void unregisterObject(ManagedObject&);
    void fulfillFault(ManagedObject&);
    void loadToMany(ManagedObject&, const RelationshipDescription&);
    // propertyIndex: the property whose change mark was just set, or SIZE_MAX when it was set already.
    void noteObjectChanged(ManagedObject&, size_t propertyIndex);
    void dropUpdatedIndex() { m_updatedByProperty.clear(); }
    std::vector<ManagedObject*> updatedObjectsChangedIn(const EntityDescription&, const std::vector<size_t>& indexes);
    void applyRow(ManagedObject&, PersistentStore::Row&&, bool keepChanges);
    std::optional<std::vector<ManagedObjectRef>> fetchObjects(
        const FetchRequest&, const EntityDescription&, bool applyPendingChanges, bool applyLimits, ErrorRef*);
    std::optional<Array> fetchDictionaries(const FetchRequest&, const EntityDescription&, ErrorRef*);
    // changedKeysKnown set: the notification also carries a ManagedObjectChanges index of its objects.
    void postNotification(const char* name, const std::vector<ManagedObjectRef>& inserted,
        const std::vector<ManagedObjectRef>& updated, const std::vector<ManagedObjectRef>& deleted,
        std::optional<bool> changedKeysKnown = std::nullopt);

    ConcurrencyType m_concurrencyType;
    dispatch::QueueRef m_queue;
    PersistentStoreCoordinatorRef m_coordinator;
    String m_name;
    Dictionary m_userInfo;
    MergePolicy m_mergePolicy { MergePolicy::Error };

    std::weak_ptr<ManagedObjectContext> m_weakSelf;
    // Every registered object, by its id instance (ids are unique per coordinator).
    ObjectRegistry m_registered;
    std::vector<ManagedObjectRef> m_inserted;
    std::vector<ManagedObjectRef> m_updated; // objects with changes that may be neither inserted nor deleted any more
    std::vector<ManagedObjectRef> m_deleted;
    // Since the last processPendingChanges.
    std::vector<ManagedObjectRef> m_pendingInserted;
    std::vector<ManagedObjectRef> m_pendingUpdated;
    std::vector<ManagedObjectRef> m_pendingDeleted;
    // The objects of m_updated of an entity, by changed property, so that a fetch made while many changes are
    // pending tests only the objects whose changes can concern its predicate. An entity's entry is built on its
    // first such fetch, kept up to date as change marks are set, and dropped when objects leave m_updated or lose
    // their marks.
    std::unordered_map<const EntityDescription*, std::vector<std::vector<ManagedObject*>>> m_updatedByProperty;
    uint64_t m_updatedSequence { 0 };
};

using ManagedObjectContextRef = std::shared_ptr<ManagedObjectContext>;

} // namespace pf
