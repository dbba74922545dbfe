#pragma once

#include "platform/foundation/IndexPath.h"

#include <cstdint>
#include <optional>

// The row of an optional index path.
namespace IndexPath_GVAdditions {

inline constexpr int64_t notFoundIndex = INT64_MAX;

int64_t indexForIndexPath(const std::optional<pf::IndexPath>&); // notFoundIndex for none

} // namespace IndexPath_GVAdditions
