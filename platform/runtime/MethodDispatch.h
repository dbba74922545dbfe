#pragma once

#include "platform/runtime/ClassRegistry.h"

#include <utility>

namespace pf {

namespace runtime_detail {
    Value dispatchThroughTable(
        Object& receiver, const String& selector, const Arguments&, const std::function<Value()>& builtIn);
} // namespace runtime_detail

// The front of a dynamic operation: while no method table has changed since registration it runs the built-in body
// at once; afterwards it runs whatever the receiver's class table holds for the selector (an installed
// decoration, an exchanged implementation), falling back to the built-in body for an unregistered class or a
// selector without an entry. The class registers the built-in body as its own entry (ClassBuilder::method), so
// that a decoration can reach it as the previous implementation; that entry must call the body, not this front.
template <typename Body>
Value dispatchMethod(Object& receiver, const String& selector, const Arguments& arguments, Body&& builtIn)
{
    if (!methodsInstalledAtRunTime())
        return std::forward<Body>(builtIn)();
    return runtime_detail::dispatchThroughTable(receiver, selector, arguments, std::function<Value()>(builtIn));
}

} // namespace pf
