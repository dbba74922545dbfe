/*
 * Finds, creates and links categories through predicate fetches on a context. The tree and the
 * podcast links are stored as uuid strings, so each step to a parent, a child or a podcast is a
 * new fetch by uuid. Nothing here saves: inserted records and changed keys stay pending in the
 * context until the caller saves it.
 */
#include "podcasts/Classes/Database/MTCategory.h"

#include "framework/Utilities/String+GVAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"

namespace Context = ManagedObjectContext_MTAdditions;

namespace {

// [cd] ignores case and diacritics: "cafe" also finds "Café". Both lookups by name share this
// predicate, so they agree on what counts as a match.
pf::PredicateRef predicateForName(const pf::String& name)
{
    return pf::Predicate::withFormat("%K like[cd] %@", kCategoryName, name);
}

} // namespace

std::shared_ptr<MTCategory> MTCategory::categoryForName(
    const pf::String& name, pf::ManagedObjectContext& context, bool insertIfNeeded)
{
    auto ids = Context::objectIdsInEntity(context, kMTCategoryEntityName, predicateForName(name), {});
    if (!ids.empty())
        return std::dynamic_pointer_cast<MTCategory>(context.objectWithID(ids.back()));
    if (!insertIfNeeded)
        return nullptr;
    auto category
        = std::dynamic_pointer_cast<MTCategory>(context.insertNewObjectForEntityForName(kMTCategoryEntityName));
    if (!category)
        return nullptr;
    // Children and podcast links refer to a category by its uuid, so a new one must have it before
    // anything can be attached.
    category->setUuid(String_GVAdditions::UUID());
    category->setName(name);
    return category;
}

pf::String MTCategory::categoryUuidForName(const pf::String& name, pf::ManagedObjectContext& context)
{
    auto dictionaries = Context::objectDictionariesInEntity(
        context, kMTCategoryEntityName, predicateForName(name), {}, { kCategoryName, kCategoryUuid }, false);
    if (dictionaries.empty())
        return pf::String();
    return dictionaries.back()[kCategoryUuid].stringValue();
}

std::vector<pf::ManagedObjectIDRef> MTCategory::rootCategoriesInManagedObjectContext(pf::ManagedObjectContext& context)
{
    return Context::objectIdsInEntity(
        context, kMTCategoryEntityName, pf::Predicate::withFormat("%K = nil", kCategoryParentUuid), {});
}

void MTCategory::setParentUuid(const pf::String& parentUuid)
{
    // A category that was its own parent would be listed among its own subcategories and be
    // missing from the roots.
    if (parentUuid == uuid())
        return;
    setValueForKey(pf::Value(parentUuid), kCategoryParentUuid);
}

void MTCategory::addPodcastUuid(const pf::String& podcastUuid)
{
    auto context = managedObjectContext();
    if (!context)
        return;
    // The pair is tested, not one side: a podcast may belong to several categories, and a category
    // may hold many podcasts.
    auto existing = pf::Predicate::withFormat(
        "%K == %@ AND %K == %@", kPodcastCategoryCategoryUuid, uuid(), kPodcastCategoryPodcastUuid, podcastUuid);
    if (Context::countOfObjectsInEntity(*context, kMTPodcastCategoryEntityName, existing) > 0)
        return;
    auto link = context->insertNewObjectForEntityForName(kMTPodcastCategoryEntityName);
    link->setValueForKey(pf::Value(podcastUuid), kPodcastCategoryPodcastUuid);
    link->setValueForKey(pf::Value(uuid()), kPodcastCategoryCategoryUuid);
}

std::vector<pf::ManagedObjectIDRef> MTCategory::subCategoryIds() const
{
    auto context = managedObjectContext();
    if (!context)
        return {};
    return Context::objectIdsInEntity(
        *context, kMTCategoryEntityName, pf::Predicate::withFormat("%K == %@", kCategoryParentUuid, uuid()), {});
}

// Null for a root, for a category outside a context, and for a parent uuid that no category
// carries.
pf::ManagedObjectIDRef MTCategory::parentId() const
{
    pf::String parent = parentUuid();
    auto context = managedObjectContext();
    if (parent.isNull() || !context)
        return nullptr;
    auto ids = Context::objectIdsInEntity(
        *context, kMTCategoryEntityName, pf::Predicate::withFormat("%K == %@", kCategoryUuid, parent), {});
    return ids.empty() ? nullptr : ids.back();
}

std::vector<pf::String> MTCategory::podcastUuids() const
{
    auto context = managedObjectContext();
    if (!context)
        return {};
    // Asks for the one attribute needed instead of loading the link objects.
    auto dictionaries = Context::objectDictionariesInEntity(*context, kMTPodcastCategoryEntityName,
        pf::Predicate::withFormat("%K == %@", kPodcastCategoryCategoryUuid, uuid()), {},
        { kPodcastCategoryPodcastUuid }, false);
    std::vector<pf::String> uuids;
    uuids.reserve(dictionaries.size());
    for (auto& dictionary : dictionaries)
        uuids.push_back(dictionary[kPodcastCategoryPodcastUuid].stringValue());
    return uuids;
}
