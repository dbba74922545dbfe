/*
 * Fills two global log handles under a once flag, so explicit initialization and the load hook can
 * both run in any order.
 */
#include "framework/Utilities/GVFrameworksOSLog.h"

#include <atomic>
#include <mutex>

pf::Log GVLogCategoryDefault;
pf::Log GVLogCategoryPlayer;

namespace {

// Shared by GVInitializeLogCategories and the load hook.
std::once_flag creationOnce;
std::atomic<uint32_t> creationCount { 0 };

constexpr const char* subsystem = "com.vornel.podcasts.gvframeworks";

} // namespace

void GVInitializeLogCategories()
{
    // A thread arriving during creation waits here until both handles are assigned, so neither is
    // seen half set after the call returns.
    std::call_once(creationOnce, [] {
        GVLogCategoryDefault = pf::Log::create(subsystem, "Podcasts");
        GVLogCategoryPlayer = pf::Log::create(subsystem, "Player");
        creationCount.fetch_add(1);
    });
}

uint32_t GVLogCategoriesCreationCount()
{
    return creationCount.load();
}

void GVFrameworksOSLog::load()
{
    GVInitializeLogCategories();
}
