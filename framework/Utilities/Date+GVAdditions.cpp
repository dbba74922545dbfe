/*
 * Compares and shifts dates by the user's current calendar, and turns dates and durations into
 * localised text. The day and week tests reduce both dates to calendar fields and compare those,
 * and the list-style descriptions choose a format from these tests. Formatters are kept in the
 * thread dictionary, so a thread reuses its own without locking; the short standard time formatter
 * is instead shared by threads under a mutex. Durations pass through a clamp to 32 bits before
 * being split into hours, minutes and seconds.
 */
#include "framework/Utilities/Date+GVAdditions.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/ThreadDictionary.h"
#include "platform/fs/Bundle.h"
#include "platform/text/Calendar.h"

#include <cmath>
#include <map>
#include <mutex>

namespace Date_GVAdditions {

using pf::Date;
using pf::String;

static const char* const sharedFormatterKey = "com.vornel.melvikmobile.nsdate-gvadditions.nsdateformatter";
static const char* const styleFormattersKey = "com.vornel.melvikmobile.nsdate-gvadditions.datestringformatters";
static const char* const templateLocaleKey = "com.vornel.melvikmobile.nsdate-gvadditions.nsdateformatter.locale";

static String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", String());
}

// Seconds from players and stores arrive as doubles: NaN reads as 0 and huge values saturate.
static int32_t clampedInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // The bounds are tested before the cast because converting an out-of-range double to an
    // integer is undefined behaviour.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

static Date now()
{
    return Date::now();
}

static bool sameFields(Date a, Date b, uint32_t units)
{
    // One calendar serves both dates, so they are split by the same zone and rules.
    auto calendar = pf::Calendar::current();
    return calendar.components(units, a) == calendar.components(units, b);
}

bool isEqualToDay(Date date, Date other)
{
    return sameFields(
        date, other, pf::CalendarUnitEra | pf::CalendarUnitYear | pf::CalendarUnitMonth | pf::CalendarUnitDay);
}

bool isEqualToWeek(Date date, Date other)
{
    return sameFields(date, other,
        pf::CalendarUnitEra | pf::CalendarUnitYear | pf::CalendarUnitWeekOfYear | pf::CalendarUnitYearForWeekOfYear);
}

bool isEqualToYear(Date date, Date other)
{
    return sameFields(date, other, pf::CalendarUnitEra | pf::CalendarUnitYear);
}

// Adds calendar days, not blocks of 86400 seconds, so the clock time is normally kept across a
// daylight saving change. A negative count goes back, and the date comes back unchanged if the
// calendar can't do the sum.
Date dateWithDeltaDays(Date date, int64_t days)
{
    pf::DateComponents amount;
    amount.day = days;
    return pf::Calendar::current().dateByAdding(amount, date).value_or(date);
}

Date dateWithDeltaWeeks(Date date, int64_t weeks)
{
    pf::DateComponents amount;
    amount.weekOfYear = weeks;
    return pf::Calendar::current().dateByAdding(amount, date).value_or(date);
}

bool isToday(Date date)
{
    return isEqualToDay(date, now());
}

bool isFuture(Date date)
{
    return date > now();
}

bool wasYesterday(Date date)
{
    return isEqualToDay(date, dateWithDeltaDays(now(), -1));
}

bool isThisWeek(Date date)
{
    return isEqualToWeek(date, now());
}

bool wasLastWeek(Date date)
{
    return isEqualToWeek(date, dateWithDeltaWeeks(now(), -1));
}

bool isNextWeek(Date date)
{
    return isEqualToWeek(date, dateWithDeltaWeeks(now(), 1));
}

bool wasLessThanAWeekAgo(Date date)
{
    // The comparison below sets only a lower bound, so future dates have to be turned away first.
    // A date exactly one week old doesn't count.
    if (isFuture(date))
        return false;
    return date > dateWithDeltaWeeks(now(), -1);
}

// Hands the calendar's failure to the caller, whereas the day and month versions fall back to the
// date itself.
std::optional<Date> dateAtWeekStart(Date date)
{
    return pf::Calendar::current().startOfWeek(date);
}

Date dateForBeginningOfDay(Date date)
{
    return pf::Calendar::current().startOfDay(date).value_or(date);
}

// Built from the date's own fields, so it holds on days of 23 or 25 hours. The result is the whole
// second 23:59:59; moments in the fraction after it compare as later.
Date dateForEndOfDay(Date date)
{
    auto calendar = pf::Calendar::current();
    auto fields = calendar.components(
        pf::CalendarUnitEra | pf::CalendarUnitYear | pf::CalendarUnitMonth | pf::CalendarUnitDay, date);
    fields.hour = 23;
    fields.minute = 59;
    fields.second = 59;
    return calendar.date(fields).value_or(date);
}

Date dateForBeginningOfMonth(Date date)
{
    return pf::Calendar::current().startOfMonth(date).value_or(date);
}

// Leaves out the era that isEqualToWeek also compares.
bool inSameWeekAs(Date date, Date other)
{
    return sameFields(
        date, other, pf::CalendarUnitYear | pf::CalendarUnitWeekOfYear | pf::CalendarUnitYearForWeekOfYear);
}

// Steps back exactly seven times 86400 seconds, where wasLastWeek steps by a calendar week; around
// a clock change the two can start from moments an hour apart.
bool lastWeek(Date date)
{
    return inSameWeekAs(date, now().addingTimeInterval(-604800));
}

bool thisWeek(Date date)
{
    return inSameWeekAs(date, now());
}

bool nextWeek(Date date)
{
    return inSameWeekAs(date, now().addingTimeInterval(604800));
}

String daysFromToday(Date date)
{
    if (isToday(date))
        return localized("Today");
    // Counts elapsed 24-hour spans rounded up, not midnights passed: 20 hours ago, if that was
    // yesterday, is 0.83 and gives 1.
    float days = std::ceil(static_cast<float>(now().timeIntervalSince(date) / 86400));
    int32_t count = clampedInt32(days);
    return pf::format(localized(count == 1 ? "%d Day Ago" : "%d Days Ago"), count);
}

// The caller gets the thread's one shared formatter, not a copy. Its format is whatever the last
// user set, so set the format before each use and don't rely on it afterwards.
std::shared_ptr<pf::DateFormatter> dateFormatter()
{
    auto& dictionary = pf::threadDictionary();
    auto formatter = dictionary.object<pf::DateFormatter>(sharedFormatterKey);
    if (!formatter) {
        formatter = std::make_shared<pf::DateFormatter>();
        formatter->setUsesAutoupdatingCurrentLocale(true);
        dictionary.setObject(sharedFormatterKey, formatter);
    }
    return formatter;
}

namespace {

    struct StyleFormatters {
        std::map<String, std::shared_ptr<pf::DateFormatter>> formatters;
    };

} // namespace

String dateStringFromDate(
    Date date, pf::DateFormatterStyle dateStyle, pf::DateFormatterStyle timeStyle, bool isRelative)
{
    auto& dictionary = pf::threadDictionary();
    auto cache = dictionary.object<StyleFormatters>(styleFormattersKey);
    if (!cache) {
        cache = std::make_shared<StyleFormatters>();
        dictionary.setObject(styleFormattersKey, cache);
    }
    // The key joins both styles and the relative flag, so a cached formatter is never reconfigured
    // for another combination.
    String key = pf::format(
        "%lu-%lu-%d", static_cast<unsigned long>(dateStyle), static_cast<unsigned long>(timeStyle), isRelative ? 1 : 0);
    // A reference into the map: a missing key inserts an empty pointer, and the assignment below
    // fills that same slot.
    auto& formatter = cache->formatters[key];
    if (!formatter) {
        formatter = std::make_shared<pf::DateFormatter>();
        formatter->setUsesAutoupdatingCurrentLocale(true);
        formatter->setDateStyle(dateStyle);
        formatter->setTimeStyle(timeStyle);
        formatter->setDoesRelativeDateFormatting(isRelative);
    }
    return formatter->string(date);
}

// With relative formatting off, today's date prints as a date and not as a word such as "Today".
String shortDateStringFromDateNoRel(Date date)
{
    return dateStringFromDate(date, pf::DateFormatterShortStyle, pf::DateFormatterNoStyle, false);
}

String shortDateStringFromDate(Date date)
{
    return dateStringFromDate(date, pf::DateFormatterShortStyle, pf::DateFormatterNoStyle, true);
}

String mediumDateStringFromDate(Date date)
{
    return dateStringFromDate(date, pf::DateFormatterMediumStyle, pf::DateFormatterNoStyle, true);
}

String longDateStringFromDate(Date date)
{
    return dateStringFromDate(date, pf::DateFormatterLongStyle, pf::DateFormatterNoStyle, true);
}

String shortTimeStringFromDate(Date date)
{
    return dateStringFromDate(date, pf::DateFormatterNoStyle, pf::DateFormatterShortStyle, true);
}

String longDayStringFromDate(Date date)
{
    auto formatter = dateFormatter();
    // Set on each call because amPMStringFromDate changes the same formatter, and the locale may
    // have changed too.
    formatter->setDateFormat(pf::DateFormatter::dateFormatFromTemplate("EEEE", pf::Locale::current()));
    return formatter->string(date);
}

String dayOfWeekFromDate(Date date)
{
    return longDayStringFromDate(date);
}

// Keeps one formatter per template and thread, next to the identifier of the locale it was built
// for. Later calls receive the same object, so a caller that changes its format would alter their
// output.
std::shared_ptr<pf::DateFormatter> dateFormatterWithTemplate(const String& dateTemplate)
{
    if (dateTemplate.isNull())
        return nullptr;
    auto& dictionary = pf::threadDictionary();
    String formatterKey = String(sharedFormatterKey) + dateTemplate;
    String localeKey = String(templateLocaleKey) + dateTemplate;
    pf::Locale locale = pf::Locale::current();
    // On a locale change, or on the first use of a template, the old entry is dropped and a new
    // formatter is built below. Without this the text would keep the former locale's field order.
    if (dictionary.value(localeKey).stringValue() != locale.identifier()) {
        dictionary.removeObject(formatterKey);
        dictionary.setValue(localeKey, pf::Value());
    }
    if (auto formatter = dictionary.object<pf::DateFormatter>(formatterKey))
        return formatter;
    auto formatter = std::make_shared<pf::DateFormatter>();
    formatter->setLocale(locale);
    formatter->setDateFormat(pf::DateFormatter::dateFormatFromTemplate(dateTemplate, locale));
    dictionary.setObject(formatterKey, formatter);
    dictionary.setValue(localeKey, locale.identifier());
    return formatter;
}

String monthYearFromDate(Date date)
{
    // The result can be used unchecked because null comes back only for a null template.
    return dateFormatterWithTemplate("MMMM yyyy")->string(date);
}

String amPMStringFromDate(Date date)
{
    String pattern = pf::DateFormatter::dateFormatFromTemplate("hh:mma", pf::Locale::current());
    // Keeps the pattern from the first "a" onwards: "h:mm a" leaves just "a", which prints the day
    // period alone. A pattern without one gives a null string.
    auto dayPeriod = pattern.find("a", pf::Literal);
    if (!dayPeriod.found())
        return {};
    auto formatter = dateFormatter();
    formatter->setDateFormat(pattern.substring(dayPeriod.location));
    return formatter->string(date);
}

namespace {

    // Fixed to the locale of its first use and shared by every thread; tests can drop it.
    struct ShortStandardTime {
        std::mutex lock;
        std::shared_ptr<pf::DateFormatter> formatter;
    };

    ShortStandardTime& shortStandardTime()
    {
        static ShortStandardTime shared;
        static std::once_flag registered;
        // Registers the reset once however often the accessor runs. The reset takes the same lock
        // as the formatting code, so it can't drop the formatter while it is in use.
        std::call_once(registered, [] {
            pf::testing::registerSharedInstanceReset("Date+GVAdditions.shortStandardTime", [] {
                std::lock_guard guard(shared.lock);
                shared.formatter.reset();
            });
        });
        return shared;
    }

} // namespace

String shortStandardTimeStringFromDate(Date date)
{
    auto& shared = shortStandardTime();
    // Held until the string is made, so threads format one at a time.
    std::lock_guard guard(shared.lock);
    if (!shared.formatter) {
        shared.formatter = std::make_shared<pf::DateFormatter>();
        shared.formatter->setLocale(pf::Locale::current());
        shared.formatter->setTimeStyle(pf::DateFormatterShortStyle);
    }
    return shared.formatter->string(date);
}

String postTimeStringFromDate(Date date)
{
    if (isToday(date))
        return shortTimeStringFromDate(date);
    // Tested before the week, as yesterday usually falls in this week too and would otherwise show
    // as a weekday name.
    if (wasYesterday(date))
        return mediumDateStringFromDate(date);
    if (thisWeek(date))
        return longDayStringFromDate(date);
    return mediumDateStringFromDate(date);
}

String mailLikeDescriptionFromDate(Date date)
{
    // Future dates leave first, even those later today, so the tests below deal with the past.
    if (isFuture(date))
        return shortDateStringFromDateNoRel(date);
    if (isToday(date))
        return shortTimeStringFromDate(date);
    // This is a rolling week back from now, not the calendar week that postTimeStringFromDate
    // uses.
    if (wasLessThanAWeekAgo(date))
        return wasYesterday(date) ? shortDateStringFromDate(date) : dayOfWeekFromDate(date);
    return shortDateStringFromDate(date);
}

String stringWithDuration(double seconds)
{
    int32_t d = clampedInt32(seconds);
    // Integer division truncates: 3725.9 seconds becomes 3725, giving 1, 2 and 5, so "1:02:05";
    // 125 gives "2:05".
    int32_t h = d / 3600;
    int32_t m = (d / 60) % 60;
    int32_t s = d % 60;
    if (d >= 3600)
        return pf::format(localized("%d:%02d:%02d"), h, m, s);
    return pf::format(localized("%d:%02d"), m, s);
}

String stringWithDurationSongWithHours(double seconds)
{
    int32_t d = clampedInt32(seconds);
    int32_t h = d / 3600;
    int32_t m = (d / 60) % 60;
    int32_t s = d % 60;
    // From one hour on the seconds are dropped, so 3725 gives "1:02", meaning hours and minutes.
    if (d >= 3600)
        return pf::format(localized("%d:%02d"), h, m);
    return pf::format(localized("%d:%02d"), m, s);
}

String downloadDurationStringFromTime_Phone(double seconds)
{
    return stringWithDuration(seconds);
}

String downloadDurationStringFromTime(double seconds)
{
    return stringWithDurationRentalDuration(seconds);
}

static int32_t clampedFloat(float value)
{
    return clampedInt32(static_cast<double>(value));
}

String stringWithDurationRentalExpiration(double seconds, bool* shouldWarn, bool abbreviated)
{
    float time = static_cast<float>(seconds);
    int32_t days = clampedFloat(time / 86400.0f);
    // The hours left after whole days: 93600 seconds is 26 hours, so 1 day and 2 hours.
    int32_t hours = clampedFloat(time / 3600.0f - 24.0f * static_cast<float>(days));
    // The warning is raised once no whole day is left; callers that don't need it pass null.
    if (shouldWarn)
        *shouldWarn = days == 0;
    if (days < 1) {
        if (hours < 1) {
            // Reached only with less than an hour left: 90 seconds gives 1, and 30 seconds gives 0
            // and a null string.
            int32_t minutes = clampedFloat(time / 60.0f);
            if (minutes == 0)
                return {};
            if (minutes == 1)
                return localized("1m Left");
            return pf::format(localized("%dm Left"), minutes);
        }
        if (hours == 1)
            return localized("Expires in 1 hour");
        return pf::format(localized("Expires in %d hours"), hours);
    }
    if (days == 1) {
        // A single leftover hour is not mentioned, so 25 hours reads as "Expires in 1 day". The
        // branch for several days follows the same rule.
        if (hours >= 2 && !abbreviated)
            return pf::format(localized("Expires in 1 day and %d hours"), hours);
        return localized("Expires in 1 day");
    }
    if (hours >= 2 && !abbreviated)
        return pf::format(localized("Expires in %d days and %d hours"), days, hours);
    return pf::format(localized("Expires in %d days"), days);
}

String stringWithDurationRentalExpiration(double seconds, bool* shouldWarn)
{
    return stringWithDurationRentalExpiration(seconds, shouldWarn, false);
}

String stringWithDurationRentalDuration(double seconds)
{
    int32_t d = clampedInt32(seconds);
    int32_t m = (d / 60) % 60;
    int32_t h = d / 3600;
    if (d < 3600) {
        if (m == 0)
            return localized("less than a minute");
        // From 61 to 104 seconds the text is "about a minute"; exactly 60 and 105 to 119 give "1
        // minute".
        if (m == 1) {
            if (d >= 61 && d <= 104)
                return localized("about a minute");
            return pf::format(localized("%d minute"), 1);
        }
        return pf::format(localized("%d minutes"), m);
    }
    // Here the hour count can only be 1, hence the singular formats. Hours and minutes share one
    // localised string so that translators control the word order.
    if (d < 7200) {
        if (m == 0)
            return pf::format(localized("%d hour"), h);
        if (m == 1)
            return pf::format(localized("%d hour, %d minute"), h, m);
        return pf::format(localized("%d hour, %d minutes"), h, m);
    }
    // Two hours or more: 7325 seconds gives 2 and 2, so "2 hours, 2 minutes".
    if (m == 0)
        return pf::format(localized("%d hours"), h);
    if (m == 1)
        return pf::format(localized("%d hours, %d minute"), h, m);
    return pf::format(localized("%d hours, %d minutes"), h, m);
}

String stringWithDurationLongMinutes(double seconds)
{
    // Minutes are not split into hours: 7260 seconds gives "121 minutes", and anything from 0 to
    // 59 gives "0 minutes".
    return pf::format(localized("%d minutes"), clampedInt32(seconds) / 60);
}

} // namespace Date_GVAdditions
