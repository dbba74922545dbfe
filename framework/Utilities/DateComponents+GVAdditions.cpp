#include "framework/Utilities/DateComponents+GVAdditions.h"

#include <cmath>
#include <cstdint>

namespace DateComponents_GVAdditions {

static int64_t clampedInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

pf::DateComponents initWithDuration(double seconds)
{
    pf::DateComponents components;
    components.day = clampedInt64(seconds / 86400);
    int64_t remainder = clampedInt64(seconds) % 86400;
    components.hour = remainder / 3600;
    components.minute = (remainder % 3600) / 60;
    components.second = remainder % 60;
    return components;
}

pf::DateComponents initWithCMTime(const pf::MediaTime& time)
{
    return initWithDuration(time.seconds());
}

} // namespace DateComponents_GVAdditions
