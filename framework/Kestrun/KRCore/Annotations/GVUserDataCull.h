#pragma once

#include <cstdint>

// When a tombstone (a deleted annotation) is old enough to be dropped from sync values and the sidecar. Timestamps
// are whole seconds since 1970. A timestamp or a clock that cannot be trusted never culls anything.
class GVUserDataCull {
public:
    static uint64_t maxDeletedAge() { return 7776000; } // 90 days
    // After 2008-12-22 00:00:00 UTC and below the all-ones value.
    static bool isTimestampTrustworthy(uint64_t timestamp);
    // now < timestamp + maxDeletedAge(), without overflowing near the top of the range.
    static bool isTimestamp(uint64_t timestamp, uint64_t newerThanMaxAgeFromRightNow);
    static bool isTimestampNewerThanMaxDeletedAge(uint64_t timestamp);
};
