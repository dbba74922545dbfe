#pragma once

#include "platform/foundation/String.h"
#include "platform/text/Calendar.h"
#include "platform/text/TimeZone.h"

#include <cstdint>

// Calendar display helpers: the viewed time zone (the calendar application's choice, followed when it changes),
// fixed and floating date-times, Gregorian date records, the week start and localised names. A null zone argument
// means the viewed time zone unless a function says otherwise.

inline constexpr const char* kCalTimeZoneChangedNotification = "CalTimeZoneChangedNotification";
inline constexpr const char* CalWeekStartChangedNotification = "CalWeekStartChangedNotification";
inline constexpr const char* kCalTimeZoneKey = "CalTimeZoneKey";
// The user-info key of the zone name in kCalTimeZoneChangedNotification.
inline constexpr const char* kCalViewedTimeZoneUserInfoKey = "ViewedTimeZone";
// The time-zone name that marks a floating (wall-clock) date-time.
inline constexpr const char* kCalFloatingTimeZoneName = "_float";

// Months 1 to 12; the second may have a fraction.
struct CalGregorianDate {
    int32_t year { 0 };
    int8_t month { 0 };
    int8_t day { 0 };
    int8_t hour { 0 };
    int8_t minute { 0 };
    double second { 0 };
};

// A moment and the name of its zone; "_float" holds the wall-clock time read as if in GMT.
struct CalDateTime {
    double absoluteTime { 0 };
    pf::String timeZone;
};

// The calendar application's preferences domain, from VOXLET_CALENDAR_PREFERENCES_DOMAIN, else
// "com.vornel.mobilecal"; its change announcement is the domain followed by ".timezonechanged".
pf::String CalPreferencesDomain();

pf::TimeZone CalCopySystemTimeZone();
pf::TimeZone CalCopyTimeZone();
pf::TimeZone CalTimeZoneCopyCFTimeZone(const pf::String& name); // null when there is no such zone
// The zone's name (its abbreviation at that time when it has none); "_float" for the null zone.
pf::String CalCFTimeZoneCopyCalTimeZone(const pf::TimeZone&, double absoluteTime);

CalDateTime CalGregorianDateCopyDateTime(const CalGregorianDate&, const pf::TimeZone&);
void CalDateTimeRelease(CalDateTime&);
void CalDateTimeSetTimeZone(CalDateTime&, const pf::String& name);
double CalDateTimeGetAbsoluteTime(const CalDateTime&, const pf::TimeZone&);
CalGregorianDate CalDateTimeGetGregorianDate(const CalDateTime&, const pf::TimeZone&);

CalGregorianDate CalAbsoluteTimeGetGregorianDate(const pf::TimeZone&, double absoluteTime);
double CalGregorianDateGetAbsoluteTime(const CalGregorianDate&, const pf::TimeZone&);
int32_t CalAbsoluteTimeGetDayOfWeek(const pf::TimeZone&, double absoluteTime); // 0 Sunday ... 6 Saturday
int32_t CalGregorianDateGetDayOfWeek(const CalGregorianDate&, const pf::TimeZone&);
bool CalGregorianDateEqualToGregorianDate(const CalGregorianDate&, const CalGregorianDate&);
CalGregorianDate CalGregorianDateGetGregorianDateForDay(const CalGregorianDate&);
CalGregorianDate CalGregorianDateGetGregorianDateForMonth(const CalGregorianDate&);
int32_t CalGregorianDateGetDaysInMonth(const CalGregorianDate&); // 0 for a month outside 1 to 12
// The first day of the week holding the record. Here a null zone means GMT for the arithmetic and the result.
CalGregorianDate CalWeekStartDateForDate(const CalGregorianDate&, const pf::TimeZone&);
CalGregorianDate CalToday(); // fixed at the first call

const pf::Calendar& CalCalendar();
void CalDetermineWeekStart();
int32_t CalWeekStart(); // always 1
int32_t CalWeekStartForDisplay(); // 0 Sunday ... 6 Saturday
pf::String CalStringAbbreviationForDayOfWeekNotStandalone(uint64_t day); // null out of range
pf::String CalStringForDayOfWeek(uint64_t day);
pf::String CalStringForMonthNotStandalone(int64_t month); // 1 January; null out of range
pf::String CalStringForDate(const CalGregorianDate&, bool abbreviated);
