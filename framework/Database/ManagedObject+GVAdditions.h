#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/Predicate.h"

#include <cstdint>
#include <optional>
#include <vector>

// Class operations of a managed object class, for the entity that carries the class's name. The class is passed
// by name (className); the typed templates cast the answers to the class. Call them on the context's queue.
namespace ManagedObject_GVAdditions {

pf::ManagedObjectRef newObjectFromMOC(const pf::String& className, pf::ManagedObjectContext&);
// The last match of the format, or null for no match and for a failed fetch.
pf::ManagedObjectRef fetchObjectFromMOC(const pf::String& className, pf::ManagedObjectContext&,
    const pf::String& predicateFormat, const std::vector<pf::Value>& arguments = {});
std::vector<pf::ManagedObjectRef> fetchObjectsFromMOC(const pf::String& className, pf::ManagedObjectContext&,
    const pf::String& predicateFormat, const std::vector<pf::Value>& arguments = {});
std::vector<pf::ManagedObjectRef> fetchObjectsFromMOC(const pf::String& className, pf::ManagedObjectContext&,
    const pf::PredicateRef&, const pf::String& sortBy, bool ascending, int32_t fetchLimit,
    const std::vector<pf::String>& prefetchRelationships = {});

template <typename T>
std::shared_ptr<T> newObjectFromMOC(const pf::String& className, pf::ManagedObjectContext& context)
{
    return std::dynamic_pointer_cast<T>(newObjectFromMOC(className, context));
}

} // namespace ManagedObject_GVAdditions
