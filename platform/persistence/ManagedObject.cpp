/*
 * Keeps one object's attribute values and relationship slots, and loads them only when they are
 * needed. A read fires the fault through the context, then decodes the one stored column or fills
 * the one slot asked for. A write drops out when nothing differs; otherwise it records the change
 * with markChanged, which also tells the context, and except for primitive attribute writes it is
 * bracketed by will and did notices. link and unlink work above the one-sided raw calls and keep a
 * relationship and its inverse in step. Change flags share one index space, attributes first and
 * relationships after them.
 */
#include "platform/persistence/ManagedObject.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Set.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pf {

ManagedObject::ManagedObject() = default;

ManagedObject::~ManagedObject() = default;

// Inserted and deleted take precedence: changed properties on such an object do not make it count
// as updated too.
bool ManagedObject::isUpdated() const
{
    return m_hasChangedProperties && !m_isInserted && !m_isDeleted;
}

// Callers rely on this not returning: relationshipNamed dereferences its pointer right after the
// call, and valueForKey ends with it instead of a return.
void ManagedObject::undefinedKey(const String& key) const
{
    Exception::raise(UndefinedKeyException,
        "The entity " + (m_entity ? m_entity->name() : String("(none)"))
            + " is not key value coding-compliant for the key \"" + key + "\".");
}

// SIZE_MAX stands for "not an attribute", which covers relationships, unknown keys and an object
// without an entity.
size_t ManagedObject::attributeIndex(const String& key) const
{
    if (!m_entity)
        return SIZE_MAX;
    auto* attribute = m_entity->attribute(key);
    return attribute ? attribute->index() : SIZE_MAX;
}

const RelationshipDescription& ManagedObject::relationshipNamed(const String& key) const
{
    auto* relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship)
        undefinedKey(key);
    return *relationship;
}

// If loading raises, the object is still a fault, so the next access tries again.
void ManagedObject::fireFault() const
{
    if (!m_isFault)
        return;
    auto* self = const_cast<ManagedObject*>(this);
    // Values may already be in place while the object still counts as a fault; then no context is
    // needed and only the awakening below remains.
    if (!m_valuesLoaded) {
        if (!m_contextPointer || m_context.expired())
            Exception::raise(ObjectInaccessibleException,
                "The object's context is gone; the fault for " + m_objectID->description() + " cannot be fulfilled.");
        m_contextPointer->fulfillFault(*self);
    }
    // Cleared before awakeFromFetch, so that a property read in there finds a loaded object
    // instead of firing the fault again without end.
    m_isFault = false;
    self->awakeFromFetch();
}

// The key plays no part: a fault is fulfilled for the whole object, not for one property.
void ManagedObject::willAccessValueForKey(const String&) const
{
    fireFault();
}

// Entry point for relationship reads and writes alike. The order matters: the fault must be fired
// first, because ensureSlots takes the foreign keys from the values that loading brings in.
ManagedObject::RelationshipSlot& ManagedObject::loadedSlot(const RelationshipDescription& relationship) const
{
    fireFault();
    ensureSlots();
    auto& slot = m_relationships[relationship.index()];
    if (slot.loaded)
        return slot;
    auto* self = const_cast<ManagedObject*>(this);
    if (m_contextPointer && !m_context.expired()) {
        // A to-one target is found from the foreign key kept in the slot, and a key of 0 means
        // there is no target. To-many members are not in this object's values, so the context has
        // to look them up.
        if (relationship.isToMany())
            m_contextPointer->loadToMany(*self, relationship);
        else if (slot.foreignKey) {
            auto store = m_objectID->persistentStore();
            auto& coordinator = m_contextPointer->persistentStoreCoordinator();
            if (store && coordinator) {
                // The store's id table is shared by every context on the coordinator.
                std::lock_guard guard(coordinator->mutex());
                auto id = store->objectID(*relationship.destinationEntity(), slot.foreignKey);
                slot.objects = { m_contextPointer->faultForID(id) };
            }
        }
    }
    // Set on every path: a slot with no target, or with no live context to ask, is empty from here
    // on and is not looked up again.
    slot.loaded = true;
    return slot;
}

// Names are tried as attribute, then relationship, then the built-in keys, so an entity property
// called "objectID" would hide the built-in one.
Value ManagedObject::valueForKey(const String& key) const
{
    size_t index = attributeIndex(key);
    if (index != SIZE_MAX) {
        fireFault();
        decodeStored(index);
        return m_values[index];
    }
    if (auto* relationship = m_entity ? m_entity->relationship(key) : nullptr) {
        auto& slot = loadedSlot(*relationship);
        if (!relationship->isToMany())
            return slot.objects.empty() ? Value() : Value(slot.objects.front());
        // The members are copied into a new array in slot order, so changing the array does not
        // change the relationship.
        Array members;
        members.reserve(slot.objects.size());
        for (auto& object : slot.objects)
            members.push_back(Value(object));
        return members;
    }
    if (key == "self" || key == "SELF")
        return Value(std::const_pointer_cast<Object>(shared_from_this()));
    if (key == "objectID")
        return Value(m_objectID);
    undefinedKey(key);
}

// Null means the key names no attribute; an attribute without a value still gives a pointer, to an
// empty value. The pointer leads into m_values, so a later write to the attribute shows through
// it.
const Value* ManagedObject::attributeValueForKey(const String& key) const
{
    size_t index = attributeIndex(key);
    if (index == SIZE_MAX)
        return nullptr;
    fireFault();
    decodeStored(index);
    return &m_values[index];
}

// Same answer as the overload above, but the caller keeps the index between calls to spare the
// look-up by name. The hint may be shared by threads and entities: it is checked against the name
// on each call, so a stale one costs a look-up and cannot give the wrong attribute. That is why
// relaxed ordering is enough.
const Value* ManagedObject::attributeValueForKey(const String& key, std::atomic<uint32_t>& indexHint) const
{
    if (!m_entity)
        return nullptr;
    auto& attributes = m_entity->attributes();
    size_t index = indexHint.load(std::memory_order_relaxed);
    // Names are unique in an entity: the attribute of that name at the hinted index is the one a look-up finds.
    // Compared as bytes: the characters' own comparison goes one by one.
    auto sameName = [&](const std::u16string& name) {
        const auto& wanted = key.characters();
        return name.size() == wanted.size()
            && std::memcmp(name.data(), wanted.data(), name.size() * sizeof(char16_t)) == 0;
    };
    // The range is tested first because a hint left by an entity with more attributes can lie past
    // the end here. With a hint of 7 and 4 attributes, the look-up runs and its index replaces the
    // 7.
    if (index >= attributes.size() || !sameName(attributes[index]->name().characters())) {
        index = attributeIndex(key);
        if (index == SIZE_MAX)
            return nullptr;
        indexHint.store(static_cast<uint32_t>(index), std::memory_order_relaxed);
    }
    fireFault();
    decodeStored(index);
    return &m_values[index];
}

Value ManagedObject::primitiveValueForKey(const String& key) const
{
    // The stored value itself: a subclass's own valueForKey (a derived getter) must not stand in for it.
    return ManagedObject::valueForKey(key);
}

// The index counts attributes first: with 5 attributes, relationship 2 is flag 7. The flags grow
// on demand, so a position past the end of m_changed means unchanged.
void ManagedObject::markChanged(size_t propertyIndex)
{
    if (m_changed.size() <= propertyIndex)
        m_changed.resize(propertyIndex + 1, false);
    const bool newlyChanged = !m_changed[propertyIndex];
    m_changed[propertyIndex] = true;
    m_hasChangedProperties = true;
    // The context hears of each change, but gets the index only when the flag turns on; a repeated
    // change of the same property passes SIZE_MAX.
    if (m_contextPointer && !m_context.expired())
        m_contextPointer->noteObjectChanged(*this, newlyChanged ? propertyIndex : SIZE_MAX);
}

// Coercion comes first so that the comparison is made in the attribute's own type, and setting an
// equal value leaves no flag and no notice.
void ManagedObject::setAttribute(const AttributeDescription& attribute, const Value& value, bool notify)
{
    Value coerced = attribute.coercedValue(value);
    fireFault();
    // The old column must be decoded before the write. Were its pending bit still set, the next
    // read would decode it again and overwrite the new value.
    decodeStored(attribute.index());
    Value& current = m_values[attribute.index()];
    if (current.kind() == coerced.kind() && current == coerced)
        return;
    if (notify)
        willChangeValueForKey(attribute.name());
    current = std::move(coerced);
    markChanged(attribute.index());
    if (notify)
        didChangeValueForKey(attribute.name());
}

void ManagedObject::setValueForKey(const Value& value, const String& key)
{
    if (auto* attribute = m_entity ? m_entity->attribute(key) : nullptr) {
        setAttribute(*attribute, value, true);
        return;
    }
    // A key that is neither attribute nor relationship raises in relationshipNamed, before
    // anything is changed.
    assignRelationship(relationshipNamed(key), value);
}

// Differs from setValueForKey for attributes only, which are set without notices; a relationship
// takes the same path in both and does notify.
void ManagedObject::setPrimitiveValueForKey(const Value& value, const String& key)
{
    if (auto* attribute = m_entity ? m_entity->attribute(key) : nullptr) {
        setAttribute(*attribute, value, false);
        return;
    }
    assignRelationship(relationshipNamed(key), value);
}

// Returns a reference into m_values, so copy the string if it must outlive a later write. A
// relationship key does not raise; it gives the shared empty string.
const String& ManagedObject::stringForKey(const String& key) const
{
    static const String none;
    size_t index = attributeIndex(key);
    if (index == SIZE_MAX) {
        valueForKey(key); // raises for an unknown key
        return none;
    }
    fireFault();
    decodeStored(index);
    return m_values[index].stringValue();
}

// Reads through valueForKey, so a getter derived in a subclass counts here, whereas stringForKey
// and dataForKey read the stored value directly. A value that is not a number gives nullopt, not
// 0.
std::optional<int64_t> ManagedObject::integerForKey(const String& key) const
{
    Value value = valueForKey(key);
    if (!value.isNumber())
        return std::nullopt;
    return value.int64Value();
}

std::optional<double> ManagedObject::doubleForKey(const String& key) const
{
    Value value = valueForKey(key);
    if (!value.isNumber())
        return std::nullopt;
    return value.doubleValue();
}

bool ManagedObject::boolForKey(const String& key) const
{
    return valueForKey(key).boolValue();
}

std::optional<Date> ManagedObject::dateForKey(const String& key) const
{
    Value value = valueForKey(key);
    if (!value.isDate())
        return std::nullopt;
    return value.dateValue();
}

const Data& ManagedObject::dataForKey(const String& key) const
{
    static const Data none;
    size_t index = attributeIndex(key);
    if (index == SIZE_MAX) {
        valueForKey(key); // raises for an unknown key
        return none;
    }
    fireFault();
    decodeStored(index);
    return m_values[index].dataValue();
}

// nullopt clears the attribute. As in the two setters below, the write goes through setValueForKey
// and so notifies observers.
void ManagedObject::setInteger(const String& key, std::optional<int64_t> value)
{
    setValueForKey(value ? Value(*value) : Value(), key);
}

void ManagedObject::setDouble(const String& key, std::optional<double> value)
{
    setValueForKey(value ? Value(*value) : Value(), key);
}

void ManagedObject::setDate(const String& key, std::optional<Date> value)
{
    setValueForKey(value ? Value(*value) : Value(), key);
}

// ---- Relationships ----

ManagedObjectRef ManagedObject::objectForKey(const String& key) const
{
    auto& relationship = relationshipNamed(key);
    if (relationship.isToMany())
        Exception::raise(InvalidArgumentException, "The relationship " + key + " is to-many.");
    auto& slot = loadedSlot(relationship);
    return slot.objects.empty() ? nullptr : slot.objects.front();
}

// Returns a copy, so a caller can loop over it while linking or unlinking the same relationship.
std::vector<ManagedObjectRef> ManagedObject::objectsForKey(const String& key) const
{
    auto& relationship = relationshipNamed(key);
    if (!relationship.isToMany())
        Exception::raise(InvalidArgumentException, "The relationship " + key + " is to-one.");
    return loadedSlot(relationship).objects;
}

// Changes this side only; keeping the inverse in step is left to link and unlink.
void ManagedObject::rawSetToOne(const RelationshipDescription& relationship, const ManagedObjectRef& target)
{
    // Loading before the comparison matters: with an unread slot, clearing a relationship that has
    // a stored target would look like no change and be dropped.
    auto& slot = loadedSlot(relationship);
    ManagedObject* current = slot.objects.empty() ? nullptr : slot.objects.front().get();
    if (current == target.get())
        return;
    willChangeValueForKey(relationship.name());
    if (target)
        slot.objects = { target };
    else
        slot.objects.clear();
    markChanged(m_entity->attributes().size() + relationship.index());
    didChangeValueForKey(relationship.name());
}

void ManagedObject::rawAdd(const RelationshipDescription& relationship, const ManagedObjectRef& target)
{
    if (!relationship.isToMany()) {
        rawSetToOne(relationship, target);
        return;
    }
    auto& slot = loadedSlot(relationship);
    // Members are unique, in ordered relationships too; adding one again leaves its position, the
    // flags and the observers alone.
    if (std::find(slot.objects.begin(), slot.objects.end(), target) != slot.objects.end())
        return;
    willChangeValueForKey(relationship.name());
    slot.objects.push_back(target);
    markChanged(m_entity->attributes().size() + relationship.index());
    didChangeValueForKey(relationship.name());
}

// Serves to-one relationships as well, since their slot holds at most one object. Removing an
// object that is not there does nothing.
void ManagedObject::rawRemove(const RelationshipDescription& relationship, const ManagedObject* target)
{
    auto& slot = loadedSlot(relationship);
    auto it = std::find_if(slot.objects.begin(), slot.objects.end(),
        [&](const ManagedObjectRef& object) { return object.get() == target; });
    if (it == slot.objects.end())
        return;
    willChangeValueForKey(relationship.name());
    slot.objects.erase(it);
    markChanged(m_entity->attributes().size() + relationship.index());
    didChangeValueForKey(relationship.name());
}

// Both sides are updated, and partners displaced on either side let go. Take one-to-one pairs A-X
// and B-Y and link A to Y: X drops A, A takes Y, B drops Y, and Y takes A.
void ManagedObject::link(const RelationshipDescription& relationship, const ManagedObjectRef& target)
{
    if (!target)
        return;
    // The checks stand before the first write, so a refused link leaves both objects untouched.
    // The entity name must match exactly.
    if (target->m_entity->name() != relationship.destinationEntityName())
        Exception::raise(InvalidArgumentException,
            "Unacceptable type of value for to-" + String(relationship.isToMany() ? "many" : "one") + " relationship "
                + relationship.name() + ": desired " + relationship.destinationEntityName() + ", given "
                + target->m_entity->name());
    if (target->m_contextPointer != m_contextPointer)
        Exception::raise(InvalidArgumentException,
            "Illegal attempt to establish a relationship " + relationship.name()
                + " between objects in different contexts");
    // The inverse side stores this strong reference. It also keeps the object alive while former
    // partners drop theirs.
    auto self = std::static_pointer_cast<ManagedObject>(shared_from_this());
    auto* inverse = relationship.inverseRelationship();
    if (relationship.isToMany())
        rawAdd(relationship, target);
    else {
        auto& slot = loadedSlot(relationship);
        ManagedObjectRef old = slot.objects.empty() ? nullptr : slot.objects.front();
        if (old == target)
            return;
        if (old && inverse)
            old->rawRemove(*inverse, this);
        rawSetToOne(relationship, target);
    }
    if (!inverse)
        return;
    if (inverse->isToMany()) {
        target->rawAdd(*inverse, self);
        return;
    }
    // The inverse is to-one, so the target may still belong to another object. Adding child C of P
    // to Q's to-many side removes C from P before C is pointed at Q.
    auto& targetSlot = target->loadedSlot(*inverse);
    ManagedObjectRef previous = targetSlot.objects.empty() ? nullptr : targetSlot.objects.front();
    if (previous.get() == this)
        return;
    if (previous)
        previous->rawRemove(relationship, target.get());
    target->rawSetToOne(*inverse, self);
}

// Each side is removed on its own, so an object that is not linked passes through without a
// notice.
void ManagedObject::unlink(const RelationshipDescription& relationship, const ManagedObjectRef& target)
{
    if (!target)
        return;
    rawRemove(relationship, target.get());
    if (auto* inverse = relationship.inverseRelationship())
        target->rawRemove(*inverse, this);
}

void ManagedObject::setObjectForKey(const ManagedObjectRef& object, const String& key)
{
    auto& relationship = relationshipNamed(key);
    if (relationship.isToMany())
        Exception::raise(InvalidArgumentException, "The relationship " + key + " is to-many.");
    if (object) {
        link(relationship, object);
        return;
    }
    auto& slot = loadedSlot(relationship);
    if (!slot.objects.empty()) {
        // A copy, not a reference into the slot: unlink erases that entry first and still needs
        // the object for the inverse side.
        ManagedObjectRef old = slot.objects.front();
        unlink(relationship, old);
    }
}

// Works by difference: absent members are unlinked, then the given ones linked, so members that
// stay get no remove and add. Null entries are skipped by link, and duplicates count once.
void ManagedObject::setObjectsForKey(const std::vector<ManagedObjectRef>& objects, const String& key)
{
    auto& relationship = relationshipNamed(key);
    if (!relationship.isToMany())
        Exception::raise(InvalidArgumentException, "The relationship " + key + " is to-one.");
    // Copied because unlink erases from the very slot being walked.
    std::vector<ManagedObjectRef> current = loadedSlot(relationship).objects;
    for (auto& object : current) {
        if (std::find(objects.begin(), objects.end(), object) == objects.end())
            unlink(relationship, object);
    }
    for (auto& object : objects)
        link(relationship, object);
    if (!relationship.isOrdered())
        return;
    // Members now match; put them in the given order (first occurrence wins).
    std::vector<ManagedObjectRef> ordered;
    for (auto& object : objects) {
        if (object && std::find(ordered.begin(), ordered.end(), object) == ordered.end())
            ordered.push_back(object);
    }
    auto& slot = loadedSlot(relationship);
    // Linking appends, so the order may still be off. Setting [A, B] to [C, B] gives [B] after the
    // unlinking and [B, C] after the linking; this last step makes it [C, B], with a further pair
    // of notices.
    if (slot.objects == ordered)
        return;
    willChangeValueForKey(relationship.name());
    slot.objects = std::move(ordered);
    markChanged(m_entity->attributes().size() + relationship.index());
    didChangeValueForKey(relationship.name());
}

void ManagedObject::addObjectForKey(const ManagedObjectRef& object, const String& key)
{
    auto& relationship = relationshipNamed(key);
    if (!relationship.isToMany())
        Exception::raise(InvalidArgumentException, "The relationship " + key + " is to-one.");
    // Without this check a null would go unnoticed, as link ignores it.
    PF_ASSERT_PARAM(object);
    link(relationship, object);
}

// Links first, which appends a new member, then moves it into place; a present member is just
// moved. Inserting D at 1 into [A, B, C] gives [A, B, C, D] and then [A, D, B, C].
void ManagedObject::insertObjectForKey(const ManagedObjectRef& object, size_t index, const String& key)
{
    auto& relationship = relationshipNamed(key);
    if (!relationship.isOrdered())
        Exception::raise(InvalidArgumentException, "The relationship " + key + " is not ordered.");
    PF_ASSERT_PARAM(object);
    link(relationship, object);
    auto& slot = loadedSlot(relationship);
    auto it = std::find(slot.objects.begin(), slot.objects.end(), object);
    size_t from = static_cast<size_t>(it - slot.objects.begin());
    // The index is the position after the move and is cut to the last one: in a list of 3, index 9
    // becomes 2. The size is at least 1 here because the object has just been linked.
    size_t to = std::min(index, slot.objects.size() - 1);
    if (from == to)
        return;
    willChangeValueForKey(relationship.name());
    slot.objects.erase(it);
    slot.objects.insert(slot.objects.begin() + static_cast<ptrdiff_t>(to), object);
    markChanged(m_entity->attributes().size() + relationship.index());
    didChangeValueForKey(relationship.name());
}

void ManagedObject::removeObjectForKey(const ManagedObjectRef& object, const String& key)
{
    auto& relationship = relationshipNamed(key);
    if (!relationship.isToMany())
        Exception::raise(InvalidArgumentException, "The relationship " + key + " is to-one.");
    unlink(relationship, object);
}

// The whole value is checked before the relationship is touched, so one bad member changes
// nothing. Unlike setObjectsForKey, a null member raises here; none or null as the whole value
// empties the relationship.
void ManagedObject::assignRelationship(const RelationshipDescription& relationship, const Value& value)
{
    if (!relationship.isToMany()) {
        if (!value.isNoneOrNull() && !value.objectAs<ManagedObject>())
            Exception::raise(InvalidArgumentException, "A to-one relationship takes a managed object or none.");
        setObjectForKey(value.objectAs<ManagedObject>(), relationship.name());
        return;
    }
    std::vector<ManagedObjectRef> objects;
    auto take = [&](const Value& member) {
        auto object = member.objectAs<ManagedObject>();
        if (!object)
            Exception::raise(InvalidArgumentException, "A to-many relationship takes managed objects only.");
        objects.push_back(object);
    };
    if (value.isArray()) {
        for (auto& member : value.arrayValue())
            take(member);
    } else if (value.isSet()) {
        for (auto& member : value.setValue())
            take(member);
    } else if (!value.isNoneOrNull())
        Exception::raise(InvalidArgumentException, "A to-many relationship takes an array or a set of objects.");
    setObjectsForKey(objects, relationship.name());
}

std::vector<String> ManagedObject::changedPropertyNames() const
{
    std::vector<String> names;
    if (!m_entity)
        return names;
    const size_t attributeCount = m_entity->attributes().size();
    for (size_t i = 0; i < m_changed.size(); ++i) {
        if (!isChanged(i))
            continue;
        // With 3 attributes, flag 1 is attribute 1 and flag 4 is relationship 1.
        names.push_back(i < attributeCount ? m_entity->attributes()[i]->name()
                                           : m_entity->relationships()[i - attributeCount]->name());
    }
    return names;
}

Dictionary ManagedObject::changedValues() const
{
    Dictionary values;
    if (!m_entity)
        return values;
    size_t attributeCount = m_entity->attributes().size();
    for (size_t i = 0; i < m_changed.size(); ++i) {
        if (!isChanged(i))
            continue;
        if (i < attributeCount) {
            decodeStored(i);
            const Value& value = m_values[i];
            // A cleared property is entered as null, so the result tells it from one that did not
            // change.
            values.set(m_entity->attributes()[i]->name(), value.isNone() ? Value::null() : value);
        } else {
            auto& name = m_entity->relationships()[i - attributeCount]->name();
            Value value = valueForKey(name);
            values.set(name, value.isNone() ? Value::null() : value);
        }
    }
    return values;
}

// ---- Change notices ----

uint64_t ManagedObject::addChangeObserver(ChangeObserver observer)
{
    // Tokens only count up, so one that was removed does not come to name a later observer.
    uint64_t token = m_nextObserverToken++;
    m_observers.push_back({ token, std::move(observer) });
    return token;
}

void ManagedObject::removeChangeObserver(uint64_t token)
{
    std::erase_if(m_observers, [&](const Observer& observer) { return observer.token == token; });
}

void ManagedObject::willChangeValueForKey(const String& key)
{
    // Walks a copy, so a callback may add or remove observers. One removed during the round is
    // still called in that round, and one added waits for the next.
    auto observers = m_observers;
    for (auto& observer : observers)
        observer.callback(*this, key, ChangePhase::Will);
}

void ManagedObject::didChangeValueForKey(const String& key)
{
    auto observers = m_observers;
    for (auto& observer : observers)
        observer.callback(*this, key, ChangePhase::Did);
}

// Loaded values can carry one foreign key per relationship behind the attributes. With 3
// attributes and 2 relationships, entries 3 and 4 move to slots 0 and 1 and m_values shrinks to 3.
// The count check makes this run once; a second pass would wipe the loaded slots.
void ManagedObject::ensureSlots() const
{
    size_t count = m_entity->relationships().size();
    if (m_relationships.size() == count)
        return;
    size_t attributeCount = m_entity->attributes().size();
    m_relationships.assign(count, {});
    if (m_values.size() > attributeCount) {
        for (size_t i = 0; i < count && attributeCount + i < m_values.size(); ++i)
            m_relationships[i].foreignKey = m_values[attributeCount + i].int64Value();
        m_values.resize(attributeCount);
    }
}

// Each stored column has a bit in m_pendingColumns that is set until it is decoded. With bits 0
// and 2 pending, decoding slot 2 leaves bit 0.
void ManagedObject::decodeStoredSlow(size_t attributeIndex) const
{
    auto& attributes = m_entity->attributes();
    if (attributeIndex >= attributes.size() || attributeIndex >= m_values.size())
        return;
    auto& attribute = *attributes[attributeIndex];
    size_t slot = attribute.storedSlot();
    // Slots from 64 up have no bit, and shifting a 64-bit number that far is undefined, so the
    // range is tested first.
    if (slot >= 64 || !(m_pendingColumns >> slot & 1))
        return;
    m_values[attributeIndex] = PersistentStore::storedValue(m_storedColumns, attribute);
    m_pendingColumns &= ~(uint64_t(1) << slot);
    // The raw row is let go with its last pending column. Assigning a new string, unlike clear(),
    // can give the memory back.
    if (!m_pendingColumns)
        m_storedColumns = std::string();
}

void ManagedObject::decodeAllStored() const
{
    if (!m_pendingColumns)
        return;
    for (size_t i = 0; i < m_entity->attributes().size() && m_pendingColumns; ++i)
        decodeStoredSlow(i);
    // Also covers bits that no attribute's slot matched in the loop.
    dropStored();
}

// Linked objects hold strong references to each other through their slots; emptying these breaks
// the cycles that would keep them alive. The observers go too, with whatever their callbacks
// captured.
void ManagedObject::clearStorage()
{
    m_relationships.clear();
    m_observers.clear();
}

String ManagedObject::className() const
{
    if (m_entity && !m_entity->managedObjectClassName().isEmpty())
        return m_entity->managedObjectClassName();
    return "ManagedObject";
}

// Reads no property, so describing a fault does not load it.
String ManagedObject::description() const
{
    char address[32];
    snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + String(address) + "> (entity: " + (m_entity ? m_entity->name() : String("(none)"))
        + "; id: " + (m_objectID ? m_objectID->URIRepresentation().absoluteString() : String("(none)"))
        + (m_isFault ? String("; data: <fault>)") : String(")"));
}

} // namespace pf
