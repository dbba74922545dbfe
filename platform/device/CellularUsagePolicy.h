#pragma once

#include <optional>

namespace pf {

// The telephony service's usage policy of one application; a value it does not hold is absent.
struct CellularUsagePolicy {
    std::optional<bool> dataAllowed;
};

} // namespace pf
