#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/persistence/ManagedObjectID.h"
#include "platform/persistence/ManagedObjectModel.h"
#include "platform/persistence/PersistentStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pf {

// Posted by a coordinator after a store was added or removed; user info: "added" / "removed" (arrays of stores).
inline constexpr const char* PersistentStoreCoordinatorStoresDidChangeNotification
    = "PersistentStoreCoordinatorStoresDidChangeNotification";
inline constexpr const char* AddedPersistentStoresKey = "added";
inline constexpr const char* RemovedPersistentStoresKey = "removed";

// Connects contexts to the stores of one model. Every store access of every context on the coordinator runs
// under the coordinator's (recursive) lock, so contexts on different queues may share one coordinator.
class PersistentStoreCoordinator : public Object {
public:
    static std::shared_ptr<PersistentStoreCoordinator> create(ManagedObjectModelRef);
    // Use create(); public only for make_shared.
    explicit PersistentStoreCoordinator(ManagedObjectModelRef);
    ~PersistentStoreCoordinator() override;

    const ManagedObjectModelRef& managedObjectModel() const { return m_model; }

    // Opens (creating when needed) the SQLite store at the file URL. Fails, with the error, for an unknown type, a
    // file that is not a store (code 259), a store made with another model (PersistentStoreIncompatibleModelError)
    // or an option that cannot be honoured.
    PersistentStoreRef addPersistentStore(const String& storeType, const String& configuration, const URL&,
        const Dictionary& options, ErrorRef* error = nullptr);
    bool removePersistentStore(const PersistentStoreRef&, ErrorRef* error = nullptr);
    std::vector<PersistentStoreRef> persistentStores() const;
    PersistentStoreRef persistentStoreForURL(const URL&) const;
    PersistentStoreRef persistentStoreWithIdentifier(const String& identifier) const;

    // The id of a permanent URI ("x-objectstore://<store uuid>/<entity>/p<key>") of one of this coordinator's
    // stores; null for anything else.
    ManagedObjectIDRef managedObjectIDForURIRepresentation(const URL&) const;
    // This coordinator's instance of a permanent id, which may come from another coordinator on the same file;
    // null when no store of this coordinator has its identifier. A temporary id is answered as it is.
    ManagedObjectIDRef canonicalObjectID(const ManagedObjectIDRef&) const;

    // The metadata as the store has it, including changes not saved yet.
    Dictionary metadataForPersistentStore(const PersistentStoreRef&) const;
    // Kept in the store and written to the file with the next save of a context on this coordinator.
    void setMetadata(const Dictionary&, const PersistentStoreRef&);
    // Reads a store file's metadata without adding it to a coordinator.
    static std::optional<Dictionary> metadataForPersistentStoreOfType(
        const String& storeType, const URL&, const Dictionary& options, ErrorRef* error = nullptr);

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }
    std::recursive_mutex& mutex() { return m_mutex; }
    void performBlockAndWait(const std::function<void()>&);
    // Runs the work under the coordinator's lock, as one change of its stores: the stores-did-change notices of the
    // adds and removes it makes are posted on this thread, in order, only once the lock is let go, so that an
    // observer that waits for a fetch on another thread (which takes the lock) finds it free. Call it without
    // holding the lock: a hold from outside would still be in force when the notices go out.
    void performStoreChanges(const std::function<void()>&);

    String className() const override { return "PersistentStoreCoordinator"; }

private:
    ManagedObjectModelRef m_model;
    // Posts the notice at once, or keeps it for the end of the store change this thread is making.
    void storesDidChange(const char* key, const PersistentStoreRef&);

    mutable std::recursive_mutex m_mutex;
    std::vector<PersistentStoreRef> m_stores;
    // Under m_mutex, so only the thread making a store change sees them set.
    int m_storeChangeDepth { 0 };
    std::vector<std::pair<const char*, PersistentStoreRef>> m_heldNotices;
};

using PersistentStoreCoordinatorRef = std::shared_ptr<PersistentStoreCoordinator>;

} // namespace pf
