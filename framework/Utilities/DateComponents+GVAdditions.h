#pragma once

#include "platform/text/DateComponents.h"

// Date components of a duration.
namespace DateComponents_GVAdditions {

// Days, hours, minutes and seconds of the duration, truncated toward zero (NaN reads as 0, huge values saturate).
pf::DateComponents initWithDuration(double seconds);

} // namespace DateComponents_GVAdditions
