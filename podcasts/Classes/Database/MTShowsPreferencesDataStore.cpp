/*
 * Stores the shows list's sort order as a word in the shared suite and turns it into sort
 * descriptors when asked. Nothing is cached here: reading goes from suite to word to number to
 * descriptors, so a change made elsewhere in the suite is picked up on the next call. The two
 * conversion helpers must stay in step, since a word written by one is read by the other.
 */
#include "podcasts/Classes/Database/MTShowsPreferencesDataStore.h"

#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPreferences.h"

#include <mutex>

std::shared_ptr<MTShowsPreferencesDataStore> MTShowsPreferencesDataStore::sharedInstance()
{
    static std::once_flag once;
    // Held through a pointer that is never deleted, so the instance outlives static destruction;
    // plain new is needed because make_shared cannot reach the private constructor.
    static std::shared_ptr<MTShowsPreferencesDataStore>* instance;
    std::call_once(
        once, [] { instance = new std::shared_ptr<MTShowsPreferencesDataStore>(new MTShowsPreferencesDataStore); });
    return *instance;
}

int64_t MTShowsPreferencesDataStore::sortOrder() const
{
    return _sortTypeForString(MTPreferences::sharedUserDefaults()->stringForKey(kShowsSortOrderKey));
}

void MTShowsPreferencesDataStore::setSortOrder(int64_t sortType)
{
    auto shared = MTPreferences::sharedUserDefaults();
    shared->setString(_stringForSortType(sortType), kShowsSortOrderKey);
    shared->synchronize();
}

std::vector<pf::SortDescriptor> MTShowsPreferencesDataStore::sortDescriptors() const
{
    return sortDescriptorsForSortType(sortOrder());
}

std::vector<pf::SortDescriptor> MTShowsPreferencesDataStore::sortDescriptorsForSortType(int64_t sortType)
{
    switch (sortType) {
    case kMTShowsSortTypeManual:
        return MTPodcast::sortDescriptorsForManualOrder();
    case kMTShowsSortTypeAdded:
        return MTPodcast::sortDescriptorsForDateAdded();
    case kMTShowsSortTypeUpdated:
        return MTPodcast::sortDescriptorsForRecentlyUpdated();
    default:
        return MTPodcast::sortDescriptorsForTitle();
    }
}

int64_t MTShowsPreferencesDataStore::_sortTypeForString(const pf::String& word)
{
    if (word == "added")
        return kMTShowsSortTypeAdded;
    if (word == "manual")
        return kMTShowsSortTypeManual;
    if (word == "title")
        return kMTShowsSortTypeTitle;
    if (word == "updated")
        return kMTShowsSortTypeUpdated;
    return kMTShowsSortTypeTitle;
}

pf::String MTShowsPreferencesDataStore::_stringForSortType(int64_t sortType)
{
    switch (sortType) {
    case kMTShowsSortTypeManual:
        return "manual";
    case kMTShowsSortTypeAdded:
        return "added";
    case kMTShowsSortTypeUpdated:
        return "updated";
    // Unknown numbers are still stored as a valid word: saving 7 writes "title", which reads back
    // as 2.
    default:
        return "title";
    }
}
