#pragma once

#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/SortDescriptor.h"
#include "podcasts/Classes/Database/MTUuidCache.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The library's query vocabulary on any context: saving inside a block, the fetch family, uuid look-ups through the
// context's uuid cache, dictionaries, counts and titles. Unless an operation says it waits on the context itself,
// call it from inside a perform block of the context. Fetch errors go to Error_MTAdditions::logAndThrow.
namespace ManagedObjectContext_MTAdditions {

// Saving and blocks.
bool saveInCurrentBlock(pf::ManagedObjectContext&);
// Waits on the context for the block, then saves.
void performBlockAndWaitWithSave(pf::ManagedObjectContext&, const std::function<void()>&);
std::function<void()> timedBlockForBlock(std::function<void()>);
pf::String relaventCallStackSymbolInvokingSave();
// Created (empty) in the context's user info under "uuidCache" on first use.
std::shared_ptr<MTUuidCache> uuidCache(pf::ManagedObjectContext&);

// The fetch family; every member ends in the general fetch (the last one).
std::vector<pf::ManagedObjectIDRef> objectIdsInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors);
std::vector<pf::ManagedObjectRef> objectsInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors);
std::vector<pf::ManagedObjectRef> objectsInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors, bool returnsObjectsAsFaults);
std::vector<pf::ManagedObjectRef> objectsInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors, bool returnsObjectsAsFaults,
    int64_t limit);
std::vector<pf::ManagedObjectRef> objectsInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::String>& propertiesToFetch, uint64_t batchSize);
// Values of the result type's kind; nullopt after an error (once logAndThrow has returned).
std::optional<pf::Array> _objectsInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors, pf::FetchRequestResultType,
    bool returnsObjectsAsFaults, int64_t limit);
std::optional<pf::Array> _objectsInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors, pf::FetchRequestResultType,
    bool returnsObjectsAsFaults, int64_t limit, const std::vector<pf::String>& propertiesToFetch, uint64_t batchSize);

// Look-ups by uuid.
pf::PredicateRef _predicateForUuid(const pf::String& uuid);
pf::ManagedObjectIDRef objectIdForUuid(pf::ManagedObjectContext&, const pf::String& uuid, const pf::String& entityName);
pf::ManagedObjectRef objectForUuid(pf::ManagedObjectContext&, const pf::String& uuid, const pf::String& entityName);

// Dictionaries, counts, titles.
std::vector<pf::Dictionary> objectDictionariesInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors,
    const std::vector<pf::String>& propertiesToFetch, bool includeObjectId);
std::vector<pf::Dictionary> objectDictionariesInEntity(pf::ManagedObjectContext&, const pf::String& entityName,
    const pf::PredicateRef&, const std::vector<pf::SortDescriptor>& sortDescriptors,
    const std::vector<pf::String>& propertiesToFetch, bool includeObjectId, int64_t limit, bool distinct,
    const std::vector<pf::String>& groupBy);
std::optional<pf::Dictionary> objectDictionaryForUuid(
    pf::ManagedObjectContext&, const pf::String& uuid, const pf::String& entityName);
// Empty properties: all of them.
std::optional<pf::Dictionary> objectDictionaryForUuid(pf::ManagedObjectContext&, const pf::String& uuid,
    const std::vector<pf::String>& propertiesToFetch, const pf::String& entityName);
pf::Value valueForProperty(
    pf::ManagedObjectContext&, const pf::String& property, const pf::String& objectUuid, const pf::String& entityName);
uint64_t countOfObjectsInEntity(pf::ManagedObjectContext&, const pf::String& entityName, const pf::PredicateRef&);
// Waits on the context itself; newest "pubDate" first, the null marker for a missing title.
pf::Array titlesOfObjectsInEntity(pf::ManagedObjectContext&, const pf::String& entityName, const pf::PredicateRef&);

} // namespace ManagedObjectContext_MTAdditions
