#pragma once

#include "platform/av/MediaTime.h"
#include "platform/text/DateComponents.h"

// Date components of a duration or a media time.
namespace DateComponents_GVAdditions {

// Days, hours, minutes and seconds of the duration, truncated toward zero (NaN reads as 0, huge values saturate).
pf::DateComponents initWithDuration(double seconds);
// The same for a media time in seconds (invalid and indefinite times read as 0, infinite ones saturate).
pf::DateComponents initWithCMTime(const pf::MediaTime&);

} // namespace DateComponents_GVAdditions
