/*
 * Keeps one graph of managed objects over a coordinator's stores: rows fetched as objects are
 * registered by id, edits gather in lists of inserted, updated and deleted objects, and a save
 * writes those lists to the first store in one transaction. Look-ups go through m_registered
 * first, so an id leads to the same object wherever it is met. A fetch lets the store answer what
 * it can, then corrects the result in memory for unsaved changes. Changes are recorded twice: in
 * pending lists, which processPendingChanges turns into one notification, and in lists that last
 * until a save or reset.
 */
#include "platform/persistence/ManagedObjectContext.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Set.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/persistence/ManagedObjectChanges.h"
#include "platform/persistence/PersistenceError.h"
#include "platform/runtime/KeyValueCoding.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace pf {

namespace {
    // The contexts whose blocks the current thread runs, innermost last.
    thread_local std::vector<const ManagedObjectContext*> t_owners;
    // Only the address is used, as the key under which a private queue carries its context; the
    // content is not read.
    char s_queueSpecificKey;
}

// Marks a context as the owner of the running block for as long as the scope lives. The destructor
// pops the last entry without checking it, so scopes on a thread must end in reverse order, as
// local objects do, and also when the block throws.
class ManagedObjectContext::OwnerScope {
public:
    explicit OwnerScope(const ManagedObjectContext* context) { t_owners.push_back(context); }
    ~OwnerScope() { t_owners.pop_back(); }
};

// Permanent ids sit in the registry's dense tables by entity, store and row key.
static ObjectRegistry::Place registryPlace(const ManagedObjectID* id)
{
    // A null or temporary id gets an empty place, which leaves the registry only the id itself to
    // go by.
    if (!id || id->isTemporaryID())
        return {};
    // The place holds addresses reached through the id rather than copies, so it is built afresh
    // for each registry call and not kept.
    return { &id->entity(), &id->storeIdentifier(), id->primaryKey() };
}

static ErrorRef makeError(int64_t code, const String& description, const Dictionary& more = {})
{
    Dictionary userInfo = more;
    // Set after the copy, so a description already in more is replaced.
    userInfo.set(LocalizedDescriptionKey, description);
    return Error::make(PersistenceErrorDomain, code, userInfo);
}

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : m_concurrencyType(type)
{
    // Only a private queue is tagged with its context. The main queue is shared by the other
    // contexts, and a tag there would be overwritten by the next one created.
    if (type == ConcurrencyType::PrivateQueue) {
        m_queue = dispatch::Queue::create("ManagedObjectContext private queue");
        m_queue->setSpecific(&s_queueSpecificKey, this);
    } else
        m_queue = dispatch::Queue::main();
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Objects hold their relationships strongly; breaking the links frees the graph.
    m_registered.forEach([](auto, const ManagedObjectRef& object) {
        object->clearStorage();
        // A caller may still hold the object after the context is gone, so the raw pointer back is
        // cleared before it dangles.
        object->m_contextPointer = nullptr;
    });
    for (auto& object : m_inserted)
        object->clearStorage();
}

void ManagedObjectContext::setPersistentStoreCoordinator(PersistentStoreCoordinatorRef coordinator)
{
    m_coordinator = std::move(coordinator);
}

const void* ManagedObjectContext::queueSpecificKey()
{
    return &s_queueSpecificKey;
}

// The innermost running block decides. The queue's tag is asked only when this thread runs no
// block of a context, which covers work put straight on a private queue.
const ManagedObjectContext* ManagedObjectContext::currentQueueOwner()
{
    if (!t_owners.empty())
        return t_owners.back();
    return static_cast<const ManagedObjectContext*>(dispatch::Queue::getSpecific(&s_queueSpecificKey));
}

void ManagedObjectContext::performBlock(std::function<void()> block)
{
    // The block holds the context strongly, so it lives until the block has run. This needs a
    // context already owned by a shared pointer.
    auto self = std::static_pointer_cast<ManagedObjectContext>(shared_from_this());
    m_queue->async([self, block = std::move(block)] {
        // Pushed on the thread that runs the block, so that a nested performBlockAndWait there
        // finds this context in t_owners.
        OwnerScope scope(self.get());
        block();
    });
}

void ManagedObjectContext::performBlockAndWait(const std::function<void()>& block)
{
    // Already inside one of this context's blocks on this thread: waiting on the queue would wait for ourselves.
    if (std::find(t_owners.begin(), t_owners.end(), this) != t_owners.end()
        || (m_concurrencyType == ConcurrencyType::PrivateQueue && m_queue->isCurrent())
        || (m_concurrencyType == ConcurrencyType::MainQueue && dispatch::Queue::isMainThread())) {
        // Runs in place and pushes the context again even if it is already on the stack. When a
        // block of A enters B on the same thread and B enters A, t_owners goes A, B, A, and
        // currentQueueOwner answers A until the inner block ends, then B.
        OwnerScope scope(this);
        block();
        return;
    }
    // Capturing by reference is enough here, because sync returns only after the block has run.
    m_queue->sync([&] {
        OwnerScope scope(this);
        block();
    });
}

// ---- Registration ----

ManagedObjectRef ManagedObjectContext::registeredObject(const ManagedObjectID* id) const
{
    // Looks only among the objects already here: it makes no fault and loads no row.
    auto* object = m_registered.find(id, registryPlace(id));
    return object ? *object : nullptr;
}

void ManagedObjectContext::registerObject(const ManagedObjectRef& object)
{
    // Made at the first registration and then shared by the objects, which saves a cast for each
    // of them. The link back is weak because the context holds its objects strongly, and two
    // strong links would keep both alive.
    if (m_weakSelf.expired())
        m_weakSelf = std::static_pointer_cast<ManagedObjectContext>(shared_from_this());
    object->m_context = m_weakSelf;
    object->m_contextPointer = this;
    m_registered.set(object->m_objectID.get(), object, registryPlace(object->m_objectID.get()));
}

void ManagedObjectContext::unregisterObject(ManagedObject& object)
{
    // The registry may hold the last strong reference, and the parameter is a plain reference, so
    // the object is kept alive until the lines below are done with it.
    ManagedObjectRef keep = registeredObject(object.m_objectID.get());
    m_registered.erase(object.m_objectID.get(), registryPlace(object.m_objectID.get()));
    object.clearStorage();
    // With both links cleared the object belongs to no context, and insertObject will accept it
    // again.
    object.m_contextPointer = nullptr;
    object.m_context.reset();
}

// Empties an object before it is filled. Without defaults the values and relationship slots are
// left at length zero, so they must not be indexed until a row has been applied and the slots
// made.
void ManagedObjectContext::prepareStorage(ManagedObject& object, const EntityDescription& entity, bool withDefaults)
{
    object.m_changed.clear();
    object.m_values.clear();
    object.dropStored();
    object.m_relationships.clear();
    if (!withDefaults)
        return; // a fault: the row fills both
    // Attributes and relationships have separate arrays, both indexed from zero. An entity with 3
    // attributes and 2 relationships gets 3 values and 2 empty slots.
    object.m_values.resize(entity.attributes().size());
    for (auto& attribute : entity.attributes())
        object.m_values[attribute->index()] = attribute->coercedValue(attribute->defaultValue());
    object.m_relationships.assign(entity.relationships().size(), {});
}

// Returns the registered object in whatever state it is, or else a new fault made without loading
// its row. A fault can therefore stand for a row that does not exist; that shows only when
// fulfillFault raises.
ManagedObjectRef ManagedObjectContext::faultForID(const ManagedObjectIDRef& objectID)
{
    if (!objectID)
        return nullptr;
    ManagedObjectIDRef id = objectID;
    // The id may come from elsewhere, so it is exchanged for the coordinator's own before the
    // look-up.
    if (!id->isTemporaryID() && m_coordinator)
        id = m_coordinator->canonicalObjectID(objectID);
    if (!id)
        return nullptr;
    if (auto object = registeredObject(id.get()))
        return object;
    // An unregistered temporary id has no row behind it, so a fault for it could not be fulfilled.
    if (id->isTemporaryID())
        return nullptr;
    auto object = id->entity().makeInstance();
    object->m_entity = &id->entity();
    object->m_objectID = id;
    prepareStorage(*object, id->entity(), false);
    object->m_isFault = true;
    object->m_valuesLoaded = false;
    // Registered after the id is set, since registerObject files the object under m_objectID.
    registerObject(object);
    return object;
}

// Fills an object from a row and uses the row up. Without changes to keep, the row's storage is
// taken over whole; otherwise it is merged property by property. m_isFault is left as it was, for
// the caller to settle.
void ManagedObjectContext::applyRow(ManagedObject& object, PersistentStore::Row&& row, bool keepChanges)
{
    auto& entity = *object.m_entity;
    size_t attributeCount = entity.attributes().size();
    // Taken in a merge as well, so the next save compares the store's version with the row just
    // merged and does not see a conflict with a save already taken in.
    object.m_version = row.version;
    object.m_valuesLoaded = true;
    if (!keepChanges || object.m_changed.empty()) {
        // The keys after the attributes become slots when a relationship is first touched.
        object.m_values = std::move(row.attributes);
        // The undecoded columns must travel with the values: readers of m_values, such as save,
        // decode from them first.
        object.m_pendingColumns = row.pendingColumns;
        object.m_storedColumns = std::move(row.storedColumns);
        object.m_relationships.clear();
        return;
    }
    // A merge keeps the changed values and takes the rest from the row, each a value.
    object.decodeAllStored();
    // Both sides are decoded before values are moved across, since a column still in stored form
    // would have no value to keep or to take.
    PersistentStore::decodeStoredColumns(row, entity);
    object.ensureSlots();
    for (size_t i = 0; i < attributeCount; ++i) {
        if (!object.isChanged(i))
            object.m_values[i] = std::move(row.attributes[i]);
    }
    // Changes and row columns number the relationships after the attributes. With 3 attributes,
    // relationship 1 is change index 4 and its key is row.attributes[4], while its slot is
    // m_relationships[1].
    for (size_t i = 0; i < entity.relationships().size(); ++i) {
        if (object.isChanged(attributeCount + i))
            continue;
        auto& slot = object.m_relationships[i];
        // An unchanged relationship is emptied and marked unloaded, so its members are read again
        // when next needed. A row without a column for it gives foreign key 0, which stands for no
        // target.
        slot.loaded = false;
        slot.objects.clear();
        slot.foreignKey
            = attributeCount + i < row.attributes.size() ? row.attributes[attributeCount + i].int64Value() : 0;
    }
}

// Turns a fetched row into the context's one object for its id, either the registered one or a new
// one. With asFault a new object holds its values but still counts as a fault, and awakeFromFetch
// is not called here.
ManagedObjectRef ManagedObjectContext::objectForRow(
    const PersistentStore& store, const EntityDescription& entity, PersistentStore::Row&& row, bool asFault)
{
    auto id = const_cast<PersistentStore&>(store).objectID(entity, row.primaryKey);
    // One look-up for both cases: most rows of a fetch are new to the context.
    auto [entry, added] = m_registered.tryEmplace(id.get(), registryPlace(id.get()));
    if (!added) {
        auto object = *entry;
        // A loaded object keeps its values and the row is ignored, so a fetch does not overwrite
        // unsaved edits. Only an object without values takes the row.
        if (!object->m_valuesLoaded)
            applyRow(*object, std::move(row), false);
        if (!asFault)
            object->fireFault();
        return object;
    }
    ManagedObjectRef object;
    // The registry already has an empty entry for this id. If makeInstance throws, the entry must
    // go, or later look-ups would find the id present with a null object.
    try {
        object = entity.makeInstance();
    } catch (...) {
        m_registered.erase(id.get(), registryPlace(id.get()));
        throw;
    }
    *entry = object;
    object->m_entity = &entity;
    // The registry was given the raw pointer of this id; from here the object owns it.
    object->m_objectID = std::move(id);
    prepareStorage(*object, entity, false);
    applyRow(*object, std::move(row), false);
    object->m_isFault = asFault;
    if (m_weakSelf.expired())
        m_weakSelf = std::static_pointer_cast<ManagedObjectContext>(shared_from_this());
    object->m_context = m_weakSelf;
    object->m_contextPointer = this;
    // Called last, when the object has its values, its id and its context, because an override may
    // use all three.
    if (!asFault)
        object->awakeFromFetch();
    return object;
}

// Loads the row of one fault. It has no error to return, so a missing store, a failed read and a
// deleted row all raise ObjectInaccessibleException.
void ManagedObjectContext::fulfillFault(ManagedObject& object)
{
    auto store = object.m_objectID->persistentStore();
    if (!store || !m_coordinator)
        Exception::raise(ObjectInaccessibleException,
            "The store of " + object.m_objectID->description() + " is gone; the fault cannot be fulfilled.");
    std::lock_guard guard(m_coordinator->mutex());
    ErrorRef error;
    auto row = store->loadRow(*object.m_entity, object.m_objectID->primaryKey(), &error);
    // No row with an error is a failed read; no row without one means that the row no longer
    // exists. The message tells the two apart.
    if (!row)
        Exception::raise(ObjectInaccessibleException,
            "Could not fulfill a fault for " + object.m_objectID->description()
                + (error ? ": " + error->localizedDescription() : String(": the object was deleted.")));
    applyRow(object, std::move(*row), false);
}

// Fills a to-many slot from the store. The slots must exist already, as the slot is indexed
// directly, and slot.loaded is left to the caller.
void ManagedObjectContext::loadToMany(ManagedObject& object, const RelationshipDescription& relationship)
{
    auto& slot = object.m_relationships[relationship.index()];
    slot.objects.clear();
    // An unsaved object has no links in the store, so its empty slot is already the answer.
    if (object.m_isInserted || object.m_objectID->isTemporaryID())
        return;
    auto store = object.m_objectID->persistentStore();
    if (!store || !m_coordinator)
        return;
    std::lock_guard guard(m_coordinator->mutex());
    ErrorRef error;
    auto rows = store->loadToMany(relationship, object.m_objectID->primaryKey(), &error);
    if (!rows)
        Exception::raise(ObjectInaccessibleException,
            "Could not load the relationship " + relationship.name() + " of " + object.m_objectID->description() + ": "
                + (error ? error->localizedDescription() : String()));
    slot.objects.reserve(rows->size());
    m_registered.reserve(m_registered.size() + rows->size());
    // Members already registered are reused, so that both ends of a relationship share objects.
    // New ones come as faults that already hold their row.
    for (auto& row : *rows)
        slot.objects.push_back(objectForRow(*store, *relationship.destinationEntity(), std::move(row), true));
}

// Records a change in up to three places: m_updated for the next save, the per-property index for
// fetches, and the pending list for the next notification. The property must already be marked in
// m_changed, because the first change of an object is indexed from there and not from
// propertyIndex.
void ManagedObjectContext::noteObjectChanged(ManagedObject& object, size_t propertyIndex)
{
    // Inserted and deleted objects are already in lists of their own, and an object must not be
    // saved as two kinds of change.
    if (object.m_isInserted || object.m_isDeleted)
        return;
    // The lists need a strong reference and the parameter is a plain one, so it comes from the
    // registry. An object that is not registered is not tracked.
    auto self = registeredObject(object.m_objectID.get());
    if (!self)
        return;
    // An entity has an index only after a fetch has asked for it; until then there is nothing to
    // keep up to date.
    auto indexed = m_updatedByProperty.find(object.m_entity);
    if (!object.m_isTrackedAsUpdated) {
        object.m_isTrackedAsUpdated = true;
        // The rising number records the place in m_updated, which lets updatedObjectsChangedIn
        // restore that order by sorting.
        object.m_updatedSequence = ++m_updatedSequence;
        m_updated.push_back(self);
        // The index missed this object while it was untracked, so every mark it carries is
        // entered: with properties 1 and 4 changed it goes into lists 1 and 4. Later changes add
        // only their own property, perhaps twice, and the reader removes duplicates.
        if (indexed != m_updatedByProperty.end()) {
            for (size_t index = 0; index < object.m_changed.size() && index < indexed->second.size(); ++index) {
                if (object.m_changed[index])
                    indexed->second[index].push_back(&object);
            }
        }
    } else if (indexed != m_updatedByProperty.end() && propertyIndex < indexed->second.size())
        indexed->second[propertyIndex].push_back(&object);
    // Separate from m_isTrackedAsUpdated because it ends sooner: processPendingChanges clears it
    // at each notification, while tracking lasts until a save, a refresh or a merged deletion.
    if (!object.m_isPendingUpdate) {
        object.m_isPendingUpdate = true;
        m_pendingUpdated.push_back(self);
    }
}

ManagedObjectRef ManagedObjectContext::objectRegisteredForID(const ManagedObjectIDRef& objectID)
{
    if (!objectID)
        return nullptr;
    ManagedObjectIDRef id
        = objectID->isTemporaryID() || !m_coordinator ? objectID : m_coordinator->canonicalObjectID(objectID);
    return id ? registeredObject(id.get()) : nullptr;
}

ManagedObjectRef ManagedObjectContext::objectWithID(const ManagedObjectIDRef& objectID)
{
    return faultForID(objectID);
}

// Unlike objectWithID, this answers only when the row could be read, so the caller gets no fault
// that fails later. An unfulfilled fault is fired here to find out.
ManagedObjectRef ManagedObjectContext::existingObjectWithID(const ManagedObjectIDRef& objectID, ErrorRef* error)
{
    PF_ASSERT_PARAM(objectID);
    auto notFound = [&] {
        setError(error, makeError(ObjectNotFoundError, "No object for " + objectID->description()));
        return ManagedObjectRef();
    };
    if (auto object = objectRegisteredForID(objectID)) {
        if (object->m_isFault) {
            try {
                object->fireFault();
            } catch (const Exception&) {
                // fireFault reports a missing row by raising; here that becomes the error result
                // this method promises.
                return notFound();
            }
        }
        return object;
    }
    if (objectID->isTemporaryID() || !m_coordinator)
        return notFound();
    auto id = m_coordinator->canonicalObjectID(objectID);
    auto store = id ? id->persistentStore() : nullptr;
    if (!store)
        return notFound();
    std::lock_guard guard(m_coordinator->mutex());
    ErrorRef loadError;
    auto row = store->loadRow(id->entity(), id->primaryKey(), &loadError);
    if (!row) {
        // A failed read passes on the store's own error. Only a read that worked and found nothing
        // is reported as ObjectNotFoundError.
        if (loadError) {
            setError(error, loadError);
            return nullptr;
        }
        return notFound();
    }
    return objectForRow(*store, id->entity(), std::move(*row), false);
}

// ---- Inserting and deleting ----

ManagedObjectRef ManagedObjectContext::insertNewObjectForEntityForName(const String& entityName)
{
    if (!m_coordinator)
        Exception::raise(InternalInconsistencyException, "The context has no persistent store coordinator.");
    auto entity = m_coordinator->managedObjectModel()->entity(entityName);
    if (!entity)
        Exception::raise(
            InvalidArgumentException, "Could not locate an entity named '" + entityName + "' in the model.");
    auto object = entity->makeInstance();
    // insertObject refuses an object without an entity, so it is set first.
    object->m_entity = entity;
    insertObject(object);
    return object;
}

// Makes an object part of this context under a temporary id. Its storage is reset to the entity's
// defaults, so values must be set after the insertion and not before.
void ManagedObjectContext::insertObject(const ManagedObjectRef& object)
{
    PF_ASSERT_PARAM(object);
    if (!object->m_entity)
        Exception::raise(InvalidArgumentException, "An object without an entity cannot be inserted.");
    if (object->m_contextPointer == this) {
        // Inserting an object that was deleted but not yet saved takes it off both deletion lists.
        // For any other object already here the call does nothing.
        if (object->m_isDeleted) {
            object->m_isDeleted = false;
            std::erase(m_deleted, object);
            std::erase(m_pendingDeleted, object);
        }
        return;
    }
    if (object->m_contextPointer)
        Exception::raise(InvalidArgumentException, "An object may only be in one context.");
    prepareStorage(*object, *object->m_entity, true);
    object->m_objectID = ManagedObjectID::temporary(*object->m_entity);
    object->m_isInserted = true;
    object->m_isDeleted = false;
    object->m_isFault = false;
    object->m_valuesLoaded = true;
    // There is no row to read relationships from, so the empty slots count as loaded and no fault
    // is attempted for them.
    for (auto& slot : object->m_relationships)
        slot.loaded = true;
    registerObject(object);
    m_inserted.push_back(object);
    m_pendingInserted.push_back(object);
    // Called once the object is registered and listed. Changes made in it need no tracking, since
    // noteObjectChanged passes over inserted objects.
    object->awakeFromInsert();
}

// Marks an object deleted, takes it out of its neighbours' inverse relationships and follows the
// cascade rules. A saved object stays registered until the save removes its row; an unsaved one
// leaves the context at once.
void ManagedObjectContext::deleteObject(const ManagedObjectRef& object)
{
    if (!object)
        return;
    if (object->m_contextPointer != this)
        Exception::raise(InvalidArgumentException, "The object to delete does not belong to this context.");
    if (object->m_isDeleted)
        return;
    // Runs before any link is cut, so an override still sees the object's relationships whole.
    object->prepareForDeletion();
    // Set before the cascade, which ends cycles: if A cascades to B and B back to A, the second
    // call for A returns at once.
    object->m_isDeleted = true;
    std::vector<ManagedObjectRef> cascade;
    for (auto& relationship : object->m_entity->relationships()) {
        // A copy, because removing inverse links can change the slot during the walk. loadedSlot
        // also reads members not yet loaded, which must be known before they can be unlinked.
        auto members = object->loadedSlot(*relationship).objects;
        if (relationship->deleteRule() == DeleteRule::NoAction)
            continue;
        if (auto* inverse = relationship->inverseRelationship()) {
            for (auto& member : members)
                member->rawRemove(*inverse, object.get());
        }
        // Only collected here. The members are deleted after this object's own bookkeeping is
        // finished, so the recursion does not meet it half done.
        if (relationship->deleteRule() == DeleteRule::Cascade)
            cascade.insert(cascade.end(), members.begin(), members.end());
    }
    if (object->m_isInserted) {
        // Never saved: it is simply forgotten.
        object->m_isInserted = false;
        object->m_isDeleted = false;
        std::erase(m_inserted, object);
        std::erase(m_pendingInserted, object);
        unregisterObject(*object);
    } else {
        m_deleted.push_back(object);
        m_pendingDeleted.push_back(object);
    }
    for (auto& member : cascade) {
        // An earlier member's cascade may have taken this one out of the context already, as
        // happens to unsaved objects. deleteObject would raise for it.
        if (member->m_contextPointer == this)
            deleteObject(member);
    }
}

void ManagedObjectContext::reset()
{
    // Moved to a local, so that look-ups find an empty registry while the objects are taken apart,
    // and the objects stay alive until the loop is done.
    auto registered = std::move(m_registered);
    m_registered.clear();
    registered.forEach([](auto, const ManagedObjectRef& object) {
        object->clearStorage();
        object->m_contextPointer = nullptr;
        object->m_context.reset();
    });
    m_inserted.clear();
    m_updated.clear();
    // The index holds plain pointers to the objects of m_updated, so it must go whenever objects
    // leave that list.
    dropUpdatedIndex();
    m_deleted.clear();
    m_pendingInserted.clear();
    m_pendingUpdated.clear();
    m_pendingDeleted.clear();
}

// Membership in m_updated is not enough, as an object there is asked whether it still counts as
// updated. updatedObjects filters in the same way.
bool ManagedObjectContext::hasChanges() const
{
    if (!m_inserted.empty() || !m_deleted.empty())
        return true;
    return std::any_of(m_updated.begin(), m_updated.end(), [](auto& object) { return object->isUpdated(); });
}

std::vector<ManagedObjectRef> ManagedObjectContext::insertedObjects() const
{
    return m_inserted;
}

std::vector<ManagedObjectRef> ManagedObjectContext::updatedObjects() const
{
    std::vector<ManagedObjectRef> objects;
    for (auto& object : m_updated) {
        if (object->isUpdated())
            objects.push_back(object);
    }
    return objects;
}

std::vector<ManagedObjectRef> ManagedObjectContext::deletedObjects() const
{
    return m_deleted;
}

std::vector<ManagedObjectRef> ManagedObjectContext::registeredObjects() const
{
    std::vector<ManagedObjectRef> objects;
    objects.reserve(m_registered.size());
    m_registered.forEach([&](auto, const ManagedObjectRef& object) { objects.push_back(object); });
    return objects;
}

// ---- Notifications ----

static Set objectSet(const std::vector<ManagedObjectRef>& objects)
{
    Set set;
    for (auto& object : objects)
        set.add(Value(object));
    return set;
}

// Posts one notification with three sets. changedKeysKnown decides on the index: std::nullopt
// attaches none, as for a did-save, true records the changed keys, and false makes every key count
// as changed.
void ManagedObjectContext::postNotification(const char* name, const std::vector<ManagedObjectRef>& inserted,
    const std::vector<ManagedObjectRef>& updated, const std::vector<ManagedObjectRef>& deleted,
    std::optional<bool> changedKeysKnown)
{
    Dictionary userInfo;
    userInfo.set(InsertedObjectsKey, objectSet(inserted));
    userInfo.set(UpdatedObjectsKey, objectSet(updated));
    userInfo.set(DeletedObjectsKey, objectSet(deleted));
    if (changedKeysKnown)
        userInfo.set(ManagedObjectChangesKey,
            Value(std::make_shared<ManagedObjectChanges>(inserted, updated, deleted, *changedKeysKnown)));
    NotificationCenter::defaultCenter()->post(Notification(name, shared_from_this(), std::move(userInfo)));
}

// Turns the changes gathered since the last call into one did-change notification. The full lists
// stay as they are, so the objects remain unsaved.
void ManagedObjectContext::processPendingChanges()
{
    if (m_pendingInserted.empty() && m_pendingUpdated.empty() && m_pendingDeleted.empty())
        return;
    // The lists are emptied before posting, so changes made by an observer start a new batch and
    // are neither lost nor reported twice.
    auto inserted = std::move(m_pendingInserted);
    auto updated = std::move(m_pendingUpdated);
    auto deleted = std::move(m_pendingDeleted);
    m_pendingInserted.clear();
    m_pendingUpdated.clear();
    m_pendingDeleted.clear();
    // Must also come before posting: with the flag still set, noteObjectChanged would not queue an
    // object that an observer changes again.
    for (auto& object : updated)
        object->m_isPendingUpdate = false;
    // An object updated and then deleted is reported as deleted only.
    std::erase_if(updated, [](auto& object) { return object->m_isInserted || object->m_isDeleted; });
    postNotification(ManagedObjectContextObjectsDidChangeNotification, inserted, updated, deleted, true);
}

// Brings a saved object back in line with the store. With mergeChanges and local edits the newest
// row is read and the edits are kept; otherwise the object drops its values and edits and becomes
// a fault.
void ManagedObjectContext::refreshObject(const ManagedObjectRef& object, bool mergeChanges)
{
    if (!object || object->m_contextPointer != this || object->m_isInserted || object->m_isDeleted)
        return;
    if (mergeChanges && object->m_hasChangedProperties) {
        auto store = object->m_objectID->persistentStore();
        if (!store || !m_coordinator)
            return;
        std::lock_guard guard(m_coordinator->mutex());
        auto row = store->loadRow(*object->m_entity, object->m_objectID->primaryKey(), nullptr);
        // A failed read or a missing row leaves the object and its edits as they were, with no
        // error reported.
        if (row) {
            // The object must have its own values before the merge, which decides property by
            // property whether to keep them.
            object->fireFault();
            applyRow(*object, std::move(*row), true);
        }
        return;
    }
    object->willTurnIntoFault();
    // The storage itself goes, not only its contents: a fault holds no row data.
    std::vector<Value>().swap(object->m_values);
    object->dropStored();
    std::vector<ManagedObject::RelationshipSlot>().swap(object->m_relationships);
    std::vector<bool>().swap(object->m_changed);
    object->m_hasChangedProperties = false;
    // Flag, list and index change together. If the flag stayed set, noteObjectChanged would take a
    // later edit as already tracked and it would not get back into m_updated.
    if (object->m_isTrackedAsUpdated) {
        object->m_isTrackedAsUpdated = false;
        std::erase(m_updated, object);
        dropUpdatedIndex();
    }
    // Without this the object would pass for a fault that still has its row, and nothing would
    // read the store again.
    object->m_valuesLoaded = false;
    object->m_isFault = true;
    object->didTurnIntoFault();
}

// Fills many faults with few reads, one entity at a time. Errors are not reported: objects whose
// read failed or whose row is missing just stay unfilled.
void ManagedObjectContext::fulfillFaults(const std::vector<ManagedObjectRef>& objects)
{
    // Rows are bound as one statement per piece; a piece stays well inside SQLite's limit on bound values.
    constexpr size_t keysPerRead = 500;
    std::vector<std::pair<const EntityDescription*, std::vector<ManagedObjectRef>>> groups;
    for (const auto& object : objects) {
        // Skips whatever a read could not help: foreign objects, objects that have their values,
        // and unsaved ones without a row.
        if (!object || object->m_contextPointer != this || object->m_valuesLoaded || object->m_isInserted
            || object->m_objectID->isTemporaryID())
            continue;
        auto group
            = std::find_if(groups.begin(), groups.end(), [&](auto& entry) { return entry.first == object->m_entity; });
        if (group == groups.end()) {
            groups.push_back({ object->m_entity, {} });
            group = groups.end() - 1;
        }
        group->second.push_back(object);
    }
    for (auto& [entity, faults] : groups) {
        // With 1200 faults of one entity this makes three reads, of 500, 500 and 200 keys.
        for (size_t begin = 0; begin < faults.size(); begin += keysPerRead) {
            const size_t end = std::min(faults.size(), begin + keysPerRead);
            Array members;
            members.reserve(end - begin);
            for (size_t i = begin; i < end; ++i)
                members.push_back(Value(faults[i]));
            auto request = FetchRequest::fetchRequestWithEntityName(entity->name());
            request->setPredicate(Predicate::withFormat("SELF IN %@", Value(std::move(members))));
            request->setIncludesPendingChanges(false);
            request->setReturnsObjectsAsFaults(true);
            // Each row read fills its registered fault; the objects stay faults until first touched.
            fetchObjects(*request, *entity, false, false, nullptr);
        }
    }
}

// Takes over what another context saved. Deletions come first, then updates, then insertions, and
// one notification reports them together.
void ManagedObjectContext::mergeChangesFromContextDidSaveNotification(const Notification& notification)
{
    auto idsOf = [&](const char* key) {
        std::vector<ManagedObjectIDRef> ids;
        const Value& set = notification.userInfo()[key];
        for (auto& member : set.setValue()) {
            ManagedObjectIDRef id;
            // The sets may hold objects or bare ids. Objects belong to the saving context, so only
            // their ids are used here.
            if (auto object = member.objectAs<ManagedObject>())
                id = object->objectID();
            else
                id = member.objectAs<ManagedObjectID>();
            // A temporary id has meaning only in the context that made it, so it cannot be matched
            // here.
            if (id && !id->isTemporaryID() && m_coordinator) {
                if (auto canonical = m_coordinator->canonicalObjectID(id))
                    ids.push_back(canonical);
            }
        }
        return ids;
    };
    std::vector<ManagedObjectRef> inserted, updated, deleted;
    for (auto& id : idsOf(DeletedObjectsKey)) {
        auto object = registeredObject(id.get());
        if (!object)
            continue;
        // Other objects hold the deleted one strongly in their slots, so it is taken out of each
        // list. This walks the whole registry once per deleted object.
        m_registered.forEach([&](auto, const ManagedObjectRef& other) {
            for (auto& slot : other->m_relationships)
                std::erase(slot.objects, object);
        });
        if (object->m_isTrackedAsUpdated) {
            object->m_isTrackedAsUpdated = false;
            std::erase(m_updated, object);
            dropUpdatedIndex();
        }
        std::erase(m_deleted, object);
        object->m_isDeleted = true;
        // Empties the object and cuts it from the context. The local reference keeps it alive for
        // the notification.
        unregisterObject(*object);
        deleted.push_back(object);
    }
    for (auto& id : idsOf(UpdatedObjectsKey)) {
        if (auto object = registeredObject(id.get())) {
            // Objects with local edits keep them and take the rest from the row; the others become
            // faults. Updated ids that are not registered are ignored, as nothing here is out of
            // date.
            refreshObject(object, true);
            updated.push_back(object);
        }
    }
    for (auto& id : idsOf(InsertedObjectsKey)) {
        // Unlike updates, insertions are registered even if unknown here, so that observers can
        // learn of the new rows.
        if (auto object = faultForID(id))
            inserted.push_back(object);
    }
    // A merge reloads whole objects: which of their properties changed is not known.
    if (!inserted.empty() || !updated.empty() || !deleted.empty())
        postNotification(ManagedObjectContextObjectsDidChangeNotification, inserted, updated, deleted, false);
}

String ManagedObjectContext::description() const
{
    char address[32];
    snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<ManagedObjectContext: " + String(address) + (m_name.isEmpty() ? String() : " \"" + m_name + "\"") + ">";
}

// ---- Fetching ----

const EntityDescription* ManagedObjectContext::entityForRequest(const FetchRequest& request, ErrorRef* error) const
{
    if (!m_coordinator)
        Exception::raise(InternalInconsistencyException, "The context has no persistent store coordinator.");
    // An unknown entity name is returned as an error, since it comes from the request; a context
    // without a coordinator raises.
    auto* entity = m_coordinator->managedObjectModel()->entity(request.entityName());
    if (!entity)
        setError(
            error, makeError(InvalidFetchRequestError, "No entity named '" + request.entityName() + "' in the model."));
    return entity;
}

// Tells whether the store alone can answer for this entity. If so, limits, counts and keys can be
// left to SQL. Entities are compared by address, so only objects of exactly this one count.
bool ManagedObjectContext::pendingChangesAffect(const EntityDescription& entity) const
{
    auto ofEntity = [&](const ManagedObjectRef& object) { return object->m_entity == &entity; };
    return std::any_of(m_inserted.begin(), m_inserted.end(), ofEntity)
        || std::any_of(m_deleted.begin(), m_deleted.end(), ofEntity)
        || std::any_of(m_updated.begin(), m_updated.end(),
            [&](const ManagedObjectRef& object) { return object->m_entity == &entity && object->isUpdated(); });
}

// The offset goes first, and a limit of 0 means no limit. Ten objects with offset 4 and limit 3
// leave those at positions 4 to 6; an offset of 10 or more leaves none.
static void applyOffsetAndLimit(std::vector<ManagedObjectRef>& objects, uint64_t offset, uint64_t limit)
{
    if (offset) {
        if (offset >= objects.size())
            objects.clear();
        else
            objects.erase(objects.begin(), objects.begin() + static_cast<ptrdiff_t>(offset));
    }
    if (limit && objects.size() > limit)
        objects.resize(limit);
}

static void sortObjects(std::vector<ManagedObjectRef>& objects, const std::vector<SortDescriptor>& descriptors)
{
    if (descriptors.empty() || objects.size() < 2)
        return;
    std::vector<Value> values;
    values.reserve(objects.size());
    for (auto& object : objects)
        values.push_back(Value(object));
    SortDescriptor::sort(values, descriptors);
    for (size_t i = 0; i < values.size(); ++i)
        objects[i] = values[i].objectAs<ManagedObject>();
}

// Where an object records changes of the properties a predicate reads (attributes first, then relationships);
// std::nullopt when the predicate reads the object itself or a key path through a relationship, or names a key the
// entity lacks, so that only a test of the whole predicate can tell.
static std::optional<std::vector<size_t>> changeIndexesRead(
    const EntityDescription& entity, const PredicateRef& predicate)
{
    std::vector<size_t> indexes;
    // With no predicate a change cannot alter the verdict, so the list of properties to watch is
    // empty.
    if (!predicate)
        return indexes;
    auto paths = predicate->keyPathsRead();
    if (!paths)
        return std::nullopt;
    for (const auto& path : *paths) {
        if (path.find(".").found())
            return std::nullopt;
        if (auto* attribute = entity.attribute(path)) {
            indexes.push_back(attribute->index());
            continue;
        }
        auto* relationship = entity.relationship(path);
        if (!relationship)
            return std::nullopt;
        // With 3 attributes, the relationship at index 0 is recorded as 3, the numbering isChanged
        // uses.
        indexes.push_back(entity.attributes().size() + relationship->index());
    }
    return indexes;
}

// Collects rows from each store as objects, corrects them for unsaved changes, then sorts and
// cuts. The order matters: sorting or cutting earlier would miss objects that enter or leave
// because of edits.
std::optional<std::vector<ManagedObjectRef>> ManagedObjectContext::fetchObjects(const FetchRequest& request,
    const EntityDescription& entity, bool applyPendingChanges, bool applyLimits, ErrorRef* error)
{
    std::lock_guard guard(m_coordinator->mutex());
    auto stores = m_coordinator->persistentStores();
    if (stores.empty()) {
        setError(error, makeError(PersistentStoreNotFoundError, "The coordinator has no persistent stores."));
        return std::nullopt;
    }
    bool pending = applyPendingChanges && request.includesPendingChanges() && pendingChangesAffect(entity);
    // The store's order holds only while its answer is the whole result. Objects added from memory
    // or from a second store break it.
    bool needsSort = pending || stores.size() > 1;
    bool needsCut = applyLimits && (pending || stores.size() > 1);
    const PredicateRef& predicate = request.predicate();
    std::vector<ManagedObjectRef> results;
    for (auto& store : stores) {
        auto plan = store->planFetch(request, entity);
        // SQL may apply the limit only if it also does all the filtering and sorting. With a limit
        // of 10 and a residual predicate that drops 4 rows, a cut in SQL would leave 6 although
        // more might match.
        bool cutInSQL = applyLimits && !needsCut && plan.isComplete();
        auto rows = store->fetchRows(
            plan, cutInSQL ? request.fetchLimit() : 0, cutInSQL ? request.fetchOffset() : 0,
            [&](int64_t key) {
                // True when the context lacks the values of this row. For a loaded object
                // objectForRow would ignore them.
                auto object = registeredObject(store->objectID(entity, key).get());
                return !object || !object->m_valuesLoaded;
            },
            error);
        if (!rows)
            return std::nullopt;
        results.reserve(results.size() + rows->size());
        m_registered.reserve(m_registered.size() + rows->size());
        for (auto& row : *rows) {
            auto object = objectForRow(*store, entity, std::move(row), request.returnsObjectsAsFaults());
            // What SQL could not express is tested on the object, after its row has been applied.
            if (plan.residualPredicate && !plan.residualPredicate->evaluate(Value(object)))
                continue;
            results.push_back(std::move(object));
        }
        needsSort = needsSort || plan.sortInMemory;
        needsCut = needsCut || (applyLimits && !cutInSQL);
    }
    if (pending) {
        auto matches = [&](const ManagedObjectRef& object) { return !predicate || predicate->evaluate(Value(object)); };
        std::unordered_set<const ManagedObject*> present;
        std::erase_if(results, [&](const ManagedObjectRef& object) {
            // The store still has the row of an object whose deletion is not saved, so it is
            // dropped here.
            if (object->m_isDeleted)
                return true;
            // The store judged the saved values. An edited object is tested again with its current
            // ones.
            if (object->m_hasChangedProperties && !matches(object))
                return true;
            // Remembered so that an updated object found by the store is not added a second time
            // below.
            present.insert(object.get());
            return false;
        });
        // An updated object the store did not answer keeps the store's verdict while none of the attributes and
        // relationships the predicate reads directly has changed: only the others are tested again.
        auto read = changeIndexesRead(entity, predicate);
        auto mayEnter = [&](const ManagedObject& object) {
            return !read
                || std::any_of(read->begin(), read->end(), [&](size_t index) { return object.isChanged(index); });
        };
        auto enters = [&](const ManagedObjectRef& object) {
            // The cheap tests come first, so the predicate runs only for edited objects that are
            // not in the results yet and might now belong there.
            if (object->m_entity == &entity && object->isUpdated() && mayEnter(*object) && !present.count(object.get())
                && matches(object))
                results.push_back(object);
        };
        // If it is not known what the predicate reads, each updated object is tried. Otherwise the
        // index finds the few edited in a property that matters.
        if (!read) {
            for (auto& object : m_updated)
                enters(object);
        } else {
            for (auto* object : updatedObjectsChangedIn(entity, *read))
                enters(std::static_pointer_cast<ManagedObject>(object->shared_from_this()));
        }
        // Inserted objects have no row yet, so the stores cannot have returned them and no check
        // for duplicates is needed.
        for (auto& object : m_inserted) {
            if (object->m_entity == &entity && matches(object))
                results.push_back(object);
        }
    }
    if (needsSort)
        sortObjects(results, request.sortDescriptors());
    if (needsCut)
        applyOffsetAndLimit(results, request.fetchOffset(), request.fetchLimit());
    return results;
}

// Finds the updated objects changed in at least one of the given properties. The index for an
// entity is built at its first use; noteObjectChanged then extends it until dropUpdatedIndex
// discards it.
std::vector<ManagedObject*> ManagedObjectContext::updatedObjectsChangedIn(
    const EntityDescription& entity, const std::vector<size_t>& indexes)
{
    auto [found, added] = m_updatedByProperty.try_emplace(&entity);
    auto& byProperty = found->second;
    if (added) {
        byProperty.resize(entity.attributes().size() + entity.relationships().size());
        for (const auto& object : m_updated) {
            if (object->m_entity != &entity)
                continue;
            // m_changed can be shorter than the entity's property list, for example after it was
            // cleared, so both lengths bound the loop.
            for (size_t index = 0; index < object->m_changed.size() && index < byProperty.size(); ++index) {
                if (object->m_changed[index])
                    byProperty[index].push_back(object.get());
            }
        }
    }
    std::vector<ManagedObject*> objects;
    for (size_t index : indexes) {
        if (index < byProperty.size())
            objects.insert(objects.end(), byProperty[index].begin(), byProperty[index].end());
    }
    // In the order of m_updated, each object once, as a walk of the whole list would find them.
    std::sort(objects.begin(), objects.end(),
        [](const ManagedObject* a, const ManagedObject* b) { return a->m_updatedSequence < b->m_updatedSequence; });
    // An object changed in properties 0 and 2 is found twice when both are asked for. Its sequence
    // number is its own, so sorting has put the two entries side by side, as unique needs.
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    return objects;
}

// Counts in SQL when one store can answer the whole request, and otherwise counts the fetched
// objects. Offset and limit apply either way.
std::optional<uint64_t> ManagedObjectContext::countObjects(
    const FetchRequest& request, const EntityDescription& entity, ErrorRef* error)
{
    {
        std::lock_guard guard(m_coordinator->mutex());
        auto stores = m_coordinator->persistentStores();
        bool pending = request.includesPendingChanges() && pendingChangesAffect(entity);
        if (stores.size() == 1 && !pending) {
            auto plan = stores.front()->planFetch(request, entity);
            if (plan.isComplete()) {
                auto count = stores.front()->count(plan, error);
                if (!count)
                    return std::nullopt;
                // Compared before subtracting, because the numbers are unsigned. A count of 10
                // with offset 4 gives 6, and limit 3 makes it 3; with offset 12 the result is 0
                // and does not wrap around.
                uint64_t result = *count > request.fetchOffset() ? *count - request.fetchOffset() : 0;
                if (request.fetchLimit())
                    result = std::min(result, request.fetchLimit());
                return result;
            }
        }
    }
    auto objects = fetchObjects(request, entity, true, true, error);
    if (!objects)
        return std::nullopt;
    return objects->size();
}

// Both an unknown entity and a failed count come back as NotFound, so callers must test for it
// before using the number.
uint64_t ManagedObjectContext::countForFetchRequest(const FetchRequest& request, ErrorRef* error)
{
    auto* entity = entityForRequest(request, error);
    if (!entity)
        return NotFound;
    return countObjects(request, *entity, error).value_or(NotFound);
}

static bool isAggregateFunction(const Expression& expression)
{
    // Only a function of one plain key path spans a group of objects. Any other expression is
    // evaluated on a single object.
    if (expression.kind() != Expression::Kind::Function || expression.arguments().size() != 1
        || expression.arguments().front()->kind() != Expression::Kind::KeyPath)
        return false;
    auto& name = expression.functionName();
    return name == "max:" || name == "min:" || name == "sum:" || name == "count:" || name == "average:";
}

static Value propertyValue(const ManagedObjectRef& object, const PropertyToFetch& property)
{
    if (!property.expression) {
        Value value = valueForKeyPath(Value(object), property.name);
        // To-one relationships come back as the destination's id.
        if (auto destination = value.objectAs<ManagedObject>())
            return Value(destination->objectID());
        return value;
    }
    // The object itself is given as its id, like a to-one destination, so the dictionaries hold no
    // managed objects from these two cases.
    if (property.expression->kind() == Expression::Kind::EvaluatedObject)
        return Value(object->objectID());
    return property.expression->expressionValueWithObject(Value(object));
}

// Gathers the key path's values over the group and hands them to the function as one constant
// array.
static Value aggregateValue(const std::vector<ManagedObjectRef>& objects, const Expression& expression)
{
    Array values;
    auto& keyPath = expression.arguments().front()->keyPathString();
    for (auto& object : objects) {
        Value value = valueForKeyPath(Value(object), keyPath);
        // Nulls are left out before the function sees them: for 4, null and 8 the average is 6 and
        // the count is 2.
        if (!value.isNoneOrNull())
            values.push_back(value);
    }
    return Expression::function(expression.functionName(), { Expression::constantValue(Value(std::move(values))) })
        ->expressionValueWithObject(Value());
}

// Answers with dictionaries, straight from the columns if possible and otherwise through objects.
// Neither way adds unsaved inserts: fetchColumns asks the store, and fetchObjects is called
// without pending changes.
std::optional<Array> ManagedObjectContext::fetchDictionaries(
    const FetchRequest& request, const EntityDescription& entity, ErrorRef* error)
{
    std::vector<PropertyToFetch> properties = request.propertiesToFetch();
    // Naming no properties means all attributes; relationships must be asked for by name.
    if (properties.empty()) {
        for (auto& attribute : entity.attributes())
            properties.emplace_back(attribute->name());
    }
    bool plain = request.propertiesToGroupBy().empty();
    std::vector<String> names;
    for (auto& property : properties) {
        names.push_back(property.name);
        // A to-one relationship is a single key in the row and can be read like an attribute. A
        // to-many one has no column and needs the objects.
        bool isColumn = entity.attribute(property.name)
            || (entity.relationship(property.name) && !entity.relationship(property.name)->isToMany());
        if (property.expression || !isColumn)
            plain = false;
    }
    if (plain) {
        std::lock_guard guard(m_coordinator->mutex());
        auto stores = m_coordinator->persistentStores();
        if (stores.size() == 1) {
            auto plan = stores.front()->planFetch(request, entity);
            if (plan.isComplete()) {
                auto rows = stores.front()->fetchColumns(
                    plan, names, request.returnsDistinctResults(), request.fetchLimit(), request.fetchOffset(), error);
                if (!rows)
                    return std::nullopt;
                Array results;
                results.reserve(rows->size());
                for (auto& row : *rows) {
                    Dictionary dictionary;
                    for (size_t i = 0; i < names.size(); ++i)
                        dictionary.set(names[i], std::move(row[i]));
                    results.push_back(std::move(dictionary));
                }
                return results;
            }
        }
    }

    // Through the objects: expressions, grouping, or what SQL could not filter or order.
    auto objects = fetchObjects(request, entity, false, false, error);
    if (!objects)
        return std::nullopt;
    bool aggregates = std::any_of(properties.begin(), properties.end(), [](const PropertyToFetch& property) {
        return property.expression && isAggregateFunction(*property.expression);
    });
    // One dictionary is made per group: the objects with equal grouping values, all objects
    // together if there are only aggregates to group by, or each object alone. An aggregate over
    // no objects still has one group, an empty one, and so gives one result.
    std::vector<std::vector<ManagedObjectRef>> groups;
    if (!request.propertiesToGroupBy().empty()) {
        std::unordered_map<Value, size_t> groupIndex;
        for (auto& object : *objects) {
            Array key;
            for (auto& property : request.propertiesToGroupBy())
                key.push_back(propertyValue(object, property));
            // The next free position is stored only if the key is new, so groups keep the order in
            // which the fetch first met them.
            auto [it, added] = groupIndex.emplace(Value(std::move(key)), groups.size());
            if (added)
                groups.emplace_back();
            groups[it->second].push_back(object);
        }
    } else if (aggregates)
        groups.push_back(*objects);
    else {
        for (auto& object : *objects)
            groups.push_back({ object });
    }
    Array results;
    Set seen;
    for (auto& group : groups) {
        Dictionary dictionary;
        for (auto& property : properties) {
            // Aggregates look at the whole group. Other properties are taken from its first
            // object, so they describe the group only if its objects agree on them.
            if (property.expression && isAggregateFunction(*property.expression))
                dictionary.set(property.name, aggregateValue(group, *property.expression));
            else if (!group.empty())
                dictionary.set(property.name, propertyValue(group.front(), property));
        }
        if (request.returnsDistinctResults() && !seen.add(Value(dictionary)))
            continue;
        results.push_back(std::move(dictionary));
    }
    // Offset and limit count dictionaries, not objects, so they wait until grouping and duplicates
    // are settled. A hundred objects in 4 groups with offset 1 and limit 2 give the second and
    // third group.
    uint64_t offset = std::min<uint64_t>(request.fetchOffset(), results.size());
    results.erase(results.begin(), results.begin() + static_cast<ptrdiff_t>(offset));
    if (request.fetchLimit() && results.size() > request.fetchLimit())
        results.resize(request.fetchLimit());
    return results;
}

std::optional<Array> ManagedObjectContext::executeFetchRequest(const FetchRequest& request, ErrorRef* error)
{
    auto* entity = entityForRequest(request, error);
    if (!entity)
        return std::nullopt;
    switch (request.resultType()) {
    // The count is returned as an array of one number, so that all result types share the return
    // type.
    case FetchRequestResultType::Count: {
        auto count = countObjects(request, *entity, error);
        if (!count)
            return std::nullopt;
        return Array { Value(*count) };
    }
    case FetchRequestResultType::Dictionary:
        return fetchDictionaries(request, *entity, error);
    case FetchRequestResultType::ManagedObjectID: {
        // A lock that can be released early, since fetchObjects below takes the mutex itself.
        std::unique_lock guard(m_coordinator->mutex());
        auto stores = m_coordinator->persistentStores();
        bool pending = request.includesPendingChanges() && pendingChangesAffect(*entity);
        if (stores.size() == 1 && !pending) {
            auto plan = stores.front()->planFetch(request, *entity);
            if (plan.isComplete()) {
                // Reads keys only, so ids are made without registering an object or loading its
                // values.
                auto keys = stores.front()->fetchKeys(plan, request.fetchLimit(), request.fetchOffset(), error);
                if (!keys)
                    return std::nullopt;
                Array ids;
                ids.reserve(keys->size());
                for (int64_t key : *keys)
                    ids.push_back(Value(stores.front()->objectID(*entity, key)));
                return ids;
            }
        }
        guard.unlock();
        auto objects = fetchObjects(request, *entity, true, true, error);
        if (!objects)
            return std::nullopt;
        Array ids;
        ids.reserve(objects->size());
        for (auto& object : *objects)
            ids.push_back(Value(object->objectID()));
        return ids;
    }
    case FetchRequestResultType::ManagedObject:
        break;
    }
    auto objects = fetchObjects(request, *entity, true, true, error);
    if (!objects)
        return std::nullopt;
    Array results;
    results.reserve(objects->size());
    for (auto& object : *objects)
        results.push_back(Value(std::move(object)));
    return results;
}

// ---- Saving ----

bool ManagedObjectContext::obtainPermanentIDsForObjects(const std::vector<ManagedObjectRef>& objects, ErrorRef* error)
{
    std::vector<ManagedObjectRef> temporary;
    for (auto& object : objects) {
        if (object && object->m_contextPointer == this && object->m_objectID->isTemporaryID())
            temporary.push_back(object);
    }
    // Nothing to do counts as success and needs neither a store nor a transaction.
    if (temporary.empty())
        return true;
    std::lock_guard guard(m_coordinator->mutex());
    auto stores = m_coordinator->persistentStores();
    if (stores.empty()) {
        setError(error, makeError(PersistentStoreNotFoundError, "The coordinator has no persistent stores."));
        return false;
    }
    auto& store = stores.front();
    if (!store->beginSave(error))
        return false;
    std::vector<int64_t> keys;
    // The keys are gathered first and the objects changed only after the commit, so on failure
    // they all keep their temporary ids. A key of 0 means that none could be allocated.
    for (auto& object : temporary) {
        int64_t key = store->allocatePrimaryKey(*object->m_entity, error);
        if (!key) {
            store->rollbackSave();
            return false;
        }
        keys.push_back(key);
    }
    if (!store->commitSave(error)) {
        store->rollbackSave();
        return false;
    }
    for (size_t i = 0; i < temporary.size(); ++i) {
        auto& object = temporary[i];
        // The registry finds an object by its id, so the entry must be removed under the old id
        // before the new one is assigned. The object remains inserted, and save will use this key
        // rather than allocate another.
        m_registered.erase(object->m_objectID.get(), registryPlace(object->m_objectID.get()));
        object->m_objectID = store->objectID(*object->m_entity, keys[i]);
        m_registered.set(object->m_objectID.get(), object, registryPlace(object->m_objectID.get()));
    }
    return true;
}

// Announces the save, validates, writes everything in one transaction and only then updates the
// objects. A failed save leaves ids, versions and change lists in place, so it can be tried again.
bool ManagedObjectContext::save(ErrorRef* error)
{
    if (!m_coordinator)
        Exception::raise(InternalInconsistencyException, "The context has no persistent store coordinator.");
    processPendingChanges();
    if (!hasChanges()) {
        // Metadata set on the coordinator still reaches the file.
        std::lock_guard guard(m_coordinator->mutex());
        for (auto& store : m_coordinator->persistentStores()) {
            if (!store->hasUnsavedMetadata())
                continue;
            if (!store->beginSave(error) || !store->commitSave(error)) {
                store->rollbackSave();
                return false;
            }
        }
        return true;
    }
    NotificationCenter::defaultCenter()->post(
        Notification(ManagedObjectContextWillSaveNotification, shared_from_this()));

    // Copies, because willSave can change the context's own lists during the loops.
    std::vector<ManagedObjectRef> inserted = m_inserted;
    std::vector<ManagedObjectRef> updated = updatedObjects();
    std::vector<ManagedObjectRef> deleted = m_deleted;
    for (auto& object : inserted)
        object->willSave();
    for (auto& object : updated)
        object->willSave();
    for (auto& object : deleted)
        object->willSave();
    // willSave may have changed more objects.
    updated = updatedObjects();
    // Observers hear of changes made in willSave before the rows are written.
    processPendingChanges();

    // Checked before the transaction opens, so a missing value needs no rollback.
    for (auto* list : { &inserted, &updated }) {
        for (auto& object : *list) {
            for (auto& attribute : object->m_entity->attributes()) {
                // The value may still be in stored form and would then look missing, so it is
                // decoded before the test.
                if (!attribute->isOptional())
                    object->decodeStored(attribute->index());
                if (!attribute->isOptional() && object->m_values[attribute->index()].isNoneOrNull()) {
                    setError(error,
                        makeError(ValidationMissingMandatoryPropertyError,
                            object->m_entity->name() + "." + attribute->name() + " is a required value.",
                            { { AffectedObjectsErrorKey, Array { Value(object->objectID()) } } }));
                    return false;
                }
            }
        }
    }

    std::unique_lock guard(m_coordinator->mutex());
    auto stores = m_coordinator->persistentStores();
    if (stores.empty()) {
        setError(error, makeError(PersistentStoreNotFoundError, "The coordinator has no persistent stores."));
        return false;
    }
    auto store = stores.front();
    if (!store->beginSave(error))
        return false;
    auto fail = [&] {
        store->rollbackSave();
        return false;
    };

    // Keys for the whole batch are allocated before any row is written, because inserted objects
    // can refer to each other: if A points to B and B to A, each row needs the other's key.
    std::unordered_map<const ManagedObject*, int64_t> newKeys;
    for (auto& object : inserted) {
        int64_t key = object->m_objectID->isTemporaryID() ? store->allocatePrimaryKey(*object->m_entity, error)
                                                          : object->m_objectID->primaryKey();
        if (!key)
            return fail();
        newKeys[object.get()] = key;
    }
    // Gives the key under which a row can refer to an object, or 0 if it cannot: for an unsaved
    // object outside this batch or one from another store.
    auto keyOf = [&](const ManagedObjectRef& object) -> int64_t {
        auto it = newKeys.find(object.get());
        if (it != newKeys.end())
            return it->second;
        if (object->m_objectID->isTemporaryID() || object->m_objectID->storeIdentifier() != store->identifier())
            return 0;
        return object->m_objectID->primaryKey();
    };
    // Builds the full row of an object; for an update, the index lists passed to updateRow name
    // the columns concerned.
    auto rowOf = [&](ManagedObject& object, int64_t key, int64_t version) {
        PersistentStore::Row row;
        row.primaryKey = key;
        row.version = version;
        object.ensureSlots();
        object.decodeAllStored();
        row.attributes = object.m_values;
        row.toOneKeys.assign(object.m_entity->relationships().size(), 0);
        for (auto& relationship : object.m_entity->relationships()) {
            if (relationship->isToMany())
                continue;
            auto& slot = object.m_relationships[relationship->index()];
            // An unloaded to-one keeps the foreign key it was read with, so saving does not have
            // to load the target. An empty loaded slot writes 0, meaning no target.
            row.toOneKeys[relationship->index()]
                = slot.loaded ? (slot.objects.empty() ? 0 : keyOf(slot.objects.front())) : slot.foreignKey;
        }
        return row;
    };
    auto writeToMany = [&](ManagedObject& object, int64_t key, bool onlyChanged) {
        size_t attributeCount = object.m_entity->attributes().size();
        object.ensureSlots();
        for (auto& relationship : object.m_entity->relationships()) {
            if (!relationship->isToMany())
                continue;
            auto& slot = object.m_relationships[relationship->index()];
            // An unloaded slot was not edited here, so the links in the store stand. Writing its
            // empty list would remove them.
            if (!slot.loaded || (onlyChanged && !object.isChanged(attributeCount + relationship->index())))
                continue;
            std::vector<int64_t> targets;
            for (auto& member : slot.objects) {
                if (int64_t target = keyOf(member))
                    targets.push_back(target);
            }
            // The given targets replace the stored links as a whole, so the list must be complete.
            if (!store->replaceToMany(*relationship, key, targets, error))
                return false;
        }
        return true;
    };

    for (auto& object : inserted) {
        int64_t key = newKeys[object.get()];
        if (!store->insertRow(*object->m_entity, rowOf(*object, key, 1), error) || !writeToMany(*object, key, false))
            return fail();
    }

    std::vector<ManagedObjectRef> written;
    std::vector<int64_t> writtenVersions;
    std::vector<ManagedObjectRef> discarded;
    for (auto& object : updated) {
        auto& entity = *object->m_entity;
        int64_t key = object->m_objectID->primaryKey();
        auto version = store->rowVersion(entity, key, error);
        if (!version && error && *error)
            return fail();
        // The object remembers the version it was read at. If it holds 3 and the store has 4,
        // another save came first; if there is no version, the row is gone.
        bool conflict = !version || *version != object->m_version;
        bool writeAll = false;
        if (conflict) {
            switch (m_mergePolicy) {
            case MergePolicy::Error:
                setError(error,
                    makeError(PersistentStoreSaveConflictError,
                        "Another save changed " + object->m_objectID->description() + " first.",
                        { { AffectedObjectsErrorKey, Array { Value(object->objectID()) } } }));
                return fail();
            case MergePolicy::MergeByPropertyObjectTrump:
                // Nothing more to set: only the properties changed here are written, over the
                // newer row, and the rest of that row stays.
                break;
            case MergePolicy::Overwrite:
                // The object replaces the newer row entirely, including properties that were not
                // changed here.
                writeAll = true;
                break;
            case MergePolicy::MergeByPropertyStoreTrump:
            case MergePolicy::Rollback:
                // The store wins under both policies: the object is not written and becomes a
                // fault after the commit.
                discarded.push_back(object);
                continue;
            }
            if (!version) {
                // The row is gone: there is nothing left to write to.
                discarded.push_back(object);
                continue;
            }
        }
        std::vector<size_t> attributeIndexes;
        std::vector<size_t> toOneIndexes;
        size_t attributeCount = entity.attributes().size();
        for (auto& attribute : entity.attributes()) {
            if (writeAll || object->isChanged(attribute->index()))
                attributeIndexes.push_back(attribute->index());
        }
        for (auto& relationship : entity.relationships()) {
            if (!relationship->isToMany() && (writeAll || object->isChanged(attributeCount + relationship->index())))
                toOneIndexes.push_back(relationship->index());
        }
        // Counted from the store's version and not the object's. After a conflict between 3 and 4
        // the row becomes 5, so contexts that read 4 notice this save too.
        int64_t newVersion = *version + 1;
        if (!store->updateRow(entity, rowOf(*object, key, newVersion), attributeIndexes, toOneIndexes, error)
            || !writeToMany(*object, key, !writeAll))
            return fail();
        written.push_back(object);
        writtenVersions.push_back(newVersion);
    }
    for (auto& object : deleted) {
        // An object without a permanent id has no row to delete.
        if (object->m_objectID->isTemporaryID())
            continue;
        if (!store->deleteRow(*object->m_entity, object->m_objectID->primaryKey(), error))
            return fail();
    }
    if (!store->commitSave(error))
        return fail();

    for (auto& object : inserted) {
        // From here on the rows are committed, so the objects may take their permanent ids. As
        // before, the entry leaves the registry under the old id first.
        m_registered.erase(object->m_objectID.get(), registryPlace(object->m_objectID.get()));
        object->m_objectID = store->objectID(*object->m_entity, newKeys[object.get()]);
        m_registered.set(object->m_objectID.get(), object, registryPlace(object->m_objectID.get()));
        object->m_isInserted = false;
        object->m_version = 1;
    }
    for (size_t i = 0; i < written.size(); ++i)
        written[i]->m_version = writtenVersions[i];
    // Released before didSave and the notification, so that foreign code does not run under the
    // coordinator's mutex.
    guard.unlock();

    for (auto* list : { &inserted, &written }) {
        for (auto& object : *list) {
            object->m_changed.clear();
            object->m_hasChangedProperties = false;
            object->m_isTrackedAsUpdated = false;
        }
    }
    for (auto& object : discarded) {
        // Cleared first, so that refreshObject does not search m_updated and drop the index for
        // each object; both are emptied as a whole below.
        object->m_isTrackedAsUpdated = false;
        refreshObject(object, false);
    }
    m_inserted.clear();
    m_updated.clear();
    dropUpdatedIndex();
    m_deleted.clear();
    // The local list keeps the deleted objects alive after they leave the registry, for didSave
    // and the notification.
    for (auto& object : deleted)
        unregisterObject(*object);
    for (auto* list : { &inserted, &written, &deleted }) {
        for (auto& object : *list)
            object->didSave();
    }
    // Only objects really written are reported as updated; the discarded ones are left out.
    postNotification(ManagedObjectContextDidSaveNotification, inserted, written, deleted);
    return true;
}

} // namespace pf
