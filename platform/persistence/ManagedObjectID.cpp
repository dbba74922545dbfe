/*
 * Draws identities for persistent objects and gives them a URI, an equality and a hash. A nonzero
 * temporary number marks an id as temporary, and those three branch on it before they look at the
 * row key. The hash of a permanent id uses only fields that isEqual() compares, so equal ids hash
 * alike.
 */
#include "platform/persistence/ManagedObjectID.h"

#include "platform/persistence/EntityDescription.h"

#include <atomic>

namespace pf {

ManagedObjectID::ManagedObjectID(const EntityDescription& entity, std::weak_ptr<PersistentStore> store,
    std::shared_ptr<const String> storeIdentifier, int64_t primaryKey, uint64_t temporaryNumber)
    : m_entity(&entity)
    , m_store(std::move(store))
    , m_storeIdentifier(std::move(storeIdentifier))
    , m_primaryKey(primaryKey)
    , m_temporaryNumber(temporaryNumber)
{
}

ManagedObjectIDRef ManagedObjectID::temporary(const EntityDescription& entity)
{
    // The increment comes before the value is taken, so the first number is 1; 0 is what marks an
    // id as permanent.
    static std::atomic<uint64_t> counter { 0 };
    return std::make_shared<ManagedObjectID>(entity, std::weak_ptr<PersistentStore>(), nullptr, 0, ++counter);
}

const String& ManagedObjectID::storeIdentifier() const
{
    static const String none;
    return m_storeIdentifier ? *m_storeIdentifier : none;
}

const String& ManagedObjectID::entityName() const
{
    return m_entity->name();
}

URL ManagedObjectID::URIRepresentation() const
{
    if (isTemporaryID())
        return URL::fromString("x-objectstore:///" + entityName() + "/t" + String::number(m_temporaryNumber));
    return URL::fromString(
        "x-objectstore://" + storeIdentifier() + "/" + entityName() + "/p" + String::number(m_primaryKey));
}

bool ManagedObjectID::isEqual(const ManagedObjectID& other) const
{
    if (this == &other)
        return true;
    // Temporary ids are equal only as the same instance, which the test above has settled.
    if (isTemporaryID() || other.isTemporaryID())
        return false;
    return m_primaryKey == other.m_primaryKey && entityName() == other.entityName()
        && storeIdentifier() == other.storeIdentifier();
}

size_t ManagedObjectID::hashValue() const
{
    if (isTemporaryID())
        return std::hash<uint64_t>()(m_temporaryNumber) ^ 0x9e3779b97f4a7c15ull;
    // The store identifier stays out: equal keys in two stores collide, and isEqual() tells them
    // apart.
    return std::hash<int64_t>()(m_primaryKey) * 31 + entityName().hash();
}

String ManagedObjectID::description() const
{
    return "<ManagedObjectID: " + URIRepresentation().absoluteString() + ">";
}

} // namespace pf
