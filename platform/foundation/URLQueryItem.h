#pragma once

#include "platform/foundation/String.h"

namespace pf {

// One name=value pair of a query; a null value is written as the bare name.
struct URLQueryItem {
    String name;
    String value;

    bool operator==(const URLQueryItem&) const = default;
};

} // namespace pf
