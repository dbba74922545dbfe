/*
 * Finds the bundle's path, then opens it and runs its entry function under a once flag, keeping
 * the outcome for later calls.
 */
#include "tools/voxlet-host/BundleLoader.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

#ifndef VOXLET_BUNDLE_DIR
#define VOXLET_BUNDLE_DIR ""
#endif

std::string BundleLoader::bundlePath()
{
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("VOXLET_BUNDLE"); path && *path)
        return path;
    std::string directory = VOXLET_BUNDLE_DIR;
    if (directory.empty())
        return "voxlet.so";
    return directory + "/voxlet.so";
}

bool BundleLoader::load(const std::string& path, std::string& error)
{
    // The first call's path decides: later calls, even with another path, get the same result and
    // reason.
    static std::once_flag once;
    static bool loaded = false;
    static std::string failure;
    std::call_once(once, [&] {
        // RTLD_NOW makes unresolved functions fail here, not at first use.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            const char* reason = dlerror();
            failure = "cannot load bundle " + path + ": " + (reason ? reason : "unknown error");
            return;
        }
        using Entry = void (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, "voxletBundleLoad"));
        if (!entry) {
            failure = "bundle " + path + " has no voxletBundleLoad entry";
            return;
        }
        entry();
        loaded = true;
    });
    if (!loaded)
        error = failure;
    return loaded;
}
