/*
 * Checks the calendar helpers: month lengths, the viewed time zone, fixed and floating times, week
 * starts, and the names and texts of dates. The fixture gives each test a private home, a fixed
 * zone and locale, and an observer that gathers notifications in m_posted. Tests write a
 * preference and then reset the shared instances, announce the change or ask for the week start to
 * be determined again, because values already read are kept. TearDown undoes the global settings
 * so that they do not leak into the next test.
 */
#include "framework/Utilities/CalFunctions.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/StandardFolders.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/Notify.h"
#include "platform/text/Locale.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using pf::String;
using pf::TimeZone;

namespace {

// A home of its own (so the calendar preferences are the test's), New York as the system zone, US English.
class CalFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/cal-functions-XXXXXX";
        m_home = mkdtemp(pattern);
        // The home is switched first: preferences() takes its folder from StandardFolders, and an
        // access before this line could reach the real user's settings.
        pf::StandardFolders::setHome(String(m_home));
        pf::UserDefaults::resetAll();
        pf::Locale::setCurrent(pf::Locale("en_US"));
        TimeZone::setSystem(TimeZone::named("America/New_York"));
        pf::testing::resetSharedInstances();
        // The observer gives no name and no sender, so it is not tied to one notification;
        // postedCount sorts them out by name afterwards.
        m_token = pf::NotificationCenter::defaultCenter()->addObserver(
            this, [this](const pf::Notification& note) { m_posted.push_back(note); }, String(), nullptr);
    }
    void TearDown() override
    {
        // The callback captures this and the default center outlives the fixture, so the observer
        // goes before anything below can post to it.
        pf::NotificationCenter::defaultCenter()->removeObserver(this);
        pf::testing::resetSharedInstances();
        pf::UserDefaults::resetAll();
        pf::StandardFolders::setHome(String());
        TimeZone::resetSystem();
        pf::Locale::resetCurrent();
        pf::Clock::setReal();
        // The folder is deleted last, once the home no longer points into it.
        std::filesystem::remove_all(m_home);
    }

    std::shared_ptr<pf::UserDefaults> preferences()
    {
        return pf::UserDefaults::suite(CalPreferencesDomain(), pf::StandardFolders::preferences());
    }
    size_t postedCount(const char* name) const
    {
        size_t count = 0;
        for (const auto& note : m_posted)
            count += note.name() == String(name);
        return count;
    }
    // Announces a change of the calendar application's zone and lets the main queue deliver it.
    void announceZoneChange()
    {
        pf::notify::post(CalPreferencesDomain() + String(".timezonechanged"));
        pf::testing::runMainUntilIdle();
    }

    // The seconds stay at the type's own default; a test that needs them sets them on the returned
    // record.
    static CalGregorianDate record(int32_t year, int8_t month, int8_t day, int8_t hour = 0, int8_t minute = 0)
    {
        CalGregorianDate date;
        date.year = year;
        date.month = month;
        date.day = day;
        date.hour = hour;
        date.minute = minute;
        return date;
    }

    std::vector<pf::Notification> m_posted;

private:
    std::string m_home;
    pf::NotificationCenter::Token m_token;
};

} // namespace

TEST_F(CalFunctions, DaysInMonth)
{
    struct Row {
        int32_t year;
        int8_t month;
        int32_t days;
    };
    // 1900 and 2100 divide by 100 but not by 400, so February has 28 days; 2000 divides by 400 and
    // has 29. Months outside 1 to 12, negative ones included, give 0.
    const Row rows[] = {
        { 1900, 2, 28 },
        { 2000, 2, 29 },
        { 2004, 2, 29 },
        { 2100, 2, 28 },
        { 2023, 1, 31 },
        { 2023, 4, 30 },
        { 2023, 12, 31 },
        { 2023, 0, 0 },
        { 2023, 13, 0 },
        { 2023, -3, 0 },
    };
    // The month is an int8_t, which a stream would print as a character, hence the cast in the
    // message.
    for (const auto& row : rows)
        EXPECT_EQ(CalGregorianDateGetDaysInMonth(record(row.year, row.month, 1)), row.days)
            << row.year << "-" << int(row.month);
}

TEST_F(CalFunctions, ViewedZoneFollowsThePreferences)
{
    preferences()->setString("Europe/Paris", "ViewedTimeZone");
    EXPECT_EQ(CalCopyTimeZone().name(), String("Europe/Paris"));

    // Dropping the shared instances forces a fresh read of the preferences. Paris is still stored
    // at this point, but the automatic setting outranks it and the system zone wins.
    pf::testing::resetSharedInstances();
    preferences()->setBool(true, "ViewedTimeZoneAutomatic");
    EXPECT_EQ(CalCopyTimeZone().name(), String("America/New_York"));

    pf::testing::resetSharedInstances();
    preferences()->setBool(false, "ViewedTimeZoneAutomatic");
    preferences()->setString("Nowhere/Special", "ViewedTimeZone");
    EXPECT_EQ(CalCopyTimeZone(), CalCopySystemTimeZone()); // a name of no zone falls back to the system zone

    EXPECT_TRUE(CalTimeZoneCopyCFTimeZone("Nowhere/Special").isNull());
    EXPECT_EQ(CalTimeZoneCopyCFTimeZone("Asia/Tokyo").name(), String("Asia/Tokyo"));
    // A null zone stands for floating time, which is written as the name _float.
    EXPECT_EQ(CalCFTimeZoneCopyCalTimeZone(TimeZone(), 0), String("_float"));
    EXPECT_EQ(CalCFTimeZoneCopyCalTimeZone(TimeZone::named("Asia/Tokyo"), 0), String("Asia/Tokyo"));
}

TEST_F(CalFunctions, ZoneChangesArePostedOnlyOnARealChange)
{
    preferences()->setString("Europe/Paris", "ViewedTimeZone");
    announceZoneChange(); // nothing cached yet: nothing to compare with
    EXPECT_EQ(postedCount(kCalTimeZoneChangedNotification), 0u);

    // This read fills the cache with Paris. Without it the later switch to Tokyo would have
    // nothing to be compared with and would go unposted, as in the first announcement.
    EXPECT_EQ(CalCopyTimeZone().name(), String("Europe/Paris"));
    announceZoneChange(); // same zone
    EXPECT_EQ(postedCount(kCalTimeZoneChangedNotification), 0u);

    preferences()->setString("Asia/Tokyo", "ViewedTimeZone");
    announceZoneChange();
    ASSERT_EQ(postedCount(kCalTimeZoneChangedNotification), 1u);
    EXPECT_EQ(m_posted.back().userInfo()[kCalViewedTimeZoneUserInfoKey], pf::Value("Asia/Tokyo"));
    EXPECT_EQ(CalCopyTimeZone().name(), String("Asia/Tokyo"));

    // The first announcement already moved the cached zone to Tokyo, so repeating it finds no
    // difference.
    announceZoneChange();
    EXPECT_EQ(postedCount(kCalTimeZoneChangedNotification), 1u);
}

TEST_F(CalFunctions, FloatingAndFixedDateTimes)
{
    TimeZone paris = TimeZone::named("Europe/Paris");
    TimeZone tokyo = TimeZone::named("Asia/Tokyo");
    // Paris is at UTC+2 in June, so 09:00 there is 07:00 UTC, which Tokyo at UTC+9 shows as 16:00.
    CalDateTime fixed = CalGregorianDateCopyDateTime(record(2024, 6, 12, 9), paris);
    EXPECT_EQ(fixed.timeZone, String("Europe/Paris"));
    EXPECT_EQ(CalDateTimeGetGregorianDate(fixed, paris).hour, 9);
    EXPECT_EQ(CalDateTimeGetGregorianDate(fixed, tokyo).hour, 16); // a fixed time moves with the zone

    // The same clock reading is built in GMT and then marked floating. From there it reads 09:00
    // on the 12th in whichever zone is asked for, the null zone included.
    CalDateTime floating = CalGregorianDateCopyDateTime(record(2024, 6, 12, 9), TimeZone::gmt());
    CalDateTimeSetTimeZone(floating, "_float");
    for (const auto& zone : { paris, tokyo, TimeZone::gmt(), TimeZone() }) {
        auto wall = CalDateTimeGetGregorianDate(floating, zone);
        EXPECT_EQ(wall.hour, 9) << zone.name();
        EXPECT_EQ(wall.day, 12) << zone.name();
    }
    CalDateTimeRelease(floating);
    EXPECT_TRUE(floating.timeZone.isNull());

    auto date = record(2024, 6, 12, 9, 30);
    // A quarter of a second has an exact binary form, so the round trip can be compared without a
    // tolerance. The next check differs in the seconds alone, which shows that they count towards
    // equality.
    date.second = 15.25;
    auto back = CalAbsoluteTimeGetGregorianDate(paris, CalGregorianDateGetAbsoluteTime(date, paris));
    EXPECT_TRUE(CalGregorianDateEqualToGregorianDate(date, back));
    EXPECT_FALSE(CalGregorianDateEqualToGregorianDate(date, record(2024, 6, 12, 9, 30)));
    // Reducing to the day clears the time; reducing to the month also sets the day to 1.
    EXPECT_TRUE(
        CalGregorianDateEqualToGregorianDate(CalGregorianDateGetGregorianDateForDay(date), record(2024, 6, 12)));
    EXPECT_TRUE(
        CalGregorianDateEqualToGregorianDate(CalGregorianDateGetGregorianDateForMonth(date), record(2024, 6, 1)));
    EXPECT_EQ(CalGregorianDateGetDayOfWeek(record(2024, 6, 9), paris), 0); // Sunday
    EXPECT_EQ(CalGregorianDateGetDayOfWeek(record(2024, 6, 15), TimeZone()), 6);
}

TEST_F(CalFunctions, WeekStartFromPreferencesOrLocale)
{
    EXPECT_EQ(CalWeekStartForDisplay(), 0); // US English: Sunday
    // 12 June 2024 is a Wednesday, so its week began on Sunday the 9th. The hour, 15, is carried
    // over and not cleared.
    auto sundayWeek = CalWeekStartDateForDate(record(2024, 6, 12, 15), TimeZone::gmt());
    EXPECT_TRUE(CalGregorianDateEqualToGregorianDate(sundayWeek, record(2024, 6, 9, 15)));

    // The preference is text counted from 1, while CalWeekStartForDisplay counts from 0, so "2"
    // becomes 1, Monday.
    preferences()->setString("2", "WeekStart");
    CalDetermineWeekStart();
    EXPECT_EQ(postedCount(CalWeekStartChangedNotification), 1u);
    EXPECT_EQ(CalWeekStartForDisplay(), 1);
    EXPECT_EQ(CalWeekStart(), 1); // always Sunday, whatever the user chose
    TimeZone paris = TimeZone::named("Europe/Paris");
    // With weeks starting on Monday, Sunday the 9th closes its week and goes back six days to the
    // 3rd. Monday the 10th is its own week start.
    auto fromSunday = CalWeekStartDateForDate(record(2024, 6, 9), paris);
    EXPECT_TRUE(CalGregorianDateEqualToGregorianDate(fromSunday, record(2024, 6, 3)));
    auto fromMonday = CalWeekStartDateForDate(record(2024, 6, 10), paris);
    EXPECT_TRUE(CalGregorianDateEqualToGregorianDate(fromMonday, record(2024, 6, 10)));

    CalDetermineWeekStart(); // unchanged: no second announcement
    EXPECT_EQ(postedCount(CalWeekStartChangedNotification), 1u);

    // Two numbers outside 1 to 7 and a word that is no number: each is passed over in favour of
    // the locale, not clamped.
    for (const char* ignored : { "9", "0", "Monday" }) {
        preferences()->setString(ignored, "WeekStart");
        CalDetermineWeekStart();
        EXPECT_EQ(CalWeekStartForDisplay(), 0) << ignored; // back to the locale's Sunday
    }
    preferences()->setInteger(3, "WeekStart"); // not a text: ignored
    CalDetermineWeekStart();
    EXPECT_EQ(CalWeekStartForDisplay(), 0);
}

TEST_F(CalFunctions, NamesTodayAndDateTexts)
{
    // Weekdays are numbered from 0 and months from 1, so 7 is the first bad weekday while 12 is
    // still a good month.
    EXPECT_EQ(CalStringAbbreviationForDayOfWeekNotStandalone(0), String("Sun"));
    EXPECT_TRUE(CalStringAbbreviationForDayOfWeekNotStandalone(7).isNull());
    EXPECT_EQ(CalStringForDayOfWeek(1), String("Monday"));
    EXPECT_TRUE(CalStringForDayOfWeek(UINT64_MAX).isNull());
    EXPECT_EQ(CalStringForMonthNotStandalone(1), String("January"));
    EXPECT_EQ(CalStringForMonthNotStandalone(12), String("December"));
    EXPECT_TRUE(CalStringForMonthNotStandalone(0).isNull());
    EXPECT_TRUE(CalStringForMonthNotStandalone(13).isNull());
    // The smallest integer matters because subtracting 1 from it, to get a zero-based index, would
    // overflow unless the range is checked first.
    EXPECT_TRUE(CalStringForMonthNotStandalone(INT64_MIN).isNull());

    // 9 June 2024 is a Sunday. The flag adds the weekday and the year; the time of day does not
    // appear in either form.
    EXPECT_EQ(CalStringForDate(record(2024, 6, 9, 12), true), String("Sun Jun 9 2024"));
    EXPECT_EQ(CalStringForDate(record(2024, 6, 9, 12), false), String("Jun 9"));

    // 03:00 UTC on 12 June is still 11 June in New York.
    pf::Clock::setVirtual(CalGregorianDateGetAbsoluteTime(record(2024, 6, 12, 3), TimeZone::gmt()));
    // The virtual clock must be in place before this call, since its answer is kept. The result
    // has no time of day, so it equals a record at midnight.
    auto today = CalToday();
    EXPECT_TRUE(CalGregorianDateEqualToGregorianDate(today, record(2024, 6, 11)));
    pf::Clock::advance(3 * 86400);
    EXPECT_TRUE(CalGregorianDateEqualToGregorianDate(CalToday(), today)); // fixed at the first call
    EXPECT_EQ(CalCalendar().locale().identifier(), String("en_US"));
    // Addresses are compared, so this demands one shared calendar and not an equal copy.
    EXPECT_EQ(&CalCalendar(), &CalCalendar());
}
