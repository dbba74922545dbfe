/*
 * Decides by age whether a tombstone is still kept, and counts doubtful times as recent.
 */
#include "framework/Kestrun/KRCore/Annotations/GVUserDataCull.h"

#include "platform/foundation/Date.h"

#include <cmath>

bool GVUserDataCull::isTimestampTrustworthy(uint64_t timestamp)
{
    return timestamp > 1229904000 && timestamp < UINT64_MAX;
}

bool GVUserDataCull::isTimestamp(uint64_t timestamp, uint64_t now)
{
    // The first test also guards the unsigned subtraction, which would wrap for a timestamp ahead
    // of now. An age of 7775999 seconds still counts as newer, 7776000 does not.
    return now <= timestamp || now - timestamp < maxDeletedAge();
}

bool GVUserDataCull::isTimestampNewerThanMaxDeletedAge(uint64_t timestamp)
{
    double seconds = std::floor(pf::Date::now().timeIntervalSinceReferenceDate() + pf::Date::UnixToReferenceInterval);
    // NaN and negative times become 0, which is untrusted; the cap below 2^64 keeps the cast
    // defined.
    uint64_t now = seconds > 0 ? static_cast<uint64_t>(std::fmin(seconds, 1.8e19)) : 0;
    if (!isTimestampTrustworthy(timestamp) || !isTimestampTrustworthy(now))
        return true;
    return isTimestamp(timestamp, now);
}
