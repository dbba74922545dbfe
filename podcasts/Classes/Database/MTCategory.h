#pragma once

#include "platform/persistence/ManagedObject.h"

// Entity "MTCategory" and the class-less link entity "MTPodcastCategory", with their published keys.
inline constexpr const char* kMTCategoryEntityName = "MTCategory";
inline constexpr const char* kCategoryName = "name";
inline constexpr const char* kCategoryUuid = "uuid";
inline constexpr const char* kCategoryParentUuid = "parentUuid";
inline constexpr const char* kCategoryStoreId = "storeId";

inline constexpr const char* kMTPodcastCategoryEntityName = "MTPodcastCategory";
inline constexpr const char* kPodcastCategoryPodcastUuid = "podcastUuid";
inline constexpr const char* kPodcastCategoryCategoryUuid = "categoryUuid";

// A store category; categories form a tree by parentUuid. The class adds no state.
class MTCategory : public pf::ManagedObject {
};
