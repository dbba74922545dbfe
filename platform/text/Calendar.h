#pragma once

#include "platform/foundation/Date.h"
#include "platform/text/DateComponents.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <cstdint>
#include <optional>

namespace pf {

// The Gregorian calendar with a locale, a time zone and week rules. A value type: copies are independent.
class Calendar {
public:
    // The current locale, the system time zone and the locale's week rules, read now.
    Calendar();
    // The user's calendar at this moment (the same as a new Calendar()).
    static Calendar current();

    const Locale& locale() const { return m_locale; }
    // Also takes the locale's week rules.
    void setLocale(const Locale&);
    const TimeZone& timeZone() const { return m_timeZone; }
    void setTimeZone(const TimeZone&); // a null zone means the system time zone
    uint32_t firstWeekday() const { return m_firstWeekday; } // 1 Sunday ... 7 Saturday
    void setFirstWeekday(uint32_t); // values outside 1...7 are ignored
    uint32_t minimumDaysInFirstWeek() const { return m_minimumDaysInFirstWeek; }
    void setMinimumDaysInFirstWeek(uint32_t); // values outside 1...7 are ignored

    // The fields of the units asked for, at that moment in the calendar's zone.
    DateComponents components(uint32_t units, Date) const;
    // The moment the set fields name (unset fields take their smallest value; a week-based year with a week of
    // year, and a weekday, are honoured); none when the fields do not name a moment.
    std::optional<Date> date(const DateComponents&) const;
    // The moment plus the fields' amounts, larger units first; none on overflow.
    std::optional<Date> dateByAdding(const DateComponents&, Date) const;
    // The start of the day, week or month that holds the moment (midnight in the calendar's zone).
    std::optional<Date> startOfDay(Date) const;
    std::optional<Date> startOfWeek(Date) const;
    std::optional<Date> startOfMonth(Date) const;
    // Days in the month that holds the moment (28 to 31).
    uint32_t daysInMonth(Date) const;

private:
    Locale m_locale;
    TimeZone m_timeZone;
    uint32_t m_firstWeekday;
    uint32_t m_minimumDaysInFirstWeek;
};

} // namespace pf
