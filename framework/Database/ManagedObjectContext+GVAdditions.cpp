/*
 * Builds fetch requests for an entity, runs them on the given context and converts the answers.
 * Apart from the count, the fetches pass through execute(), which logs a failure and answers
 * nullopt; each caller then either passes that on or turns it into an empty result. The shorter
 * overloads fill in defaults and end in the longest one of their name, so a change to how requests
 * are built belongs there. No state is kept between calls.
 */
#include "framework/Database/ManagedObjectContext+GVAdditions.h"
#include "framework/Utilities/Error+GrafelExtras.h"
#include "platform/persistence/FetchRequest.h"

namespace ManagedObjectContext_GVAdditions {

namespace {

    // Used when no limit is set: rows come in portions of this size, while the number of results
    // stays uncapped.
    constexpr uint64_t unlimitedBatchSize = 100;
    // Up to this limit objects are fetched with their values filled in; above it they may come as
    // faults that load on first use.
    constexpr int32_t largestUnfaultedLimit = 10;

    // Accepts null, because a failing call may leave no error object; nothing is logged then.
    void logFailure(const pf::ErrorRef& error)
    {
        if (error)
            Error_GrafelExtras::logRecursively(*error);
    }

    std::optional<pf::Array> execute(pf::ManagedObjectContext& context, const pf::FetchRequest& request)
    {
        pf::ErrorRef error;
        auto answer = context.executeFetchRequest(request, &error);
        if (!answer)
            logFailure(error);
        return answer;
    }

    // Values that are not managed objects are left out, so the result can be shorter than the
    // answer.
    std::vector<pf::ManagedObjectRef> objectsOf(const pf::Array& values)
    {
        std::vector<pf::ManagedObjectRef> objects;
        objects.reserve(values.size());
        for (auto& value : values) {
            if (auto object = std::dynamic_pointer_cast<pf::ManagedObject>(value.objectValue()))
                objects.push_back(std::move(object));
        }
        return objects;
    }

} // namespace

// Null stands for no condition, so merging it with a predicate gives back that predicate, and two
// nulls give null.
pf::PredicateRef mergePredicate(const pf::PredicateRef& first, const pf::PredicateRef& second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    return pf::Predicate::andPredicate({ first, second });
}

uint64_t countEntity(pf::ManagedObjectContext& context, const pf::String& entityName, const pf::PredicateRef& predicate)
{
    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    pf::ErrorRef error;
    uint64_t count = context.countForFetchRequest(request, &error);
    // On failure NotFound itself is returned. Callers must compare with it before they use the
    // answer as a number.
    if (count == pf::ManagedObjectContext::NotFound)
        logFailure(error);
    return count;
}

std::optional<pf::Array> copyEntityPropertiesArray(pf::ManagedObjectContext& context,
    const std::vector<pf::String>& properties, const pf::String& entityName, const pf::PredicateRef& predicate,
    const pf::String& sortBy, bool ascending, bool distinct)
{
    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    // The object ID is not a property of the entity that a dictionary row could be asked for, so
    // it gets its own result type. This holds only when it is the sole name in the list, and
    // distinct has no effect on this path.
    if (properties.size() == 1 && properties.front() == "objectID")
        request.setResultType(pf::FetchRequestResultType::ManagedObjectID);
    else {
        request.setResultType(pf::FetchRequestResultType::Dictionary);
        request.setPropertiesToFetch(std::vector<pf::PropertyToFetch>(properties.begin(), properties.end()));
        request.setReturnsDistinctResults(distinct);
    }
    // Without a sort key the order of the rows is left open, and ascending is ignored.
    if (!sortBy.isNull())
        request.setSortDescriptors({ pf::SortDescriptor(sortBy, ascending) });
    return execute(context, request);
}

std::optional<pf::Array> copyEntityPropertiesArray(pf::ManagedObjectContext& context,
    const std::vector<pf::String>& properties, const pf::String& entityName, const pf::PredicateRef& predicate,
    const pf::String& sortBy, bool ascending)
{
    return copyEntityPropertiesArray(context, properties, entityName, predicate, sortBy, ascending, false);
}

std::optional<pf::Array> copyEntityPropertyArray(pf::ManagedObjectContext& context, const pf::String& property,
    const pf::String& entityName, const pf::PredicateRef& predicate, const pf::String& sortBy, bool ascending)
{
    return copyEntityPropertiesArray(context, { property }, entityName, predicate, sortBy, ascending);
}

// Answers the last row, or an empty value both for no match and for a failed fetch. A row is an
// object ID when the property is "objectID"; otherwise it is a dictionary holding the property,
// not the bare value.
pf::Value copyEntityProperty(pf::ManagedObjectContext& context, const pf::String& property,
    const pf::String& entityName, const pf::PredicateRef& predicate)
{
    // The false is a filler: with a null sort key the direction is not read.
    auto values = copyEntityPropertyArray(context, property, entityName, predicate, pf::String(), false);
    if (!values || values->empty())
        return pf::Value();
    return values->back();
}

pf::ManagedObjectRef newByClass(pf::ManagedObjectContext& context, const pf::String& className)
{
    return context.insertNewObjectForEntityForName(className);
}

std::vector<pf::ManagedObjectIDRef> objectIDsWithPredicate(
    pf::ManagedObjectContext& context, const pf::PredicateRef& predicate, const pf::String& entityName)
{
    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    request.setResultType(pf::FetchRequestResultType::ManagedObjectID);
    // Only the identifiers are wanted, so the property values need not be loaded.
    request.setIncludesPropertyValues(false);
    std::vector<pf::ManagedObjectIDRef> ids;
    // A failed fetch leaves the list empty, just like a fetch without matches; only the log shows
    // the difference.
    if (auto values = execute(context, request)) {
        ids.reserve(values->size());
        for (auto& value : *values) {
            if (auto id = std::dynamic_pointer_cast<pf::ManagedObjectID>(value.objectValue()))
                ids.push_back(std::move(id));
        }
    }
    return ids;
}

std::vector<pf::ManagedObjectRef> unbatchedObjectsWithPredicate(
    pf::ManagedObjectContext& context, const pf::PredicateRef& predicate, const pf::String& entityName)
{
    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    // Callers go through the whole list, so the values are loaded with the fetch instead of by a
    // separate trip for each object.
    request.setReturnsObjectsAsFaults(false);
    auto values = execute(context, request);
    return values ? objectsOf(*values) : std::vector<pf::ManagedObjectRef>();
}

std::optional<std::vector<pf::ManagedObjectRef>> entity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors, int32_t fetchLimit,
    const std::vector<pf::String>& prefetchRelationships)
{
    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    request.setSortDescriptors(sortDescriptors);
    if (!prefetchRelationships.empty())
        request.setRelationshipKeyPathsForPrefetching(prefetchRelationships);
    // Limit 0 or below means no limit and sets the batch size of 100. Limit 5 fetches at most five
    // objects with their values filled in; limit 50 fetches at most fifty and leaves faults
    // allowed.
    if (fetchLimit < 1)
        request.setFetchBatchSize(unlimitedBatchSize);
    else {
        if (fetchLimit <= largestUnfaultedLimit)
            request.setReturnsObjectsAsFaults(false);
        // The limit is at least 1 in this branch, so the cast to unsigned cannot wrap a negative
        // number into a huge one.
        request.setFetchLimit(static_cast<uint64_t>(fetchLimit));
    }
    auto values = execute(context, request);
    // Kept apart from an empty vector, so that callers can tell a failed fetch from one without
    // matches.
    if (!values)
        return std::nullopt;
    return objectsOf(*values);
}

std::optional<std::vector<pf::ManagedObjectRef>> entity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const pf::String& sortBy, bool ascending, int32_t fetchLimit,
    const std::vector<pf::String>& prefetchRelationships)
{
    std::vector<pf::SortDescriptor> sortDescriptors;
    // A null key leaves the descriptor list empty, which asks for no order at all.
    if (!sortBy.isNull())
        sortDescriptors.emplace_back(sortBy, ascending);
    return entity(context, entityName, predicate, sortDescriptors, fetchLimit, prefetchRelationships);
}

std::optional<std::vector<pf::ManagedObjectRef>> entity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const pf::String& sortBy, bool ascending, int32_t fetchLimit)
{
    return entity(context, entityName, predicate, sortBy, ascending, fetchLimit, {});
}

std::optional<std::vector<pf::ManagedObjectRef>> entity(
    pf::ManagedObjectContext& context, const pf::String& entityName, const pf::PredicateRef& predicate)
{
    // The limit of 0 selects the batched fetch without a cap, and the null key makes the sort
    // direction irrelevant.
    return entity(context, entityName, predicate, pf::String(), false, 0, {});
}

} // namespace ManagedObjectContext_GVAdditions
