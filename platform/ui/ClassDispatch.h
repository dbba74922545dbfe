#pragma once

#include "platform/runtime/ClassRegistry.h"

#include <functional>

namespace pf {

// Runs the entry that the named class's method table holds for the selector (its own or an inherited one), or the
// built-in body while no table has changed or the class has no such entry. For the platform classes whose
// operations others replace at run time: an override in C++ that calls its base reaches whatever the table holds,
// whatever class the receiver registered as.
inline Value dispatchThroughClass(const char* className, const Object& receiver, const String& selector,
    const Arguments& arguments, const std::function<Value()>& builtIn)
{
    if (!methodsInstalledAtRunTime())
        return builtIn();
    auto entry = ClassRegistry::shared().classNamed(className);
    auto method = entry ? entry->lookUpMethod(selector) : std::nullopt;
    if (!method)
        return builtIn();
    return (*method->implementation)(const_cast<Object*>(&receiver), arguments);
}

} // namespace pf
