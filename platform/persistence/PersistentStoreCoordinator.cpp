/*
 * Opens, finds and removes the stores of one model, and turns URIs and ids from elsewhere into ids
 * of those stores. The store list is guarded by a recursive mutex, so a block that already holds
 * it can call back into these methods. An add or a remove changes the list first and then goes
 * through storesDidChange, which posts the notice at once or holds it while performStoreChanges
 * runs. The coordinator must be owned by a shared_ptr, since adds and notices call
 * shared_from_this.
 */
#include "platform/persistence/PersistentStoreCoordinator.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Exception.h"
#include "platform/persistence/PersistenceError.h"
#include "platform/persistence/PersistentStoreAddLog.h"

#if __has_include("platform/notifications/NotificationCenter.h")
#include "platform/notifications/NotificationCenter.h"
#define PF_HAS_NOTIFICATIONS 1
#endif

namespace pf {

std::shared_ptr<PersistentStoreCoordinator> PersistentStoreCoordinator::create(ManagedObjectModelRef model)
{
    return std::make_shared<PersistentStoreCoordinator>(std::move(model));
}

PersistentStoreCoordinator::PersistentStoreCoordinator(ManagedObjectModelRef model)
    : m_model(std::move(model))
{
    PF_ASSERT_PARAM(m_model);
    m_model->finalize();
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

// Sends the store as a one-element array under the key, with the coordinator as the object.
// Without the notification header the body does nothing, so the stores still work in a build that
// lacks that module.
static void postStoresDidChange(
    PersistentStoreCoordinator& coordinator, const char* key, const PersistentStoreRef& store)
{
#ifdef PF_HAS_NOTIFICATIONS
    NotificationCenter::defaultCenter()->post(PersistentStoreCoordinatorStoresDidChangeNotification,
        coordinator.shared_from_this(), Dictionary { { key, Array { Value(store) } } });
#else
    (void)coordinator;
    (void)key;
    (void)store;
#endif
}

PersistentStoreRef PersistentStoreCoordinator::addPersistentStore(
    const String& storeType, const String& configuration, const URL& url, const Dictionary& options, ErrorRef* error)
{
    if (storeType != SQLiteStoreType) {
        setError(error,
            Error::make(PersistenceErrorDomain, PersistentStoreInvalidTypeError,
                { { LocalizedDescriptionKey, "Unknown store type " + storeType } }));
        return nullptr;
    }
    // Asked before the duplicate check and the open, so a scripted failure returns with no store
    // opened, and an add that fails further down is still in the log.
    if (auto scripted = PersistentStoreAddLog::shared().willAdd(url, options)) {
        setError(error, scripted);
        return nullptr;
    }
    PersistentStoreRef store;
    {
        // Held across the duplicate check, the open and the push, so two threads adding the same
        // URL cannot both pass the check.
        std::lock_guard guard(m_mutex);
        for (auto& existing : m_stores) {
            if (existing->url() == url) {
                setError(error,
                    Error::make(PersistenceErrorDomain, PersistentStoreOpenError,
                        { { LocalizedDescriptionKey,
                            "The store at " + url.absoluteString() + " is already added." } }));
                return nullptr;
            }
        }
        store = PersistentStore::open(std::static_pointer_cast<PersistentStoreCoordinator>(shared_from_this()), m_model,
            configuration, url, options, error);
        if (!store)
            return nullptr;
        m_stores.push_back(store);
    }
    // Called after the block has given up its hold, so that observers do not run under a lock
    // taken here.
    storesDidChange(AddedPersistentStoresKey, store);
    return store;
}

bool PersistentStoreCoordinator::removePersistentStore(const PersistentStoreRef& store, ErrorRef* error)
{
    {
        std::lock_guard guard(m_mutex);
        // Matched by pointer, not by URL or identifier: a null store or another coordinator's
        // store for the same file gets the not-found error.
        auto it = std::find(m_stores.begin(), m_stores.end(), store);
        if (it == m_stores.end()) {
            setError(error,
                Error::make(PersistenceErrorDomain, PersistentStoreNotFoundError,
                    { { LocalizedDescriptionKey, String("The store is not one of the coordinator's.") } }));
            return false;
        }
        m_stores.erase(it);
        store->didRemoveFromCoordinator();
    }
    storesDidChange(RemovedPersistentStoresKey, store);
    return true;
}

std::vector<PersistentStoreRef> PersistentStoreCoordinator::persistentStores() const
{
    std::lock_guard guard(m_mutex);
    return m_stores;
}

PersistentStoreRef PersistentStoreCoordinator::persistentStoreForURL(const URL& url) const
{
    std::lock_guard guard(m_mutex);
    for (auto& store : m_stores) {
        if (store->url() == url)
            return store;
    }
    return nullptr;
}

PersistentStoreRef PersistentStoreCoordinator::persistentStoreWithIdentifier(const String& identifier) const
{
    std::lock_guard guard(m_mutex);
    for (auto& store : m_stores) {
        if (store->identifier() == identifier)
            return store;
    }
    return nullptr;
}

ManagedObjectIDRef PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const URL& uri) const
{
    if (uri.isNull() || uri.scheme() != "x-objectstore" || uri.host().isEmpty())
        return nullptr;
    // For a path of "/Note/p42" the parts are "", "Note" and "p42"; the digits are "42", and key
    // goes from 0 to 4 to 42.
    auto components = uri.path().components("/");
    // "", entity, "p<key>"
    if (components.size() != 3 || !components[0].isEmpty() || components[2].length() < 2
        || components[2].characterAt(0) != u'p')
        return nullptr;
    String digits = components[2].substring(1);
    int64_t key = 0;
    for (uint64_t i = 0; i < digits.length(); ++i) {
        char16_t c = digits.characterAt(i);
        // The bound is tested before the multiplication and leaves room for a digit of 9, so the
        // next line cannot overflow. It also ends the loop early on a long run of digits.
        if (c < '0' || c > '9' || key > (INT64_MAX - 9) / 10)
            return nullptr;
        key = key * 10 + (c - '0');
    }
    if (key <= 0)
        return nullptr;
    std::lock_guard guard(m_mutex);
    auto* entity = m_model->entity(components[1]);
    if (!entity)
        return nullptr;
    for (auto& store : m_stores) {
        // The host of a URL does not depend on case and may come back lowercased, so the
        // identifier is matched without case here, unlike in persistentStoreWithIdentifier.
        if (store->identifier().equalsIgnoringCase(uri.host()))
            return store->objectID(*entity, key);
    }
    return nullptr;
}

ManagedObjectIDRef PersistentStoreCoordinator::canonicalObjectID(const ManagedObjectIDRef& objectID) const
{
    if (!objectID || objectID->isTemporaryID())
        return objectID;
    std::lock_guard guard(m_mutex);
    for (auto& store : m_stores) {
        if (store->identifier() != objectID->storeIdentifier())
            continue;
        // Entities are compared by address: an id made with another model instance can name the
        // same entity and still point to that model's description. Such an id is rebuilt below
        // with this model's entity of the same name, or answered as null when the model has none.
        if (&objectID->entity() == m_model->entity(objectID->entityName()))
            return store->objectID(objectID->entity(), objectID->primaryKey());
        if (auto* entity = m_model->entity(objectID->entityName()))
            return store->objectID(*entity, objectID->primaryKey());
        return nullptr;
    }
    return nullptr;
}

Dictionary PersistentStoreCoordinator::metadataForPersistentStore(const PersistentStoreRef& store) const
{
    PF_ASSERT_PARAM(store);
    std::lock_guard guard(m_mutex);
    return store->metadata();
}

void PersistentStoreCoordinator::setMetadata(const Dictionary& metadata, const PersistentStoreRef& store)
{
    PF_ASSERT_PARAM(store);
    std::lock_guard guard(m_mutex);
    store->setMetadata(metadata);
}

std::optional<Dictionary> PersistentStoreCoordinator::metadataForPersistentStoreOfType(
    const String& storeType, const URL& url, const Dictionary&, ErrorRef* error)
{
    // A null type skips this check and the file is read anyway; another type than SQLite fails
    // before the file is looked at.
    if (!storeType.isNull() && storeType != SQLiteStoreType) {
        setError(error,
            Error::make(PersistenceErrorDomain, PersistentStoreInvalidTypeError,
                { { LocalizedDescriptionKey, "Unknown store type " + storeType } }));
        return std::nullopt;
    }
    return PersistentStore::readMetadata(url, error);
}

void PersistentStoreCoordinator::performBlockAndWait(const std::function<void()>& block)
{
    std::lock_guard guard(m_mutex);
    block();
}

void PersistentStoreCoordinator::storesDidChange(const char* key, const PersistentStoreRef& store)
{
    {
        std::lock_guard guard(m_mutex);
        // A thread that is not part of the running change waits at the lock above until the change
        // is over, then finds the depth at 0 and posts its own notice.
        if (m_storeChangeDepth > 0) {
            m_heldNotices.emplace_back(key, store);
            return;
        }
    }
    postStoresDidChange(*this, key, store);
}

void PersistentStoreCoordinator::performStoreChanges(const std::function<void()>& work)
{
    std::vector<std::pair<const char*, PersistentStoreRef>> notices;
    auto postHeld = [&] {
        for (const auto& [key, store] : notices)
            postStoresDidChange(*this, key, store);
    };
    {
        std::unique_lock guard(m_mutex);
        ++m_storeChangeDepth;
        auto endChange = [&] {
            // Only the outermost change takes the held notices. With one call nested in another
            // the depth goes 1, 2, 1, 0: the inner call leaves with an empty list and posts
            // nothing, and the outer one posts both calls' notices in order.
            if (--m_storeChangeDepth == 0)
                notices = std::exchange(m_heldNotices, {});
        };
        try {
            work();
        } catch (...) {
            endChange();
            // Unlocked by hand, because the guard would otherwise keep the lock until the rethrow,
            // after the observers had run.
            guard.unlock();
            postHeld(); // what did change is still told
            throw;
        }
        endChange();
    }
    postHeld();
}

} // namespace pf
