#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/SortDescriptor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Shortcuts for inserting, counting and fetching objects of an entity named by a string. Call them on the
// context's own queue; they take no lock. Fetch and count errors are logged with their sub-errors and otherwise
// swallowed: the answer is what the context answered (nullopt, or ManagedObjectContext::NotFound for a count).
namespace ManagedObjectContext_GVAdditions {

// Null when both are null; the one that is not null when only one is (that predicate itself); else first AND second.
pf::PredicateRef mergePredicate(const pf::PredicateRef&, const pf::PredicateRef&);

uint64_t countEntity(pf::ManagedObjectContext&, const pf::String& entityName, const pf::PredicateRef&);

// The listed properties of the matching objects as dictionaries (distinct ones only when asked), or, when the list
// is exactly {"objectID"}, their object ids. sortBy null: no order.
std::optional<pf::Array> copyEntityPropertiesArray(pf::ManagedObjectContext&, const std::vector<pf::String>& properties,
    const pf::String& entityName, const pf::PredicateRef&, const pf::String& sortBy, bool ascending, bool distinct);
std::optional<pf::Array> copyEntityPropertiesArray(pf::ManagedObjectContext&, const std::vector<pf::String>& properties,
    const pf::String& entityName, const pf::PredicateRef&, const pf::String& sortBy, bool ascending);
std::optional<pf::Array> copyEntityPropertyArray(pf::ManagedObjectContext&, const pf::String& property,
    const pf::String& entityName, const pf::PredicateRef&, const pf::String& sortBy, bool ascending);
// The last element of the one-property fetch (a dictionary, or an id for "objectID"); the null marker when none.
pf::Value copyEntityProperty(
    pf::ManagedObjectContext&, const pf::String& property, const pf::String& entityName, const pf::PredicateRef&);

// A new object of the entity named after the class, inserted into the context.
pf::ManagedObjectRef newByClass(pf::ManagedObjectContext&, const pf::String& className);
template <typename T> std::shared_ptr<T> newByClass(pf::ManagedObjectContext& context, const pf::String& className)
{
    return std::dynamic_pointer_cast<T>(newByClass(context, className));
}

// The ids of every match, without reading property values.
std::vector<pf::ManagedObjectIDRef> objectIDsWithPredicate(
    pf::ManagedObjectContext&, const pf::PredicateRef&, const pf::String& entityName);
// Every match with its values, in one fetch without batching.
std::vector<pf::ManagedObjectRef> unbatchedObjectsWithPredicate(
    pf::ManagedObjectContext&, const pf::PredicateRef&, const pf::String& entityName);

// The object fetch. A limit below 1 means none (the rows are then read 100 at a time); a limit of 1 to 10 answers
// objects that are not faults. Key paths listed are prefetched. nullopt after a failed fetch.
std::optional<std::vector<pf::ManagedObjectRef>> entity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors, int32_t fetchLimit,
    const std::vector<pf::String>& prefetchRelationships);
std::optional<std::vector<pf::ManagedObjectRef>> entity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const pf::String& sortBy, bool ascending, int32_t fetchLimit,
    const std::vector<pf::String>& prefetchRelationships);
std::optional<std::vector<pf::ManagedObjectRef>> entity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const pf::String& sortBy, bool ascending, int32_t fetchLimit);
std::optional<std::vector<pf::ManagedObjectRef>> entity(
    pf::ManagedObjectContext&, const pf::String& entityName, const pf::PredicateRef&);

} // namespace ManagedObjectContext_GVAdditions
