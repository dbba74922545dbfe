/*
 * Resolves exported symbols with dlopen and dlsym, and reads string constants through the resolved
 * address.
 */
#include "framework/Utilities/GVSymbolUtilities.h"

#include "platform/foundation/Value.h"

#include <dlfcn.h>

void* GVSymbolUtilities::symbolFromFrameworkPath(const pf::String& path, const pf::String& symbolName)
{
    if (path.isEmpty() || symbolName.isEmpty())
        return nullptr;
    // Never closed: callers keep the addresses.
    void* library = dlopen(path.utf8().c_str(), RTLD_LAZY);
    if (!library)
        return nullptr;
    // Yields null for a missing symbol, so callers cannot tell that from a missing library.
    return dlsym(library, symbolName.utf8().c_str());
}

pf::String GVSymbolUtilities::stringFromFrameworkPath(const pf::String& path, const pf::String& symbolName)
{
    auto* value = static_cast<const pf::Value*>(symbolFromFrameworkPath(path, symbolName));
    // The null test must come first, as isString() reads through the address.
    if (!value || !value->isString())
        return pf::String();
    return value->stringValue();
}
