#pragma once

#include "platform/foundation/Object.h"
#include "platform/log/Log.h"

#include <cstdint>

// The podcast library's unified-log handles, all under the subsystem "com.vornel.podcasts", one per category. Null
// handles until created at bundle load (or by MTInitializeLogCategories); never replaced afterwards.
extern "C" {
extern pf::Log MTLogCategoryDefault; // "Podcasts"
extern pf::Log MTLogCategoryCloudSync; // "CloudSync"
extern pf::Log MTLogCategoryDatabase; // "Database"
extern pf::Log MTLogCategoryDownload; // "Download"
extern pf::Log MTLogCategoryPlayback; // "Playback"
extern pf::Log MTLogCategoryRemlink; // "Remlink"
extern pf::Log MTLogCategoryRemlinkRouting; // "RemlinkRouting"
extern pf::Log MTLogCategoryFeedUpdate; // "FeedUpdate"
extern pf::Log MTLogCategoryNetwork; // "Network"
extern pf::Log MTLogCategoryMetrics; // "Metrics"
extern pf::Log MTLogCategoryTalvo; // "Talvo"
extern pf::Log MTLogCategoryBridge; // "Bridge"
extern pf::Log MTLogCategoryTesting; // "Testing"

// Creates the thirteen handles once per process; every caller returns after the creation has finished.
void MTInitializeLogCategories();
// How many times the creation has run in this process (0 or 1); for tests.
uint32_t MTLogCategoriesCreationCount();
}

// The library's load hook: the bundle's entry point calls load() once when it is loaded.
class VextorOSLog : public pf::Object {
public:
    static void load();
    pf::String className() const override { return "VextorOSLog"; }
};
