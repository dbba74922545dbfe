#pragma once

#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <memory>
#include <vector>

// Entity "MTCategory" and the class-less link entity "MTPodcastCategory", with their published keys.
inline constexpr const char* kMTCategoryEntityName = "MTCategory";
inline constexpr const char* kCategoryName = "name";
inline constexpr const char* kCategoryUuid = "uuid";
inline constexpr const char* kCategoryParentUuid = "parentUuid";
inline constexpr const char* kCategoryStoreId = "storeId";

inline constexpr const char* kMTPodcastCategoryEntityName = "MTPodcastCategory";
inline constexpr const char* kPodcastCategoryPodcastUuid = "podcastUuid";
inline constexpr const char* kPodcastCategoryCategoryUuid = "categoryUuid";

// A store category; categories form a tree by parentUuid, and link to podcasts through "MTPodcastCategory" records.
// Operations run on the queue of the context that owns the category (the class operations on the one they get).
class MTCategory : public pf::ManagedObject {
public:
    // Matches the name with LIKE[cd], so "*" and "?" in it are wildcards; of several matches the last in fetch
    // order wins. With insert, a category of that name is made when none matches.
    static std::shared_ptr<MTCategory> categoryForName(
        const pf::String& name, pf::ManagedObjectContext&, bool insertIfNeeded);
    static pf::String categoryUuidForName(const pf::String& name, pf::ManagedObjectContext&);
    static std::vector<pf::ManagedObjectIDRef> rootCategoriesInManagedObjectContext(pf::ManagedObjectContext&);

    pf::String name() const { return stringForKey(kCategoryName); }
    void setName(const pf::String& value) { setValueForKey(pf::Value(value), kCategoryName); }
    pf::String uuid() const { return stringForKey(kCategoryUuid); }
    void setUuid(const pf::String& value) { setValueForKey(pf::Value(value), kCategoryUuid); }
    pf::String parentUuid() const { return stringForKey(kCategoryParentUuid); }
    // A category is never its own parent: its own uuid is refused.
    void setParentUuid(const pf::String&);
    int64_t storeId() const { return integerForKey(kCategoryStoreId).value_or(0); }
    void setStoreId(int64_t value) { setValueForKey(pf::Value(value), kCategoryStoreId); }
    int64_t parentStoreId() const { return integerForKey("parentStoreId").value_or(0); }
    void setParentStoreId(int64_t value) { setValueForKey(pf::Value(value), "parentStoreId"); }

    // Links the podcast once; a second call for the same uuid adds nothing.
    void addPodcastUuid(const pf::String& podcastUuid);
    std::vector<pf::ManagedObjectIDRef> subCategoryIds() const;
    pf::ManagedObjectIDRef parentId() const;
    // The uuids of the linked podcasts, in fetch order.
    std::vector<pf::String> podcastUuids() const;
};
