/*
 * Declares the conversion chain between a stored sort word, its number and the sort descriptors
 * for the shows list. The conversions are static and need no instance; the accessors work on the
 * shared suite.
 */
#pragma once

#include "platform/foundation/Object.h"
#include "platform/persistence/SortDescriptor.h"

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr const char* kShowsSortOrderKey = "kShowsSortOrderKey";

// Callers pass these numbers around, but the suite keeps words instead, so renumbering leaves
// saved orders readable.
inline constexpr int64_t kMTShowsSortTypeManual = 0;
inline constexpr int64_t kMTShowsSortTypeAdded = 1;
inline constexpr int64_t kMTShowsSortTypeTitle = 2;
inline constexpr int64_t kMTShowsSortTypeUpdated = 3;

// The user's order of the shows list, kept in the shared suite as a word.
class MTShowsPreferencesDataStore : public pf::Object {
public:
    static std::shared_ptr<MTShowsPreferencesDataStore> sharedInstance();

    int64_t sortOrder() const;
    void setSortOrder(int64_t);
    std::vector<pf::SortDescriptor> sortDescriptors() const;

    static std::vector<pf::SortDescriptor> sortDescriptorsForSortType(int64_t);
    static int64_t _sortTypeForString(const pf::String&);
    static pf::String _stringForSortType(int64_t);

    pf::String className() const override { return "MTShowsPreferencesDataStore"; }

private:
    MTShowsPreferencesDataStore() = default;
};
