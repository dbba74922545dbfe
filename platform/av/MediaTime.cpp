/*
 * Does arithmetic on media times kept as a whole number of units over a timescale, with flags for
 * invalid, indefinite and infinite values. Special values are sorted out before any arithmetic,
 * because their value and timescale mean nothing as numbers. Sums and comparisons stay in integers
 * where they can, using 128 bits for intermediate results; only what does not fit goes through
 * seconds as a double and may be rounded.
 */
#include "platform/av/MediaTime.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace pf {

namespace {

    int64_t saturatingRound(double value)
    {
        if (std::isnan(value))
            return 0;
        // As a double this limit is 2^63, one past the largest int64_t, so everything that reaches
        // llround fits its result.
        if (value >= 9223372036854775807.0)
            return std::numeric_limits<int64_t>::max();
        if (value <= -9223372036854775808.0)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(std::llround(value));
    }

    // Orders the kinds of time: invalid, negative infinity, numbers, positive infinity,
    // indefinite. Two times of the same kind compare as equal unless both are numbers.
    int rank(const MediaTime& t)
    {
        if (!t.isValid())
            return 0;
        if (t.isNegativeInfinity())
            return 1;
        if (t.isPositiveInfinity())
            return 3;
        if (t.isIndefinite())
            return 4;
        return 2;
    }

} // namespace

MediaTime MediaTime::make(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return invalid();
    return { value, timescale, Valid, 0 };
}

MediaTime MediaTime::makeWithSeconds(double seconds, int32_t preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return invalid();
    if (std::isinf(seconds))
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    double scaled = seconds * preferredTimescale;
    int64_t value = saturatingRound(scaled);
    MediaTime t { value, preferredTimescale, Valid, 0 };
    // Marks a result that is not exact: 0.1234 s at timescale 600 scales to 74.04, is stored as 74
    // and gets the flag. Clamping a value that is too large is caught the same way.
    if (static_cast<double>(value) != scaled)
        t.flags |= HasBeenRounded;
    return t;
}

double MediaTime::seconds() const
{
    if (!isValid() || isIndefinite())
        return std::numeric_limits<double>::quiet_NaN();
    if (isPositiveInfinity())
        return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity())
        return -std::numeric_limits<double>::infinity();
    if (timescale <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(value) / timescale;
}

int MediaTime::compare(const MediaTime& a, const MediaTime& b)
{
    int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra != 2)
        return 0;
    // a.value / a.timescale against b.value / b.timescale without overflow: cross-multiply in 128 bits.
    __int128 left = static_cast<__int128>(a.value) * b.timescale;
    __int128 right = static_cast<__int128>(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

MediaTime MediaTime::adding(const MediaTime& other) const
{
    if (!isValid() || !other.isValid())
        return invalid();
    // The order of the checks sets which special value wins: invalid over indefinite, indefinite
    // over the infinities. Opposite infinities have no sum and give invalid.
    if (isIndefinite() || other.isIndefinite())
        return indefinite();
    bool pos = isPositiveInfinity() || other.isPositiveInfinity();
    bool neg = isNegativeInfinity() || other.isNegativeInfinity();
    if (pos && neg)
        return invalid();
    if (pos)
        return positiveInfinity();
    if (neg)
        return negativeInfinity();
    // The least common timescale keeps the sum exact; past 32 bits the larger timescale takes it by seconds.
    int64_t common = std::lcm(static_cast<int64_t>(timescale), static_cast<int64_t>(other.timescale));
    int32_t scale = timescale >= other.timescale ? timescale : other.timescale;
    // For 300/600 plus 500/1000 the common timescale is 3000, so the sum is 300 × 5 + 500 × 3 =
    // 3000, or 3000/3000.
    if (common <= std::numeric_limits<int32_t>::max()) {
        scale = static_cast<int32_t>(common);
        __int128 sum = static_cast<__int128>(value) * (scale / timescale)
            + static_cast<__int128>(other.value) * (scale / other.timescale);
        if (sum <= std::numeric_limits<int64_t>::max() && sum >= std::numeric_limits<int64_t>::min())
            return { static_cast<int64_t>(sum), scale, Valid, 0 };
    }
    return makeWithSeconds(seconds() + other.seconds(), scale);
}

MediaTime MediaTime::subtracting(const MediaTime& other) const
{
    MediaTime negated = other;
    if (other.isNumeric()) {
        // The smallest int64_t has no positive counterpart, so negating it would overflow; this
        // case subtracts in seconds instead.
        if (other.value == std::numeric_limits<int64_t>::min())
            return makeWithSeconds(
                seconds() - other.seconds(), timescale >= other.timescale ? timescale : other.timescale);
        negated.value = -other.value;
    } else if (other.isPositiveInfinity()) {
        negated = negativeInfinity();
    } else if (other.isNegativeInfinity()) {
        negated = positiveInfinity();
    }
    return adding(negated);
}

String MediaTime::description() const
{
    if (!isValid())
        return "{INVALID}";
    if (isIndefinite())
        return "{INDEFINITE}";
    if (isPositiveInfinity())
        return "{+INFINITY}";
    if (isNegativeInfinity())
        return "{-INFINITY}";
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "{%" PRId64 "/%" PRId32 " = %.3f}", value, timescale, seconds());
    return String::fromUTF8(buffer);
}

bool MediaTimeRange::isValid() const
{
    // An infinite duration is allowed, for a range without an end; a negative or indefinite one is
    // not.
    return start.isValid() && duration.isValid() && !start.isIndefinite() && !duration.isIndefinite()
        && !(duration.isNumeric() && duration.value < 0) && !duration.isNegativeInfinity();
}

bool MediaTimeRange::isEmpty() const
{
    return isValid() && duration.isNumeric() && duration.value == 0;
}

bool MediaTimeRange::containsTime(const MediaTime& time) const
{
    if (!isValid() || !time.isValid())
        return false;
    // The start is inside and the end is not, so of two ranges that meet, only the later contains
    // the shared instant.
    return MediaTime::compare(start, time) <= 0 && MediaTime::compare(time, end()) < 0;
}

String MediaTimeRange::description() const
{
    // A range with just one invalid part is still printed in full, which shows which part it is.
    if (!start.isValid() && !duration.isValid())
        return "{INVALID}";
    return "{" + start.description() + ", " + duration.description() + "}";
}

} // namespace pf
