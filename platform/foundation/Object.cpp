#include "platform/foundation/Object.h"

#include "platform/foundation/String.h"

#include <cstdio>

namespace pf {

Object::~Object() = default;

String Object::className() const
{
    return "Object";
}

String Object::description() const
{
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(this));
    return String("<") + className() + ": " + address + ">";
}

} // namespace pf
