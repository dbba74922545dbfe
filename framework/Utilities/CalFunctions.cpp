/*
 * Converts between absolute times and calendar fields, and supplies the zones, week start and
 * names that calendar screens show. Two lazily filled shared states stand behind it, one for zones
 * and one for display, each with its own lock. Where both locks are needed, the display lock is
 * taken first and the zone lock second; the reverse order could deadlock. A null zone passed to
 * most conversions means the viewed zone, which comes from the preferences and is recomputed when
 * a change notice arrives. Notifications are posted with no lock of this code held by the posting
 * function.
 */
#include "framework/Utilities/CalFunctions.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Date.h"
#include "platform/fs/StandardFolders.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/Notify.h"
#include "platform/text/DateFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

using pf::String;
using pf::TimeZone;

namespace {

// The zone mutex guards the system zone, the viewed zone and the zones by name.
struct ZoneState {
    // Not recursive: a function that holds it must use the helpers ending in Locked, since the
    // public zone functions would lock it again.
    std::mutex lock;
    std::optional<TimeZone> system;
    std::optional<TimeZone> viewed;
    // Holds only names that gave a zone; an unknown name is looked up again on each request.
    std::map<String, TimeZone> byName;
    // 0 means that the change notice is not registered yet.
    int changeToken { 0 };
};

// The calendar, the formatters, the week start and today; meant for the main thread, guarded all the same.
struct DisplayState {
    std::recursive_mutex lock;
    std::optional<pf::Calendar> calendar;
    std::shared_ptr<pf::DateFormatter> formatter;
    std::shared_ptr<pf::DateFormatter> abbreviatedDateFormatter;
    std::shared_ptr<pf::DateFormatter> monthDayFormatter;
    // Counted from 1, as the preferences store it; readers subtract 1 to compare it with weekdays
    // counted from 0.
    int32_t weekStart { 1 };
    std::optional<CalGregorianDate> today;
};

ZoneState& zoneState()
{
    static ZoneState state;
    return state;
}

DisplayState& displayState()
{
    static DisplayState state;
    return state;
}

// Returns both states to their starting values, so the next call fills them afresh. The two locks
// are taken one after the other and not nested.
void resetForTests()
{
    auto& zones = zoneState();
    int token = 0;
    {
        std::lock_guard guard(zones.lock);
        zones.system.reset();
        zones.viewed.reset();
        zones.byName.clear();
        token = zones.changeToken;
        zones.changeToken = 0;
    }
    // The token is taken out under the lock and cancelled after its release, so the notify call
    // does not run with the zone lock held.
    if (token)
        pf::notify::cancel(token);
    auto& display = displayState();
    std::lock_guard guard(display.lock);
    display.calendar.reset();
    display.formatter.reset();
    display.abbreviatedDateFormatter.reset();
    display.monthDayFormatter.reset();
    display.weekStart = 1;
    display.today.reset();
}

// Entry points that use the shared state call this first; the once flag makes the repeated calls
// register a single reset.
void registerReset()
{
    static std::once_flag once;
    std::call_once(once, [] { pf::testing::registerSharedInstanceReset("CalFunctions", resetForTests); });
}

std::shared_ptr<pf::UserDefaults> calendarPreferences()
{
    return pf::UserDefaults::suite(CalPreferencesDomain(), pf::StandardFolders::preferences());
}

// The caller must hold the zone lock. The system zone is read once and then served from the cache
// until the reset.
TimeZone systemZoneLocked(ZoneState& state)
{
    if (!state.system)
        state.system = TimeZone::system();
    return *state.system;
}

TimeZone zoneNamedLocked(ZoneState& state, const String& name)
{
    if (name.isEmpty())
        return {};
    auto found = state.byName.find(name);
    if (found != state.byName.end())
        return found->second;
    TimeZone zone = TimeZone::named(name);
    if (!zone.isNull())
        state.byName.emplace(name, zone);
    return zone;
}

// An automatic setting that is present and true gives the system zone. Otherwise the stored name
// decides, and an empty or unknown name falls back to the system zone. The caller must hold the
// zone lock.
TimeZone computeViewedZoneLocked(ZoneState& state)
{
    auto preferences = calendarPreferences();
    if (!preferences->objectForKey("ViewedTimeZoneAutomatic").isNone()
        && preferences->boolForKey("ViewedTimeZoneAutomatic"))
        return systemZoneLocked(state);
    TimeZone named = zoneNamedLocked(state, preferences->stringForKey("ViewedTimeZone"));
    return named.isNull() ? systemZoneLocked(state) : named;
}

void timeZoneDidChange()
{
    // Synchronizing first lets the computation below see values that another process has just
    // written.
    calendarPreferences()->synchronize();
    auto& state = zoneState();
    TimeZone changed;
    {
        std::lock_guard guard(state.lock);
        // No one has asked for the viewed zone yet, so there is nothing to update; the first
        // request will compute it.
        if (!state.viewed)
            return;
        TimeZone zone = computeViewedZoneLocked(state);
        if (zone == *state.viewed)
            return;
        state.viewed = zone;
        changed = zone;
    }
    pf::Dictionary userInfo;
    userInfo.set(kCalViewedTimeZoneUserInfoKey, changed.name());
    // Posted after the lock is released, because an observer that asks for the viewed zone in its
    // handler would otherwise block on the same mutex.
    pf::NotificationCenter::defaultCenter()->post(kCalTimeZoneChangedNotification, nullptr, userInfo);
}

// Must not be called with the zone lock held: for a null zone it goes through CalCopyTimeZone,
// which takes that lock.
TimeZone resolved(const TimeZone& zone)
{
    return zone.isNull() ? CalCopyTimeZone() : zone;
}

// Makes a fresh calendar for each call, so conversions in different zones share no calendar and
// need no lock for one.
pf::Calendar gregorianIn(const TimeZone& zone)
{
    pf::Calendar calendar;
    calendar.setTimeZone(zone);
    return calendar;
}

// Clamps before the cast, so a value out of range becomes -128 or 127 instead of wrapping round.
int8_t narrow(int64_t value)
{
    return static_cast<int8_t>(std::clamp<int64_t>(value, INT8_MIN, INT8_MAX));
}

CalGregorianDate recordIn(const TimeZone& zone, double absoluteTime)
{
    auto fields = gregorianIn(zone).components(pf::CalendarUnitYear | pf::CalendarUnitMonth | pf::CalendarUnitDay
            | pf::CalendarUnitHour | pf::CalendarUnitMinute | pf::CalendarUnitSecond | pf::CalendarUnitNanosecond,
        pf::Date(absoluteTime));
    CalGregorianDate record;
    record.year = static_cast<int32_t>(std::clamp<int64_t>(fields.year.value_or(0), INT32_MIN, INT32_MAX));
    record.month = narrow(fields.month.value_or(0));
    record.day = narrow(fields.day.value_or(0));
    record.hour = narrow(fields.hour.value_or(0));
    record.minute = narrow(fields.minute.value_or(0));
    // The fraction travels in the nanoseconds: 5 seconds and 250000000 nanoseconds become 5.25.
    record.second
        = static_cast<double>(fields.second.value_or(0)) + static_cast<double>(fields.nanosecond.value_or(0)) / 1e9;
    return record;
}

// The counterpart of recordIn. The calendar takes whole seconds only, so the fraction is split off
// and added back to the result. Fields that give no date return 0, which is also the absolute time
// of the reference date.
double absoluteIn(const CalGregorianDate& record, const TimeZone& zone)
{
    pf::DateComponents fields;
    fields.year = record.year;
    fields.month = record.month;
    fields.day = record.day;
    fields.hour = record.hour;
    fields.minute = record.minute;
    // Rounding down keeps the fraction from going negative: 59.25 splits into 59 and 0.25, and
    // -0.5 into -1 and 0.5. A second that is not finite counts as 0, since casting it to an
    // integer would be undefined.
    double whole = std::isfinite(record.second) ? std::floor(record.second) : 0;
    fields.second = static_cast<int64_t>(std::clamp(whole, -1e9, 1e9));
    auto date = gregorianIn(zone).date(fields);
    double fraction = std::isfinite(record.second) ? record.second - whole : 0;
    return date ? date->timeIntervalSinceReferenceDate() + fraction : 0;
}

// Made on first use: the current locale, no styles; it formats once, then settles the week start.
std::shared_ptr<pf::DateFormatter> sharedFormatter()
{
    auto& display = displayState();
    bool made = false;
    std::shared_ptr<pf::DateFormatter> formatter;
    {
        std::lock_guard guard(display.lock);
        if (!display.formatter) {
            display.formatter = std::make_shared<pf::DateFormatter>();
            display.formatter->string(pf::Date::now());
            made = true;
        }
        formatter = display.formatter;
    }
    // Only the call that made the formatter settles the week start, and it does so after the lock
    // is released, because that step may post a notification whose observers should not run under
    // the lock.
    if (made)
        CalDetermineWeekStart();
    return formatter;
}

// An index past the end gives a default String instead of reading outside the list.
String nameAt(const std::vector<String>& names, uint64_t index)
{
    return index < names.size() ? names[index] : String();
}

} // namespace

// The environment variable takes precedence when it is set and not empty. The result names the
// preferences suite and also begins the name of the zone change notice, so both follow the
// override.
String CalPreferencesDomain()
{
    const char* configured = std::getenv("VOXLET_CALENDAR_PREFERENCES_DOMAIN");
    return configured && *configured ? String(configured) : String("com.vornel.mobilecal");
}

TimeZone CalCopySystemTimeZone()
{
    registerReset();
    auto& state = zoneState();
    std::lock_guard guard(state.lock);
    return systemZoneLocked(state);
}

TimeZone CalCopyTimeZone()
{
    registerReset();
    auto& state = zoneState();
    std::lock_guard guard(state.lock);
    if (state.viewed)
        return *state.viewed;
    // Registering before the preferences are read leaves no gap: a change that arrives during the
    // computation waits for the lock in timeZoneDidChange and then compares the zone again. The
    // handler runs on the main queue.
    if (!state.changeToken) {
        state.changeToken = pf::notify::registerDispatch(CalPreferencesDomain() + String(".timezonechanged"),
            pf::dispatch::Queue::main(), [](int) { timeZoneDidChange(); });
    }
    state.viewed = computeViewedZoneLocked(state);
    return *state.viewed;
}

TimeZone CalTimeZoneCopyCFTimeZone(const String& name)
{
    registerReset();
    auto& state = zoneState();
    std::lock_guard guard(state.lock);
    return zoneNamedLocked(state, name);
}

// A null zone here means floating time, not the viewed zone as in the conversions. A zone without
// a name is written as its abbreviation at the given time, since abbreviations can change with
// daylight saving.
String CalCFTimeZoneCopyCalTimeZone(const TimeZone& zone, double absoluteTime)
{
    if (zone.isNull())
        return kCalFloatingTimeZoneName;
    String name = zone.name();
    return name.isEmpty() ? zone.abbreviation(pf::Date(absoluteTime)) : name;
}

// The zone is resolved before it is named, so a null argument is recorded as the viewed zone and
// not as floating.
CalDateTime CalGregorianDateCopyDateTime(const CalGregorianDate& record, const TimeZone& zone)
{
    TimeZone target = resolved(zone);
    CalDateTime dateTime;
    dateTime.absoluteTime = absoluteIn(record, target);
    dateTime.timeZone = CalCFTimeZoneCopyCalTimeZone(target, dateTime.absoluteTime);
    return dateTime;
}

void CalDateTimeRelease(CalDateTime& dateTime)
{
    dateTime.timeZone = String();
}

// Changes only the zone name; the absolute time stays as it was, even when the name switches to or
// from floating.
void CalDateTimeSetTimeZone(CalDateTime& dateTime, const String& name)
{
    if (dateTime.timeZone != name)
        dateTime.timeZone = name;
}

// A floating time stores its clock fields as if they were GMT. To place it in a zone, the fields
// are read back in GMT and written again in that zone. A floating 09:00 in a zone two hours ahead
// of GMT comes out 7200 seconds earlier than the stored number.
double CalDateTimeGetAbsoluteTime(const CalDateTime& dateTime, const TimeZone& zone)
{
    if (dateTime.timeZone != String(kCalFloatingTimeZoneName))
        return dateTime.absoluteTime;
    TimeZone gmt = CalTimeZoneCopyCFTimeZone("GMT");
    TimeZone target = resolved(zone);
    if (gmt == target)
        return dateTime.absoluteTime;
    return absoluteIn(recordIn(gmt, dateTime.absoluteTime), target);
}

// Resolves the zone once and uses it for both steps, so a change of the viewed zone between them
// cannot mix two zones.
CalGregorianDate CalDateTimeGetGregorianDate(const CalDateTime& dateTime, const TimeZone& zone)
{
    TimeZone target = resolved(zone);
    return CalAbsoluteTimeGetGregorianDate(target, CalDateTimeGetAbsoluteTime(dateTime, target));
}

CalGregorianDate CalAbsoluteTimeGetGregorianDate(const TimeZone& zone, double absoluteTime)
{
    return recordIn(resolved(zone), absoluteTime);
}

double CalGregorianDateGetAbsoluteTime(const CalGregorianDate& record, const TimeZone& zone)
{
    return absoluteIn(record, resolved(zone));
}

// The calendar counts weekdays from 1; subtracting 1 gives the 0 to 6 that the name lists and the
// week arithmetic use. A missing weekday becomes 0.
int32_t CalAbsoluteTimeGetDayOfWeek(const TimeZone& zone, double absoluteTime)
{
    auto weekday = gregorianIn(resolved(zone)).components(pf::CalendarUnitWeekday, pf::Date(absoluteTime)).weekday;
    return static_cast<int32_t>(weekday.value_or(1) - 1);
}

int32_t CalGregorianDateGetDayOfWeek(const CalGregorianDate& record, const TimeZone& zone)
{
    TimeZone target = resolved(zone);
    return CalAbsoluteTimeGetDayOfWeek(target, CalGregorianDateGetAbsoluteTime(record, target));
}

// Compares the fields exactly, seconds included. Records that name the same moment in different
// ways, such as minute 60 and the next hour, are not equal.
bool CalGregorianDateEqualToGregorianDate(const CalGregorianDate& a, const CalGregorianDate& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute
        && a.second == b.second;
}

CalGregorianDate CalGregorianDateGetGregorianDateForDay(const CalGregorianDate& record)
{
    CalGregorianDate day;
    day.year = record.year;
    day.month = record.month;
    day.day = record.day;
    return day;
}

CalGregorianDate CalGregorianDateGetGregorianDateForMonth(const CalGregorianDate& record)
{
    CalGregorianDate month;
    month.year = record.year;
    month.month = record.month;
    month.day = 1;
    return month;
}

int32_t CalGregorianDateGetDaysInMonth(const CalGregorianDate& record)
{
    static const int32_t days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (record.month < 1 || record.month > 12)
        return 0;
    int32_t count = days[record.month - 1];
    // Gregorian leap years: 2000 is one because 400 divides it, 1900 is not, so February has 29
    // and 28 days. A month outside 1 to 12 has already returned 0.
    bool leap = (record.year % 4 == 0 && record.year % 100 != 0) || record.year % 400 == 0;
    return record.month == 2 && leap ? count + 1 : count;
}

// Steps back to the first day of the record's week and keeps the time of day; callers who want
// midnight must cut the result down to its day.
CalGregorianDate CalWeekStartDateForDate(const CalGregorianDate& record, const TimeZone& zone)
{
    int32_t day = CalGregorianDateGetDayOfWeek(record, zone);
    // Called for its side effect: the first use settles the week start that is read below.
    sharedFormatter();
    int32_t weekStart;
    {
        auto& display = displayState();
        std::lock_guard guard(display.lock);
        weekStart = display.weekStart - 1;
    }
    // The 7 is added when the weekday comes before the week's first day. With weekStart 1, day 0
    // goes back 0 - 1 + 7 = 6 days and day 3 goes back 2.
    int32_t back = day - weekStart + (day < weekStart ? 7 : 0);
    TimeZone arithmetic = zone.isNull() ? TimeZone::gmt() : zone;
    pf::DateComponents amount;
    amount.day = -back;
    pf::Date start(absoluteIn(record, arithmetic));
    // Days are subtracted through the calendar, not as 86400 seconds each, so a daylight saving
    // change within the week does not shift the clock time. If the calendar gives no date, the
    // starting one is used.
    auto moved = gregorianIn(arithmetic).dateByAdding(amount, start).value_or(start);
    return recordIn(arithmetic, moved.timeIntervalSinceReferenceDate());
}

CalGregorianDate CalToday()
{
    registerReset();
    auto& display = displayState();
    std::lock_guard guard(display.lock);
    if (!display.today)
        display.today = CalGregorianDateGetGregorianDateForDay(
            recordIn(CalCopySystemTimeZone(), pf::Date::now().timeIntervalSinceReferenceDate()));
    return *display.today;
}

// The reference leads into the shared state and lasts until the test reset drops the calendar.
const pf::Calendar& CalCalendar()
{
    registerReset();
    auto& display = displayState();
    std::lock_guard guard(display.lock);
    if (!display.calendar)
        display.calendar.emplace();
    return *display.calendar;
}

// Chooses the first source that gives a value: a stored text from 1 to 7, then the locale's first
// weekday, then 1. A stored "9" is out of range and leaves the choice to the locale.
void CalDetermineWeekStart()
{
    registerReset();
    int32_t weekStart = 0;
    pf::Value stored = calendarPreferences()->objectForKey("WeekStart");
    if (stored.isString()) {
        int32_t value = stored.stringValue().intValue();
        if (value >= 1 && value <= 7)
            weekStart = value;
    }
    if (!weekStart)
        weekStart = static_cast<int32_t>(pf::Locale::current().firstWeekday());
    if (!weekStart)
        weekStart = 1;
    bool changed = false;
    {
        auto& display = displayState();
        std::lock_guard guard(display.lock);
        // Compared with the value in use, which starts at 1, so a first run that also finds 1
        // posts nothing.
        changed = weekStart != display.weekStart;
        display.weekStart = weekStart;
    }
    if (changed)
        pf::NotificationCenter::defaultCenter()->post(CalWeekStartChangedNotification);
}

int32_t CalWeekStart()
{
    return 1;
}

// The formatter is fetched only so that its first use settles the week start; the result counts
// from 0, unlike the stored value.
int32_t CalWeekStartForDisplay()
{
    registerReset();
    sharedFormatter();
    auto& display = displayState();
    std::lock_guard guard(display.lock);
    return display.weekStart - 1;
}

String CalStringAbbreviationForDayOfWeekNotStandalone(uint64_t day)
{
    registerReset();
    return nameAt(sharedFormatter()->shortWeekdaySymbols(), day);
}

String CalStringForDayOfWeek(uint64_t day)
{
    registerReset();
    return nameAt(sharedFormatter()->standaloneWeekdaySymbols(), day);
}

// Months count from 1, unlike the weekday functions' index from 0. The test for values below 1
// comes before the unsigned cast, which would turn a negative month into a huge number. Months 0
// and 13 give a default String.
String CalStringForMonthNotStandalone(int64_t month)
{
    registerReset();
    auto names = sharedFormatter()->monthSymbols();
    if (month < 1 || static_cast<uint64_t>(month) > names.size())
        return {};
    return names[static_cast<size_t>(month - 1)];
}

String CalStringForDate(const CalGregorianDate& record, bool abbreviated)
{
    registerReset();
    auto& display = displayState();
    TimeZone system = CalCopySystemTimeZone();
    // The zone is set on a formatter that every thread shares, so setting it and writing with it go together.
    std::lock_guard guard(display.lock);
    // A reference to the chosen slot, so the formatter made below is stored in the shared state;
    // the two forms keep separate formatters because their patterns differ.
    auto& slot = abbreviated ? display.abbreviatedDateFormatter : display.monthDayFormatter;
    if (!slot) {
        slot = std::make_shared<pf::DateFormatter>();
        String pattern = pf::DateFormatter::dateFormatFromTemplate(abbreviated ? "EEEMMMdy" : "MMMd", slot->locale());
        // The abbreviated form is written without commas.
        slot->setDateFormat(abbreviated ? pattern.replacing(",", "") : pattern);
    }
    slot->setTimeZone(system);
    // The record is turned into a time in the same zone the formatter writes in, so the printed
    // day is the record's own day.
    return slot->string(pf::Date(CalGregorianDateGetAbsoluteTime(record, system)));
}
