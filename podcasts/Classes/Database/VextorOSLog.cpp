/*
 * Defines the log handles as globals and fills them in from one table of categories. The load hook
 * and any early user both go through MTInitializeLogCategories, whose once flag lets createHandles
 * run to completion a single time.
 */
#include "podcasts/Classes/Database/VextorOSLog.h"

#include <atomic>
#include <mutex>

// Code that may log before the load hook has run calls MTInitializeLogCategories first.
pf::Log MTLogCategoryDefault;
pf::Log MTLogCategoryCloudSync;
pf::Log MTLogCategoryDatabase;
pf::Log MTLogCategoryDownload;
pf::Log MTLogCategoryPlayback;
pf::Log MTLogCategoryRemlink;
pf::Log MTLogCategoryRemlinkRouting;
pf::Log MTLogCategoryFeedUpdate;
pf::Log MTLogCategoryNetwork;
pf::Log MTLogCategoryMetrics;
pf::Log MTLogCategoryTalvo;
pf::Log MTLogCategoryBridge;
pf::Log MTLogCategoryTesting;

namespace {

// Shared by MTInitializeLogCategories and the load hook.
std::once_flag creationOnce;
std::atomic<uint32_t> creationCount { 0 };

void createHandles()
{
    struct Row {
        pf::Log* handle;
        const char* category;
    };
    // A new category needs a row here besides its definition and its extern declaration; without
    // the row its handle stays null.
    const Row rows[] = {
        { &MTLogCategoryDefault, "Podcasts" },
        { &MTLogCategoryCloudSync, "CloudSync" },
        { &MTLogCategoryDatabase, "Database" },
        { &MTLogCategoryDownload, "Download" },
        { &MTLogCategoryPlayback, "Playback" },
        { &MTLogCategoryRemlink, "Remlink" },
        { &MTLogCategoryRemlinkRouting, "RemlinkRouting" },
        { &MTLogCategoryFeedUpdate, "FeedUpdate" },
        { &MTLogCategoryNetwork, "Network" },
        { &MTLogCategoryMetrics, "Metrics" },
        { &MTLogCategoryTalvo, "Talvo" },
        { &MTLogCategoryBridge, "Bridge" },
        { &MTLogCategoryTesting, "Testing" },
    };
    for (const Row& row : rows)
        *row.handle = pf::Log::create("com.vornel.podcasts", row.category);
    // Counted last, so a reader that sees 1 knows that every handle is assigned.
    creationCount.fetch_add(1);
}

} // namespace

void MTInitializeLogCategories()
{
    // Concurrent callers block here until the running creation returns.
    std::call_once(creationOnce, createHandles);
}

uint32_t MTLogCategoriesCreationCount()
{
    return creationCount.load();
}

void VextorOSLog::load()
{
    MTInitializeLogCategories();
}
