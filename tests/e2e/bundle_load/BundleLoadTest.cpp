// Loads the built bundle the way the host does and checks what its entry point set up.
#include "platform/log/Log.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The static handle is opened on the first call and shared by later ones; it is not closed, so the
// bundle's globals keep their values for the life of the process. A failed dlopen leaves it null,
// which the test asserts against before it looks up a symbol.
void* bundle()
{
    const char* override = std::getenv("VOXLET_BUNDLE");
    // RTLD_NOW resolves the bundle's undefined functions here, so a missing one fails the load
    // instead of a later call. RTLD_LOCAL keeps its symbols out of global lookup, which is why the
    // test reaches them through dlsym.
    static void* handle = ::dlopen(override ? override : VOXLET_BUNDLE_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// T is the type of the thing itself, not of a pointer: symbol<void()> gives a callable,
// symbol<pf::Log> the address of a variable inside the bundle. The result is null when the name is
// not found.
template <typename T> T* symbol(const char* name)
{
    return reinterpret_cast<T*>(::dlsym(bundle(), name));
}

struct Handle {
    const char* symbol;
    const char* subsystem;
    const char* category;
};

const Handle handles[] = {
    { "GVLogCategoryDefault", "com.vornel.podcasts.gvframeworks", "Podcasts" },
    { "GVLogCategoryPlayer", "com.vornel.podcasts.gvframeworks", "Player" },
    { "MTLogCategoryDefault", "com.vornel.podcasts", "Podcasts" },
    { "MTLogCategoryCloudSync", "com.vornel.podcasts", "CloudSync" },
    { "MTLogCategoryDatabase", "com.vornel.podcasts", "Database" },
    { "MTLogCategoryDownload", "com.vornel.podcasts", "Download" },
    { "MTLogCategoryPlayback", "com.vornel.podcasts", "Playback" },
    { "MTLogCategoryRemlink", "com.vornel.podcasts", "Remlink" },
    { "MTLogCategoryRemlinkRouting", "com.vornel.podcasts", "RemlinkRouting" },
    { "MTLogCategoryFeedUpdate", "com.vornel.podcasts", "FeedUpdate" },
    { "MTLogCategoryNetwork", "com.vornel.podcasts", "Network" },
    { "MTLogCategoryMetrics", "com.vornel.podcasts", "Metrics" },
    { "MTLogCategoryTalvo", "com.vornel.podcasts", "Talvo" },
    { "MTLogCategoryBridge", "com.vornel.podcasts", "Bridge" },
    { "MTLogCategoryTesting", "com.vornel.podcasts", "Testing" },
};

} // namespace

// The zero checks need a process in which voxletBundleLoad has not run yet, since the counters
// live in the bundle and it stays open.
TEST(BundleLoad, TheEntryPointRunsEachLoadHookOnce)
{
    ASSERT_TRUE(bundle()) << ::dlerror();
    auto load = symbol<void()>("voxletBundleLoad");
    auto frameworkCount = symbol<uint32_t()>("GVLogCategoriesCreationCount");
    auto libraryCount = symbol<uint32_t()>("MTLogCategoriesCreationCount");
    ASSERT_TRUE(load && frameworkCount && libraryCount);

    // Nothing runs at dlopen: no work in static initialisers.
    EXPECT_EQ(frameworkCount(), 0u);
    EXPECT_EQ(libraryCount(), 0u);
    for (const auto& handle : handles) {
        auto* log = symbol<pf::Log>(handle.symbol);
        ASSERT_TRUE(log) << handle.symbol;
        EXPECT_TRUE(log->isNull()) << handle.symbol;
    }

    // The second call must add nothing: both counters are expected to read 1, not 2.
    load();
    load();
    EXPECT_EQ(frameworkCount(), 1u);
    EXPECT_EQ(libraryCount(), 1u);
    for (const auto& handle : handles) {
        SCOPED_TRACE(handle.symbol);
        auto* log = symbol<pf::Log>(handle.symbol);
        ASSERT_FALSE(log->isNull());
        EXPECT_EQ(log->subsystem(), pf::String(handle.subsystem));
        EXPECT_EQ(log->category(), pf::String(handle.category));
    }
}
