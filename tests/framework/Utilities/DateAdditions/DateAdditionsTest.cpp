/*
 * Pins the exact texts and calendar answers of the date helpers to a fixed place and moment. The
 * fixture sets locale, time zone and clock for the whole process, and the tests build their dates
 * from fields or as hours before the virtual now, so no result depends on the machine or the day
 * of the run. Some tests move the clock or switch to French rules halfway, which makes the order
 * of their lines matter. Several cases check that NaN, null or oversized input gives a defined
 * answer.
 */
#include "framework/Utilities/Date+DateRFC1123.h"
#include "framework/Utilities/Date+GVAdditions.h"
#include "framework/Utilities/DateComponents+GVAdditions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/text/Calendar.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace Date_GVAdditions;
using pf::Date;
using pf::String;

namespace {

// New York, US English, and a virtual clock at Wednesday 12 June 2024, 12:00 local time.
class DateAdditions : public ::testing::Test {
protected:
    // The zone must be in place before local() runs, because local() uses a default Calendar and
    // its result becomes the pinned clock time.
    void SetUp() override
    {
        pf::Locale::setCurrent(pf::Locale("en_US"));
        pf::TimeZone::setSystem(pf::TimeZone::named("America/New_York"));
        pf::Clock::setVirtual(local(2024, 6, 12, 12).timeIntervalSinceReferenceDate());
    }
    // These settings are process-wide. Tests that switch to fr_FR do not switch back themselves
    // and rely on this reset.
    void TearDown() override
    {
        pf::Clock::setReal();
        pf::TimeZone::resetSystem();
        pf::Locale::resetCurrent();
    }

    static Date local(int64_t year, int64_t month, int64_t day, int64_t hour = 12, int64_t minute = 0)
    {
        pf::DateComponents fields;
        fields.year = year;
        fields.month = month;
        fields.day = day;
        fields.hour = hour;
        fields.minute = minute;
        // The result is dereferenced unchecked, so the fields must form a real date.
        return *pf::Calendar().date(fields);
    }
    // Counts elapsed hours from the virtual clock, so the calendar day it lands on depends on the
    // pinned time of day.
    static Date hoursAgo(double hours) { return Date::now().addingTimeInterval(-hours * 3600); }
};

} // namespace

TEST_F(DateAdditions, HTTPDatesInAllThreeForms)
{
    // The instant that all four texts below describe, in seconds since 1970.
    const Date expected = Date::fromUnixTime(784111777);
    const char* forms[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov 6 08:49:37 1994",
        "Sun Nov  6 08:49:37 1994", // asctime pads the day with a space
    };
    for (const char* form : forms)
        EXPECT_EQ(Date_DateRFC1123::dateFromRFC1123(form), expected) << form;
    // Each text fails in its own way: no date at all, empty, no time, text after a complete date,
    // a day that February lacks, and a null string. None may yield a partly read date.
    const String rejected[] = { "yesterday", "", "Sun, 06 Nov 1994", "Sun, 06 Nov 1994 08:49:37 GMT junk",
        "Sun, 31 Feb 1994 08:49:37 GMT", String() };
    for (const auto& text : rejected)
        EXPECT_FALSE(Date_DateRFC1123::dateFromRFC1123(text)) << text;

    // Reading accepts three forms, but writing produces only the first.
    EXPECT_EQ(Date_DateRFC1123::rfc1123String(expected), String("Sun, 06 Nov 1994 08:49:37 GMT"));
    // The writer ignores the user's locale and zone.
    pf::Locale::setCurrent(pf::Locale("fr_FR"));
    // Date(0) is midnight UTC, which is still 19:00 on 31 December 2000 in New York, so using the
    // local zone would change the day, month and year in the text.
    EXPECT_EQ(Date_DateRFC1123::rfc1123String(Date(0)), String("Mon, 01 Jan 2001 00:00:00 GMT"));
}

TEST_F(DateAdditions, HTTPDateFormattersAreSharedSafelyByThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> mismatches { 0 };
    for (int t = 0; t < 4; ++t) {
        // The loop variable t is copied because it changes while the thread runs; the counter is
        // shared by reference and outlives the threads through the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread works on its own range of days, thread 1 starting 1000 days after
                // thread 0, so a result mixed up between threads shows as a mismatch. Whole
                // seconds survive the round trip exactly.
                Date date = Date::fromUnixTime(784111777.0 + 86400.0 * (t * 1000 + i));
                auto read = Date_DateRFC1123::dateFromRFC1123(Date_DateRFC1123::rfc1123String(date));
                mismatches += !(read && *read == date);
                mismatches += stringWithDuration(3725) != String("1:02:05");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(DateAdditions, ClockTextsAndDurationsInWords)
{
    // Hours appear only when there are some, and they do not wrap at 24: 3725 is 1 h, 2 min and 5
    // s. Oversized input is clamped to 2147483647 seconds, which is 596523 h, 14 min and 7 s.
    const std::pair<double, const char*> clock[] = {
        { 59, "0:59" },
        { 3725, "1:02:05" },
        { 360000, "100:00:00" },
        { std::nan(""), "0:00" },
        { 1e300, "596523:14:07" },
    };
    for (const auto& [seconds, text] : clock)
        EXPECT_EQ(stringWithDuration(seconds), String(text)) << seconds;
    // From an hour on, the seconds are dropped, so 1:02 here means hours and minutes while 2:05 on
    // the next line means minutes and seconds.
    EXPECT_EQ(stringWithDurationSongWithHours(3725), String("1:02"));
    EXPECT_EQ(stringWithDurationSongWithHours(125), String("2:05"));
    EXPECT_EQ(downloadDurationStringFromTime_Phone(3725), String("1:02:05"));

    // Both 75 and 104 seconds read "about a minute", yet 60 and 110 read "1 minute". Minutes are
    // cut, not rounded, so 110 does not become 2. Singular and plural are chosen separately for
    // hours and minutes, and a zero minute part is left out, as in 7200.
    const std::pair<double, const char*> words[] = {
        { 30, "less than a minute" },
        { 60, "1 minute" },
        { 75, "about a minute" },
        { 104, "about a minute" },
        { 110, "1 minute" },
        { 125, "2 minutes" },
        { 3600, "1 hour" },
        { 3660, "1 hour, 1 minute" },
        { 3720, "1 hour, 2 minutes" },
        { 7200, "2 hours" },
        { 7260, "2 hours, 1 minute" },
        { 7320, "2 hours, 2 minutes" },
    };
    for (const auto& [seconds, text] : words)
        EXPECT_EQ(stringWithDurationRentalDuration(seconds), String(text)) << seconds;
    EXPECT_EQ(downloadDurationStringFromTime(125), String("2 minutes"));
    EXPECT_EQ(stringWithDurationLongMinutes(125), String("2 minutes"));
    // NaN counts as zero here and still gives a text, unlike the rental expiry below, which gives
    // null.
    EXPECT_EQ(stringWithDurationLongMinutes(std::nan("")), String("0 minutes"));
}

TEST_F(DateAdditions, RentalExpiry)
{
    struct Row {
        double seconds;
        bool abbreviated;
        const char* text; // null: no text
        bool warn;
    };
    // Under an hour the text counts whole minutes, so 90 seconds is 1m, and 30 seconds has no text
    // but still warns. Beyond a day, a single leftover hour is omitted while 3 or 5 hours are
    // named, unless the abbreviated form drops them. The warning is on in the rows up to 2 hours
    // and off in those from 25 hours.
    const Row rows[] = {
        { 30, false, nullptr, true },
        { 90, false, "1m Left", true },
        { 300, false, "5m Left", true },
        { 3600, false, "Expires in 1 hour", true },
        { 7200, false, "Expires in 2 hours", true },
        { 86400 + 3 * 3600, false, "Expires in 1 day and 3 hours", false },
        { 86400 + 3 * 3600, true, "Expires in 1 day", false },
        { 86400 + 3600, false, "Expires in 1 day", false },
        { 3 * 86400 + 3600, false, "Expires in 3 days", false },
        { 3 * 86400 + 5 * 3600, false, "Expires in 3 days and 5 hours", false },
        { 3 * 86400 + 5 * 3600, true, "Expires in 3 days", false },
    };
    for (const auto& row : rows) {
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the row.
        bool warn = !row.warn;
        String text = stringWithDurationRentalExpiration(row.seconds, &warn, row.abbreviated);
        if (row.text)
            EXPECT_EQ(text, String(row.text)) << row.seconds;
        else
            EXPECT_TRUE(text.isNull()) << row.seconds;
        EXPECT_EQ(warn, row.warn) << row.seconds;
    }
    // The warning pointer may be null, and the abbreviation argument may be left out.
    EXPECT_EQ(stringWithDurationRentalExpiration(7200, nullptr), String("Expires in 2 hours"));
    EXPECT_TRUE(stringWithDurationRentalExpiration(std::nan(""), nullptr).isNull());
}

TEST_F(DateAdditions, RelativeDaysWithAPinnedClock)
{
    EXPECT_EQ(daysFromToday(hoursAgo(2)), String("Today"));
    // 36 hours before noon on 12 June is 00:00 on 11 June, yet the text says 2 days: the 1.5
    // elapsed days are not cut to 1.
    EXPECT_EQ(daysFromToday(hoursAgo(36)), String("2 Days Ago"));
    // 20 hours before 08:00 is the previous calendar day, less than a day ago.
    pf::Clock::setVirtual(local(2024, 6, 12, 8).timeIntervalSinceReferenceDate());
    EXPECT_EQ(daysFromToday(hoursAgo(20)), String("1 Day Ago"));

    // With now at 08:00, 7 hours back is 01:00 today and 20 hours back is 12:00 yesterday.
    EXPECT_TRUE(isToday(hoursAgo(7)));
    EXPECT_TRUE(wasYesterday(hoursAgo(20)));
    EXPECT_FALSE(isToday(hoursAgo(20)));
    EXPECT_TRUE(isFuture(Date::now().addingTimeInterval(1)));
    // The comparison is strict: the present moment is not in the future.
    EXPECT_FALSE(isFuture(Date::now()));
    EXPECT_TRUE(wasLessThanAWeekAgo(hoursAgo(24 * 6)));
    EXPECT_FALSE(wasLessThanAWeekAgo(hoursAgo(24 * 8)));
    // A moment still ahead is not "ago", even though it is only a minute away.
    EXPECT_FALSE(wasLessThanAWeekAgo(Date::now().addingTimeInterval(60)));
}

TEST_F(DateAdditions, WeeksCompareYearWeekAndTheWeeksOwnYear)
{
    struct Row {
        Date a, b;
        bool sameWeek;
    };
    const Row rows[] = {
        { local(2024, 6, 10), local(2024, 6, 15), true }, // Monday and Saturday of one Sunday-start week
        { local(2024, 6, 8), local(2024, 6, 9), false }, // Saturday and the next Sunday
        { local(2025, 12, 31), local(2026, 1, 1), false }, // one calendar week, but the years differ
        { local(2025, 12, 28), local(2025, 12, 31), true },
        // Both read "2025, week 1", a year apart: the weeks' own years (2026 and 2025) tell them apart.
        { local(2025, 12, 28), local(2025, 1, 2), false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.a.description());
        // Both functions are held to the same table, so their answers must stay identical.
        EXPECT_EQ(isEqualToWeek(row.a, row.b), row.sameWeek);
        EXPECT_EQ(inSameWeekAs(row.a, row.b), row.sameWeek);
    }

    // The calendar day decides, not the distance: these two are almost 24 hours apart, the next
    // pair only 2 minutes.
    EXPECT_TRUE(isEqualToDay(local(2024, 6, 12, 0, 1), local(2024, 6, 12, 23, 59)));
    EXPECT_FALSE(isEqualToDay(local(2024, 6, 12, 23, 59), local(2024, 6, 13, 0, 1)));
    EXPECT_TRUE(isEqualToYear(local(2024, 1, 1), local(2024, 12, 31)));
    EXPECT_FALSE(isEqualToYear(local(2024, 12, 31), local(2025, 1, 1)));

    // Now is Wednesday 12 June 2024.
    EXPECT_TRUE(isThisWeek(local(2024, 6, 9)));
    // The current week runs from Sunday 9 to Saturday 15 June, so 8 June belongs to last week and
    // 16 June to next week. The checks on 15 and 22 June cover the closing Saturdays.
    EXPECT_TRUE(wasLastWeek(local(2024, 6, 8)));
    EXPECT_TRUE(isNextWeek(local(2024, 6, 16)));
    EXPECT_FALSE(isNextWeek(local(2024, 6, 15)));
    EXPECT_TRUE(thisWeek(local(2024, 6, 15)));
    EXPECT_TRUE(lastWeek(local(2024, 6, 3)));
    EXPECT_TRUE(nextWeek(local(2024, 6, 22)));
    // A date a year old is never this week.
    EXPECT_FALSE(isThisWeek(local(2023, 6, 14)));
}

TEST_F(DateAdditions, BoundariesAndSteps)
{
    Date date = local(2024, 6, 12, 15, 30);
    EXPECT_EQ(dateForBeginningOfDay(date), local(2024, 6, 12, 0));
    // The end of a day is its last whole second, 23:59:59, not the following midnight.
    EXPECT_EQ(dateForEndOfDay(date), local(2024, 6, 12, 23, 59).addingTimeInterval(59));
    EXPECT_EQ(dateForBeginningOfMonth(date), local(2024, 6, 1, 0));
    EXPECT_EQ(dateAtWeekStart(date), local(2024, 6, 9, 0)); // weeks start on Sunday in the US
    // Only the locale changes; the zone stays New York, so the expected midnights remain
    // comparable.
    pf::Locale::setCurrent(pf::Locale("fr_FR"));
    EXPECT_EQ(dateAtWeekStart(date), local(2024, 6, 10, 0)); // and on Monday in France

    // Clocks skip an hour on 10 March 2024, so noon to noon is only 23 hours. Adding 86400 seconds
    // would land on 13:00; the step must be made in calendar days.
    EXPECT_EQ(dateWithDeltaDays(local(2024, 3, 9), 1), local(2024, 3, 10)); // across the spring change of clocks
    // Stepping back over the start of the month keeps the time of day at 15:30.
    EXPECT_EQ(dateWithDeltaDays(date, -12), local(2024, 5, 31, 15, 30));
    EXPECT_EQ(dateWithDeltaWeeks(date, 2), local(2024, 6, 26, 15, 30));
}

TEST_F(DateAdditions, FormattedTexts)
{
    // One date for each range that the relative texts distinguish: today, yesterday, earlier this
    // week, and older. The clock stands at 12:00 on 12 June.
    Date today = local(2024, 6, 12, 8);
    Date yesterday = local(2024, 6, 11, 8);
    Date monday = local(2024, 6, 10, 8);
    Date old = local(2024, 5, 20, 8);
    EXPECT_EQ(shortDateStringFromDateNoRel(today), String("6/12/24"));
    EXPECT_EQ(shortDateStringFromDate(today), String("Today"));
    EXPECT_EQ(mediumDateStringFromDate(yesterday), String("Yesterday"));
    EXPECT_EQ(longDateStringFromDate(old), String("May 20, 2024"));
    // The space before AM is U+202F, a narrow no-break space, so the expected text needs a UTF-16
    // literal; a plain space would not compare equal.
    EXPECT_EQ(shortTimeStringFromDate(today), String(u"8:00\u202FAM"));
    EXPECT_EQ(dateStringFromDate(old, pf::DateFormatterShortStyle, pf::DateFormatterShortStyle, false),
        String(u"5/20/24, 8:00\u202FAM"));
    EXPECT_EQ(dayOfWeekFromDate(monday), String("Monday"));
    EXPECT_EQ(monthYearFromDate(old), String("May 2024"));
    EXPECT_EQ(amPMStringFromDate(local(2024, 6, 12, 20)), String("PM"));
    EXPECT_EQ(shortStandardTimeStringFromDate(today), String(u"8:00\u202FAM"));

    // The text gets coarser with age: time for today, then "Yesterday", then the weekday, then the
    // long date.
    EXPECT_EQ(postTimeStringFromDate(today), String(u"8:00\u202FAM"));
    EXPECT_EQ(postTimeStringFromDate(yesterday), String("Yesterday"));
    EXPECT_EQ(postTimeStringFromDate(monday), String("Monday"));
    EXPECT_EQ(postTimeStringFromDate(old), String("May 20, 2024"));

    // Follows the same steps as the post text but ends in the short date, which a date in the
    // future gets as well.
    EXPECT_EQ(mailLikeDescriptionFromDate(local(2024, 6, 20)), String("6/20/24"));
    EXPECT_EQ(mailLikeDescriptionFromDate(today), String(u"8:00\u202FAM"));
    EXPECT_EQ(mailLikeDescriptionFromDate(yesterday), String("Yesterday"));
    EXPECT_EQ(mailLikeDescriptionFromDate(monday), String("Monday"));
    EXPECT_EQ(mailLikeDescriptionFromDate(old), String("5/20/24"));

    // Template formatters follow a change of locale; the day period may be absent.
    pf::Locale::setCurrent(pf::Locale("fr_FR"));
    EXPECT_EQ(shortStandardTimeStringFromDate(today), String(u"8:00\u202FAM")); // fixed at its first use
    // Drops the formatter built under en_US, so the next call builds one for the current locale
    // and shows 24-hour time.
    pf::testing::resetSharedInstances();
    EXPECT_EQ(shortStandardTimeStringFromDate(today), String("08:00"));
    EXPECT_EQ(monthYearFromDate(old), String("mai 2024"));
    EXPECT_EQ(shortDateStringFromDateNoRel(today), String("12/06/2024"));
    // A null template yields no formatter, so callers must check the result.
    EXPECT_FALSE(dateFormatterWithTemplate(String()));
}

TEST_F(DateAdditions, ComponentsOfADuration)
{
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit, so a swapped or skipped unit would show.
    auto components = DateComponents_GVAdditions::initWithDuration(90061);
    EXPECT_EQ(components.day, 1);
    EXPECT_EQ(components.hour, 1);
    EXPECT_EQ(components.minute, 1);
    EXPECT_EQ(components.second, 1);
    // The sign is carried by the individual fields, and the half second is cut toward zero, giving
    // -1 rather than -2.
    auto negative = DateComponents_GVAdditions::initWithDuration(-90061.5);
    EXPECT_EQ(negative.day, -1);
    EXPECT_EQ(negative.second, -1);
    auto nan = DateComponents_GVAdditions::initWithDuration(std::nan(""));
    EXPECT_EQ(nan.day, 0);
    EXPECT_EQ(nan.second, 0);
    auto huge = DateComponents_GVAdditions::initWithDuration(1e300);
    // The day count saturates by itself, while the hour comes from the remainder of a total
    // clamped to INT64_MAX seconds: 55807 seconds are left over, so the hour is 15.
    EXPECT_EQ(huge.day, INT64_MAX);
    EXPECT_EQ(huge.hour, (INT64_MAX % 86400) / 3600);
}
