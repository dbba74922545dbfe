/*
 * Reads the current time from Clock and turns a stored moment into UTC text and a hash. The text
 * path moves the value to the 1970 epoch, splits it into whole days and a second of the day, and
 * lets civilFromDays find the calendar date.
 */
#include "platform/foundation/Date.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/String.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace pf {

Date Date::now()
{
    return Date(Clock::now());
}

double Date::timeIntervalSinceNow() const
{
    return m_time - Clock::now();
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian), after H. Hinnant's algorithm.
static void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    // Shifts day 0 to 0000-03-01, so years start in March and a leap day falls at a year's end.
    // Day 0 becomes 719468: era 4, year 369 of the era, day 306 of the year, month index 10, hence
    // 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

String Date::description() const
{
    double unixSeconds = unixTime();
    // NaN and infinity have no date, and the limit keeps the cast below within int64_t.
    if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 1e15)
        return "(invalid date)";
    int64_t seconds = static_cast<int64_t>(std::floor(unixSeconds));
    // Rounds towards the earlier day, as plain division would not: second -1 gives day -1 and
    // second 86399 of it, 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t secondOfDay = seconds - days * 86400;
    int64_t year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof(text), "%04lld-%02u-%02u %02lld:%02lld:%02lld +0000", static_cast<long long>(year),
        month, day, static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
        static_cast<long long>(secondOfDay % 60));
    return text;
}

size_t Date::hash() const
{
    // -0.0 equals 0.0, so both must hash alike.
    return std::hash<double> {}(m_time == 0 ? 0.0 : m_time);
}

} // namespace pf
