#pragma once

#include "platform/foundation/Object.h"

namespace pf {

// Objects that can make an independent copy of themselves (what the copy policies of associated values and copied
// properties ask for).
class Copying {
public:
    virtual ~Copying() = default;
    virtual ObjectRef copy() const = 0;
};

} // namespace pf
