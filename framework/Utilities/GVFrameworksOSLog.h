#pragma once

#include "platform/foundation/Object.h"
#include "platform/log/Log.h"

#include <cstdint>

// The framework's unified-log handles (subsystem "com.vornel.podcasts.gvframeworks"): category "Podcasts" for the
// framework at large, "Player" for the player engine. Null handles until created at bundle load.
extern "C" pf::Log GVLogCategoryDefault;
extern "C" pf::Log GVLogCategoryPlayer;

// Creates both handles, once per process; a later call returns at once.
extern "C" void GVInitializeLogCategories();
// How many times the creation has run in this process (0 or 1); for tests.
extern "C" uint32_t GVLogCategoriesCreationCount();

// The framework's load hook: the bundle's entry point calls load() once when it is loaded.
class GVFrameworksOSLog : public pf::Object {
public:
    static void load();
    pf::String className() const override { return "GVFrameworksOSLog"; }
};
