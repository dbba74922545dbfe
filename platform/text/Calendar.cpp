/*
 * Converts between points in time and calendar fields, and does date arithmetic, through ICU's
 * Gregorian calendar. The object holds only settings; operations build a fresh ICU calendar from
 * them, so the const methods share no ICU state. ICU works in milliseconds, so finer fractions of
 * a second are carried around it and added back at the end. The start-of-period methods are built
 * from the others: they read the coarse fields and let the defaults of date() fill in the rest.
 * ICU failures come back as empty results or 0, not as exceptions.
 */
#include "platform/text/Calendar.h"

#include "platform/text/ICUSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace pf {

namespace {

    // A plain cast would wrap, turning 4294967297 into a believable 1; clamping keeps an oversized
    // value extreme.
    int32_t clampToInt32(int64_t value)
    {
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }

} // namespace

// Builds the ICU calendar for one operation; ICU calendars are mutable and not shareable across threads.
static std::unique_ptr<icu::GregorianCalendar> makeCalendar(
    const Locale& locale, const TimeZone& zone, uint32_t firstWeekday, uint32_t minimumDays)
{
    UErrorCode status = U_ZERO_ERROR;
    // A null zone is resolved anew for each operation, so such a calendar follows whatever the
    // system zone is at that moment.
    TimeZone effective = zone.isNull() ? TimeZone::system() : zone;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu_support::toICU(locale), status);
    if (U_FAILURE(status))
        return nullptr;
    // Without an ICU counterpart for the zone, the calendar keeps ICU's default zone.
    if (auto* icuZone = icu_support::toICU(effective))
        calendar->setTimeZone(*icuZone);
    // ICU's constructor takes the week rules from the locale, so the caller's own settings must be
    // applied after it.
    calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(minimumDays));
    return calendar;
}

// The week settings are computed from m_locale, so that member must stay declared before them.
Calendar::Calendar()
    : m_locale(Locale::current())
    , m_firstWeekday(m_locale.firstWeekday())
    , m_minimumDaysInFirstWeek(m_locale.minimumDaysInFirstWeek())
{
}

Calendar Calendar::current()
{
    return Calendar();
}

// Overwrites both week settings with the locale's, so custom ones must be set after the locale.
// The time zone is kept.
void Calendar::setLocale(const Locale& locale)
{
    m_locale = locale;
    m_firstWeekday = locale.firstWeekday();
    m_minimumDaysInFirstWeek = locale.minimumDaysInFirstWeek();
}

void Calendar::setTimeZone(const TimeZone& zone)
{
    m_timeZone = zone;
}

void Calendar::setFirstWeekday(uint32_t weekday)
{
    // Days count from 1 for Sunday, as in ICU; a value outside 1 to 7 leaves the setting
    // unchanged.
    if (weekday >= 1 && weekday <= 7)
        m_firstWeekday = weekday;
}

void Calendar::setMinimumDaysInFirstWeek(uint32_t days)
{
    if (days >= 1 && days <= 7)
        m_minimumDaysInFirstWeek = days;
}

DateComponents Calendar::components(uint32_t units, Date date) const
{
    DateComponents result;
    auto calendar = makeCalendar(m_locale, m_timeZone, m_firstWeekday, m_minimumDaysInFirstWeek);
    if (!calendar)
        return result;
    UErrorCode status = U_ZERO_ERROR;
    double seconds = date.timeIntervalSinceReferenceDate();
    calendar->setTime(icu_support::toUDate(seconds), status);
    auto field = [&](uint32_t unit, UCalendarDateFields icuField, std::optional<int64_t>& slot, int64_t offset = 0) {
        if (!(units & unit))
            return;
        // A status per field, because ICU calls do nothing once their status has failed; one
        // unreadable field stays empty without losing the others.
        UErrorCode fieldStatus = U_ZERO_ERROR;
        int32_t value = calendar->get(icuField, fieldStatus);
        if (U_SUCCESS(fieldStatus))
            slot = static_cast<int64_t>(value) + offset;
    };
    if (U_FAILURE(status))
        return result;
    field(CalendarUnitEra, UCAL_ERA, result.era);
    field(CalendarUnitYear, UCAL_YEAR, result.year);
    // ICU numbers months from 0, so January is read as 0 and reported as 1.
    field(CalendarUnitMonth, UCAL_MONTH, result.month, 1);
    field(CalendarUnitDay, UCAL_DATE, result.day);
    field(CalendarUnitHour, UCAL_HOUR_OF_DAY, result.hour);
    field(CalendarUnitMinute, UCAL_MINUTE, result.minute);
    field(CalendarUnitSecond, UCAL_SECOND, result.second);
    field(CalendarUnitWeekday, UCAL_DAY_OF_WEEK, result.weekday);
    field(CalendarUnitWeekdayOrdinal, UCAL_DAY_OF_WEEK_IN_MONTH, result.weekdayOrdinal);
    field(CalendarUnitWeekOfMonth, UCAL_WEEK_OF_MONTH, result.weekOfMonth);
    field(CalendarUnitWeekOfYear, UCAL_WEEK_OF_YEAR, result.weekOfYear);
    field(CalendarUnitYearForWeekOfYear, UCAL_YEAR_WOY, result.yearForWeekOfYear);
    if (units & CalendarUnitNanosecond) {
        // Taken from the original seconds, since ICU fields stop at milliseconds. Flooring keeps
        // the fraction positive before the reference date: -0.25 gives -1 and 750000000
        // nanoseconds. The cap keeps the result below a full second.
        double whole = std::floor(seconds);
        double fraction = std::isfinite(seconds) ? seconds - whole : 0;
        result.nanosecond = static_cast<int64_t>(std::clamp(fraction, 0.0, 0.999999999) * 1e9);
    }
    return result;
}

std::optional<Date> Calendar::date(const DateComponents& components) const
{
    auto calendar = makeCalendar(m_locale, m_timeZone, m_firstWeekday, m_minimumDaysInFirstWeek);
    if (!calendar)
        return std::nullopt;
    // A new ICU calendar holds the current time; without clearing, fields not set below would come
    // from now.
    calendar->clear();
    if (components.era)
        calendar->set(UCAL_ERA, clampToInt32(*components.era));
    // The week-based form needs both its fields and then wins over year, month and day. Without a
    // weekday it gives the week's first day: week 1 of 2024, with Monday first and a minimum of 4
    // days, is 1 January.
    if (components.yearForWeekOfYear && components.weekOfYear) {
        calendar->set(UCAL_YEAR_WOY, clampToInt32(*components.yearForWeekOfYear));
        calendar->set(UCAL_WEEK_OF_YEAR, clampToInt32(*components.weekOfYear));
        calendar->set(UCAL_DAY_OF_WEEK, clampToInt32(components.weekday.value_or(m_firstWeekday)));
    } else {
        // Missing fields count as 1. ICU is lenient by default, so month 13 of 2023 becomes
        // January 2024 instead of failing.
        calendar->set(UCAL_YEAR, clampToInt32(components.year.value_or(1)));
        calendar->set(UCAL_MONTH, clampToInt32(components.month.value_or(1)) - 1);
        // A weekday counts only beside a week of the month or an ordinal, in that order of
        // preference, and the day is then ignored. A weekday alone has no effect.
        if (components.weekOfMonth && components.weekday) {
            calendar->set(UCAL_WEEK_OF_MONTH, clampToInt32(*components.weekOfMonth));
            calendar->set(UCAL_DAY_OF_WEEK, clampToInt32(*components.weekday));
        } else if (components.weekdayOrdinal && components.weekday) {
            calendar->set(UCAL_DAY_OF_WEEK_IN_MONTH, clampToInt32(*components.weekdayOrdinal));
            calendar->set(UCAL_DAY_OF_WEEK, clampToInt32(*components.weekday));
        } else
            calendar->set(UCAL_DATE, clampToInt32(components.day.value_or(1)));
    }
    calendar->set(UCAL_HOUR_OF_DAY, clampToInt32(components.hour.value_or(0)));
    calendar->set(UCAL_MINUTE, clampToInt32(components.minute.value_or(0)));
    calendar->set(UCAL_SECOND, clampToInt32(components.second.value_or(0)));
    calendar->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    UDate time = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    double seconds = icu_support::fromUDate(time);
    if (components.nanosecond)
        seconds += static_cast<double>(*components.nanosecond) / 1e9;
    return Date(seconds);
}

std::optional<Date> Calendar::dateByAdding(const DateComponents& amounts, Date date) const
{
    auto calendar = makeCalendar(m_locale, m_timeZone, m_firstWeekday, m_minimumDaysInFirstWeek);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    double seconds = date.timeIntervalSinceReferenceDate();
    // The fraction is set aside so that ICU handles whole seconds and its millisecond precision
    // costs nothing; it is added back to the result.
    double fraction = std::isfinite(seconds) ? seconds - std::floor(seconds) : 0;
    calendar->setTime(icu_support::toUDate(std::floor(seconds)), status);
    auto add = [&](const std::optional<int64_t>& amount, UCalendarDateFields field) {
        // Once an addition fails, the remaining ones are skipped and the failure reaches the check
        // below.
        if (amount && *amount && U_SUCCESS(status))
            calendar->add(field, clampToInt32(*amount), status);
    };
    // The order matters because ICU pins the day to the month's end. 30 January 2023 plus one
    // month and one day goes to 28 February, then 1 March; adding the day first would end on 28
    // February.
    add(amounts.era, UCAL_ERA);
    add(amounts.year, UCAL_YEAR);
    add(amounts.yearForWeekOfYear, UCAL_YEAR_WOY);
    add(amounts.month, UCAL_MONTH);
    add(amounts.weekOfYear, UCAL_WEEK_OF_YEAR);
    add(amounts.weekOfMonth, UCAL_WEEK_OF_MONTH);
    add(amounts.day, UCAL_DATE);
    add(amounts.weekday, UCAL_DAY_OF_WEEK);
    add(amounts.hour, UCAL_HOUR_OF_DAY);
    add(amounts.minute, UCAL_MINUTE);
    add(amounts.second, UCAL_SECOND);
    if (U_FAILURE(status))
        return std::nullopt;
    UDate time = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    double result = icu_support::fromUDate(time) + fraction;
    if (amounts.nanosecond)
        result += static_cast<double>(*amounts.nanosecond) / 1e9;
    return Date(result);
}

std::optional<Date> Calendar::startOfDay(Date date) const
{
    // The era is needed because years count within it; without it a BC date would come back as AD.
    // Hour, minute and second are left out, so date() sets them to 0.
    auto fields = components(CalendarUnitEra | CalendarUnitYear | CalendarUnitMonth | CalendarUnitDay, date);
    return this->date(fields);
}

std::optional<Date> Calendar::startOfWeek(Date date) const
{
    auto start = startOfDay(date);
    if (!start)
        return std::nullopt;
    auto weekday = components(CalendarUnitWeekday, *start).weekday;
    if (!weekday)
        return std::nullopt;
    // Adding 7 keeps the remainder from going negative: a Sunday (1) in a week starting on Monday
    // (2) gives (1 - 2 + 7) % 7 = 6 days back.
    int64_t back = (*weekday - static_cast<int64_t>(m_firstWeekday) + 7) % 7;
    DateComponents amount;
    amount.day = -back;
    auto shifted = dateByAdding(amount, *start);
    // Adding days keeps the clock time, so if the day began after a skipped midnight, the shifted
    // date must be brought to its own day's start.
    return shifted ? startOfDay(*shifted) : std::nullopt;
}

std::optional<Date> Calendar::startOfMonth(Date date) const
{
    auto fields = components(CalendarUnitEra | CalendarUnitYear | CalendarUnitMonth, date);
    fields.day = 1;
    return this->date(fields);
}

uint32_t Calendar::daysInMonth(Date date) const
{
    auto calendar = makeCalendar(m_locale, m_timeZone, m_firstWeekday, m_minimumDaysInFirstWeek);
    if (!calendar)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icu_support::toUDate(date.timeIntervalSinceReferenceDate()), status);
    // The actual maximum depends on the date's own month and year, 29 for February 2024. An answer
    // of 0 means that ICU failed.
    int32_t days = calendar->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? static_cast<uint32_t>(days) : 0;
}

} // namespace pf
