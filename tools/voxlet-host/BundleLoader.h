#pragma once

#include <string>

// Loads the voxlet bundle once per process and runs its load hooks.
class BundleLoader {
public:
    // VOXLET_BUNDLE when set, else voxlet.so in the build tree the host was built from.
    static std::string bundlePath();

    // dlopen the bundle and call its voxletBundleLoad entry exactly once; false with a one-line reason otherwise.
    // The bundle stays loaded for the life of the process.
    static bool load(const std::string& path, std::string& error);
};
