#pragma once

#include "platform/foundation/String.h"

// Looks up what a dynamic library loaded at run time by path exports, so that the framework can use it without
// linking against it and do without it when it is missing. The library stays loaded. Safe from any thread.
class GVSymbolUtilities {
public:
    // The symbol's address, or null when the library or the symbol is missing.
    static void* symbolFromFrameworkPath(const pf::String& path, const pf::String& symbolName);
    // The text of an exported constant, which must be a `const pf::Value` (that is how the platform exports constant
    // objects); null when the library or symbol is missing or the value is not a text.
    static pf::String stringFromFrameworkPath(const pf::String& path, const pf::String& symbolName);
};
