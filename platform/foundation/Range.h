/*
 * Describes a stretch of indices by start and length, marks a failed search with a reserved
 * location, and names the three outcomes of a comparison.
 */
#pragma once

#include <cstdint>

namespace pf {

// The location of a range that was not found.
inline constexpr uint64_t NotFound = INT64_MAX;

struct Range {
    uint64_t location { 0 };
    uint64_t length { 0 };

    // Exclusive: {3, 2} ends at 5 and contains 3 and 4.
    constexpr uint64_t end() const { return location + length; }
    constexpr bool found() const { return location != NotFound; }
    constexpr bool contains(uint64_t index) const { return index >= location && index < location + length; }
    friend constexpr bool operator==(const Range&, const Range&) = default;
};

inline constexpr Range NotFoundRange { NotFound, 0 };

enum ComparisonResult : int {
    OrderedAscending = -1,
    OrderedSame = 0,
    OrderedDescending = 1,
};

} // namespace pf
