#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/String.h"
#include "platform/text/DateFormatter.h"

#include <cstdint>
#include <memory>
#include <optional>

// Calendar tests, boundaries and texts of dates in the user's current calendar. "Now" is pf::Date::now(), so tests
// on the virtual clock see a fixed now. Formatters are costly and kept per thread.
namespace Date_GVAdditions {

// Instance operations.
bool isEqualToDay(pf::Date, pf::Date other);
// Same calendar year, same week of the year and same week-based year: 31 December and 1 January never match, and
// neither do two "week 1"s a year apart.
bool isEqualToWeek(pf::Date, pf::Date other);
bool isEqualToYear(pf::Date, pf::Date other);
pf::Date dateWithDeltaDays(pf::Date, int64_t days);
pf::Date dateWithDeltaWeeks(pf::Date, int64_t weeks);
bool isToday(pf::Date);
bool isFuture(pf::Date);
bool wasYesterday(pf::Date);
bool isThisWeek(pf::Date);
bool wasLastWeek(pf::Date);
bool isNextWeek(pf::Date);
bool wasLessThanAWeekAgo(pf::Date);
std::optional<pf::Date> dateAtWeekStart(pf::Date);
pf::Date dateForBeginningOfDay(pf::Date);
pf::Date dateForEndOfDay(pf::Date);
pf::Date dateForBeginningOfMonth(pf::Date);
bool inSameWeekAs(pf::Date, pf::Date other); // as isEqualToWeek
bool lastWeek(pf::Date);
bool thisWeek(pf::Date);
bool nextWeek(pf::Date);
pf::String daysFromToday(pf::Date);

// Class operations.
std::shared_ptr<pf::DateFormatter> dateFormatter();
pf::String dateStringFromDate(
    pf::Date, pf::DateFormatterStyle dateStyle, pf::DateFormatterStyle timeStyle, bool isRelative);
pf::String shortDateStringFromDateNoRel(pf::Date);
pf::String shortDateStringFromDate(pf::Date);
pf::String mediumDateStringFromDate(pf::Date);
pf::String longDateStringFromDate(pf::Date);
pf::String shortTimeStringFromDate(pf::Date);
pf::String longDayStringFromDate(pf::Date);
pf::String dayOfWeekFromDate(pf::Date);
std::shared_ptr<pf::DateFormatter> dateFormatterWithTemplate(const pf::String& dateTemplate); // null for null
pf::String monthYearFromDate(pf::Date);
pf::String amPMStringFromDate(pf::Date); // null where the locale shows no day period
pf::String shortStandardTimeStringFromDate(pf::Date);
pf::String postTimeStringFromDate(pf::Date);
pf::String mailLikeDescriptionFromDate(pf::Date);
pf::String stringWithDuration(double seconds); // "0:59", "1:02:05"
pf::String stringWithDurationSongWithHours(double seconds); // "1:02" from an hour on
pf::String downloadDurationStringFromTime_Phone(double seconds);
pf::String downloadDurationStringFromTime(double seconds);
// Null under a minute; the flag, when given, tells whether less than a day is left.
pf::String stringWithDurationRentalExpiration(double seconds, bool* shouldWarn, bool abbreviated);
pf::String stringWithDurationRentalExpiration(double seconds, bool* shouldWarn);
pf::String stringWithDurationRentalDuration(double seconds);
pf::String stringWithDurationLongMinutes(double seconds);

} // namespace Date_GVAdditions
