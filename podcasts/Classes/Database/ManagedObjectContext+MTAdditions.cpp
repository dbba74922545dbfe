/*
 * Wraps fetches, uuid lookups and saves on a managed object context. Fetches of whole objects or
 * ids go through the longer _objectsInEntity, which fills the context's uuid cache from fully
 * loaded objects; dictionary, count and title fetches build their own requests and leave the cache
 * alone. A uuid lookup tries the cache, then the store, and resolves the id to an object last.
 * Apart from performBlockAndWaitWithSave and titlesOfObjectsInEntity, the functions do not switch
 * queues, so the caller must already be on the context's queue.
 */
#include "platform/persistence/Expression.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"

namespace ManagedObjectContext_MTAdditions {

namespace {

    constexpr const char* uuidCacheKey = "uuidCache";
    constexpr const char* uuidKey = "uuid";

    // Neither has a uuid.
    bool isUncachedEntity(const pf::ManagedObject& object)
    {
        auto& name = object.entity().name();
        return name == kMTUPPMetadataEntityName || name == "MTTheme";
    }

    std::vector<pf::PropertyToFetch> propertyList(const std::vector<pf::String>& names)
    {
        return { names.begin(), names.end() };
    }

    // Values that are not a T are dropped, so the result can be shorter than the input; a failed
    // fetch (no array) and an empty one both give an empty vector.
    template <typename T> std::vector<std::shared_ptr<T>> objectsOf(const std::optional<pf::Array>& values)
    {
        std::vector<std::shared_ptr<T>> objects;
        if (!values)
            return objects;
        objects.reserve(values->size());
        for (auto& value : *values) {
            if (auto object = value.objectAs<T>())
                objects.push_back(std::move(object));
        }
        return objects;
    }

} // namespace

bool saveInCurrentBlock(pf::ManagedObjectContext& context)
{
    if (!context.hasChanges())
        return true;
    pf::ErrorRef error;
    if (context.save(&error))
        return true;
    Error_MTAdditions::logAndThrow(error, true, true);
    return false;
}

void performBlockAndWaitWithSave(pf::ManagedObjectContext& context, const std::function<void()>& block)
{
    // The save runs inside the same block, right after the caller's changes; if the block throws,
    // it is skipped.
    context.performBlockAndWait([&context, block = timedBlockForBlock(block)] {
        block();
        saveInCurrentBlock(context);
    });
}

std::function<void()> timedBlockForBlock(std::function<void()> block)
{
    return block;
}

pf::String relaventCallStackSymbolInvokingSave()
{
    return "<disabled>";
}

// The cache lives in the context's userInfo, so lookups on one context share it and other contexts
// have their own. An entry of another type under the key is replaced.
std::shared_ptr<MTUuidCache> uuidCache(pf::ManagedObjectContext& context)
{
    if (auto* value = context.userInfo().get(uuidCacheKey)) {
        if (auto cache = value->objectAs<MTUuidCache>())
            return cache;
    }
    auto cache = std::make_shared<MTUuidCache>();
    context.userInfo().set(uuidCacheKey, pf::Value(cache));
    return cache;
}

// An absent result means the fetch failed, an empty array that nothing matched; callers that go
// through objectsOf merge the two.
std::optional<pf::Array> _objectsInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors,
    pf::FetchRequestResultType resultType, bool returnsObjectsAsFaults, int64_t limit,
    const std::vector<pf::String>& propertiesToFetch, uint64_t batchSize)
{
    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    request.setResultType(resultType);
    request.setSortDescriptors(sortDescriptors);
    // A negative limit must not wrap to a huge unsigned number: -1 and 0 are both sent as 0, 20 as
    // 20.
    request.setFetchLimit(limit > 0 ? uint64_t(limit) : 0);
    request.setFetchBatchSize(batchSize);
    if (!propertiesToFetch.empty())
        request.setPropertiesToFetch(propertyList(propertiesToFetch));
    if (resultType == pf::FetchRequestResultType::ManagedObject)
        request.setReturnsObjectsAsFaults(returnsObjectsAsFaults);

    pf::ErrorRef error;
    auto results = context.executeFetchRequest(request, &error);
    if (!results) {
        Error_MTAdditions::logAndThrow(error, true);
        return std::nullopt;
    }
    // Only fully loaded objects feed the cache: reading uuid from a fault would load its row,
    // which the caller asked to avoid.
    if (resultType == pf::FetchRequestResultType::ManagedObject && !returnsObjectsAsFaults) {
        static const auto* key = new pf::String(uuidKey);
        auto cache = uuidCache(context);
        // A fetch's objects are nearly always of one entity: whether it is cached is decided once per entity.
        const pf::EntityDescription* lastEntity = nullptr;
        bool cached = false;
        for (auto& value : *results) {
            auto object = value.objectAs<pf::ManagedObject>();
            if (!object)
                continue;
            // Comparing addresses is enough to spot a change: for rows of entities A, A, B the
            // check below runs twice, for the first A and for B.
            if (&object->entity() != lastEntity) {
                lastEntity = &object->entity();
                // Checking the attribute first keeps the uuid read below from asking an entity for
                // a key it lacks.
                cached = !isUncachedEntity(*object) && lastEntity->attribute(*key);
            }
            if (cached)
                cache->setObject(object->objectID(), object->stringForKey(*key));
        }
    }
    return results;
}

std::optional<pf::Array> _objectsInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors,
    pf::FetchRequestResultType resultType, bool returnsObjectsAsFaults, int64_t limit)
{
    return _objectsInEntity(
        context, entityName, predicate, sortDescriptors, resultType, returnsObjectsAsFaults, limit, {}, 0);
}

std::vector<pf::ManagedObjectIDRef> objectIdsInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors)
{
    // The false has no effect here: for ids, neither the fault setting nor the cache filling is
    // reached.
    return objectsOf<pf::ManagedObjectID>(_objectsInEntity(
        context, entityName, predicate, sortDescriptors, pf::FetchRequestResultType::ManagedObjectID, false, 0));
}

std::vector<pf::ManagedObjectRef> objectsInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors)
{
    return objectsInEntity(context, entityName, predicate, sortDescriptors, false, 0);
}

std::vector<pf::ManagedObjectRef> objectsInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors,
    bool returnsObjectsAsFaults)
{
    return objectsInEntity(context, entityName, predicate, sortDescriptors, returnsObjectsAsFaults, 0);
}

std::vector<pf::ManagedObjectRef> objectsInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors,
    bool returnsObjectsAsFaults, int64_t limit)
{
    return objectsOf<pf::ManagedObject>(_objectsInEntity(context, entityName, predicate, sortDescriptors,
        pf::FetchRequestResultType::ManagedObject, returnsObjectsAsFaults, limit));
}

std::vector<pf::ManagedObjectRef> objectsInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::String>& propertiesToFetch, uint64_t batchSize)
{
    // Rows are requested as faults, so this variant does not fill the uuid cache.
    return objectsOf<pf::ManagedObject>(_objectsInEntity(context, entityName, predicate, {},
        pf::FetchRequestResultType::ManagedObject, true, 0, propertiesToFetch, batchSize));
}

pf::PredicateRef _predicateForUuid(const pf::String& uuid)
{
    return pf::Predicate::withFormat("uuid = %@", uuid);
}

// Looks in the cache first and asks the store only on a miss. The cache is keyed by uuid alone, so
// entityName matters only for the store query, and uuids must be unique across entities.
pf::ManagedObjectIDRef objectIdForUuid(
    pf::ManagedObjectContext& context, const pf::String& uuid, const pf::String& entityName)
{
    if (uuid.isNull())
        return nullptr;
    auto cache = uuidCache(context);
    if (auto cached = cache->objectForKey(uuid))
        return cached;
    auto ids = objectIdsInEntity(context, entityName, _predicateForUuid(uuid), {});
    if (ids.empty())
        return nullptr;
    auto& objectID = ids.front();
    // A temporary id is replaced when its object is first saved, so caching it would leave an
    // entry that no longer matches.
    if (!objectID->isTemporaryID())
        cache->setObject(objectID, uuid);
    return objectID;
}

// Resolves the uuid in two steps, id then object, and keeps a second query in reserve because a
// cached id may point to an object that has since been deleted.
pf::ManagedObjectRef objectForUuid(
    pf::ManagedObjectContext& context, const pf::String& uuid, const pf::String& entityName)
{
    auto objectID = objectIdForUuid(context, uuid, entityName);
    if (!objectID)
        return nullptr;
    pf::ErrorRef error;
    auto object = context.existingObjectWithID(objectID, &error);
    if (!object && error)
        Error_MTAdditions::logAndThrow(error, false);
    if (object)
        return object;
    // A stale cached id: ask the store by uuid.
    auto objects = objectsInEntity(context, entityName, _predicateForUuid(uuid), {}, false);
    // When it finds the object, the fetch above has also overwritten the stale cache entry,
    // because it loads full objects.
    return objects.empty() ? nullptr : objects.front();
}

// Builds its own request because it needs a computed column, distinct rows and grouping, which
// _objectsInEntity does not offer. If logAndThrow returns, a failed fetch gives an empty result,
// the same as no match.
std::vector<pf::Dictionary> objectDictionariesInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors,
    const std::vector<pf::String>& propertiesToFetch, bool includeObjectId, int64_t limit, bool distinct,
    const std::vector<pf::String>& groupBy)
{
    auto properties = propertyList(propertiesToFetch);
    // The id is not a stored attribute, so it is added as a computed column that evaluates to the
    // row's own object.
    if (includeObjectId)
        properties.emplace_back("objectID", pf::Expression::evaluatedObject(), pf::AttributeType::ObjectID);

    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    request.setSortDescriptors(sortDescriptors);
    request.setPropertiesToFetch(std::move(properties));
    request.setFetchLimit(limit > 0 ? uint64_t(limit) : 0);
    request.setResultType(pf::FetchRequestResultType::Dictionary);
    request.setReturnsDistinctResults(distinct);
    if (!groupBy.empty())
        request.setPropertiesToGroupBy(propertyList(groupBy));

    pf::ErrorRef error;
    auto results = context.executeFetchRequest(request, &error);
    std::vector<pf::Dictionary> dictionaries;
    if (!results) {
        Error_MTAdditions::logAndThrow(error, true);
        return dictionaries;
    }
    dictionaries.reserve(results->size());
    for (auto& value : *results)
        dictionaries.push_back(value.dictionaryValue());
    return dictionaries;
}

std::vector<pf::Dictionary> objectDictionariesInEntity(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const std::vector<pf::SortDescriptor>& sortDescriptors,
    const std::vector<pf::String>& propertiesToFetch, bool includeObjectId)
{
    return objectDictionariesInEntity(
        context, entityName, predicate, sortDescriptors, propertiesToFetch, includeObjectId, 0, false, {});
}

std::optional<pf::Dictionary> objectDictionaryForUuid(pf::ManagedObjectContext& context, const pf::String& uuid,
    const std::vector<pf::String>& propertiesToFetch, const pf::String& entityName)
{
    auto dictionaries
        = objectDictionariesInEntity(context, entityName, _predicateForUuid(uuid), {}, propertiesToFetch, false);
    if (dictionaries.empty())
        return std::nullopt;
    // With several rows for one uuid the last is taken; the request has no sort order, so which
    // one that is stays unspecified.
    return dictionaries.back();
}

std::optional<pf::Dictionary> objectDictionaryForUuid(
    pf::ManagedObjectContext& context, const pf::String& uuid, const pf::String& entityName)
{
    return objectDictionaryForUuid(context, uuid, {}, entityName);
}

pf::Value valueForProperty(pf::ManagedObjectContext& context, const pf::String& property, const pf::String& objectUuid,
    const pf::String& entityName)
{
    // A none value stands for several cases: an empty argument, no such object, or a dictionary
    // that lacks the property.
    if (property.isEmpty() || objectUuid.isEmpty())
        return {};
    auto dictionary = objectDictionaryForUuid(context, objectUuid, { property }, entityName);
    if (!dictionary)
        return {};
    auto* value = dictionary->get(property);
    return value ? *value : pf::Value();
}

uint64_t countOfObjectsInEntity(
    pf::ManagedObjectContext& context, const pf::String& entityName, const pf::PredicateRef& predicate)
{
    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    request.setReturnsDistinctResults(true);
    request.setPropertiesToFetch({ uuidKey });
    pf::ErrorRef error;
    auto count = context.countForFetchRequest(request, &error);
    // Called even after a successful count, so logAndThrow has to accept a null error.
    Error_MTAdditions::logAndThrow(error, true);
    return count;
}

pf::Array titlesOfObjectsInEntity(
    pf::ManagedObjectContext& context, const pf::String& entityName, const pf::PredicateRef& predicate)
{
    pf::Array titles;
    // Unlike the other fetches, this one enters the context's queue itself; waiting keeps the
    // captured references valid until the titles are filled.
    context.performBlockAndWait([&] {
        pf::FetchRequest request(entityName);
        request.setPredicate(predicate);
        // Newest first; the entity therefore needs a pubDate attribute besides title.
        request.setSortDescriptors({ { "pubDate", false } });
        pf::ErrorRef error;
        auto results = context.executeFetchRequest(request, &error);
        if (results) {
            for (auto& value : *results) {
                auto object = value.objectAs<pf::ManagedObject>();
                auto title = object ? object->stringForKey("title") : pf::String();
                // A missing title becomes a null entry instead of being skipped, so positions
                // match the fetched rows: titles A, none, C give three entries with null in the
                // middle.
                titles.push_back(title.isNull() ? pf::Value::null() : pf::Value(title));
            }
        }
        Error_MTAdditions::logAndThrow(error, true);
    });
    return titles;
}

} // namespace ManagedObjectContext_MTAdditions
