/*
 * Forwards creation and fetching by class name to the context helpers, using the class name as the
 * entity name. The fetches here flatten the optional answer of those helpers to a plain vector, so
 * callers cannot tell a failed fetch from one without matches.
 */
#include "framework/Database/ManagedObject+GVAdditions.h"
#include "framework/Database/ManagedObjectContext+GVAdditions.h"

namespace ManagedObject_GVAdditions {

pf::ManagedObjectRef newObjectFromMOC(const pf::String& className, pf::ManagedObjectContext& context)
{
    return ManagedObjectContext_GVAdditions::newByClass(context, className);
}

std::vector<pf::ManagedObjectRef> fetchObjectsFromMOC(const pf::String& className, pf::ManagedObjectContext& context,
    const pf::String& predicateFormat, const std::vector<pf::Value>& arguments)
{
    auto predicate = pf::Predicate::withFormatArguments(predicateFormat, arguments);
    return ManagedObjectContext_GVAdditions::entity(context, className, predicate)
        .value_or(std::vector<pf::ManagedObjectRef>());
}

pf::ManagedObjectRef fetchObjectFromMOC(const pf::String& className, pf::ManagedObjectContext& context,
    const pf::String& predicateFormat, const std::vector<pf::Value>& arguments)
{
    auto objects = fetchObjectsFromMOC(className, context, predicateFormat, arguments);
    // Neither a sort order nor a limit is passed on. All matches are fetched to pick one, and with
    // several matches nothing here fixes which comes last; use a format that matches one object
    // where that matters.
    return objects.empty() ? nullptr : objects.back();
}

std::vector<pf::ManagedObjectRef> fetchObjectsFromMOC(const pf::String& className, pf::ManagedObjectContext& context,
    const pf::PredicateRef& predicate, const pf::String& sortBy, bool ascending, int32_t fetchLimit,
    const std::vector<pf::String>& prefetchRelationships)
{
    return ManagedObjectContext_GVAdditions::entity(
        context, className, predicate, sortBy, ascending, fetchLimit, prefetchRelationships)
        .value_or(std::vector<pf::ManagedObjectRef>());
}

} // namespace ManagedObject_GVAdditions
