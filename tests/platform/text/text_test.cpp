/*
 * Tests the locale, zone, calendar, formatter, expression, enumeration and folding services
 * against fixed answers. Every test runs on the PinnedText fixture, which sets en_US and New York
 * beforehand and restores locale, zone and clock afterwards, so a test may change them without
 * disturbing the next. Most dates are noon UTC, which is morning of the same day in New York, so a
 * calendar or formatter left at the pinned zone still sees the day that was named.
 */
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/text/ByteCountFormatter.h"
#include "platform/text/Calendar.h"
#include "platform/text/DateFormatter.h"
#include "platform/text/Locale.h"
#include "platform/text/NumberFormatter.h"
#include "platform/text/RegularExpression.h"
#include "platform/text/TextEnumeration.h"
#include "platform/text/TextFolding.h"
#include "platform/text/TimeZone.h"
#include "tests/platform/text/PinnedText.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// Collects the substrings in the order they are visited, so a reverse walk gives a reversed list.
std::vector<String> words(const String& text, uint64_t options)
{
    std::vector<String> result;
    enumerateSubstrings(text, { 0, text.length() }, options,
        [&](const String& substring, Range, Range, bool&) { result.push_back(substring); });
    return result;
}

} // namespace

TEST_F(PinnedText, LocaleAndZonesArePinnedAndResolved)
{
    EXPECT_EQ(Locale::current().identifier(), String("en_US"));
    EXPECT_EQ(Locale("en_US").firstWeekday(), 1u);
    EXPECT_EQ(Locale("fr_FR").firstWeekday(), 2u);
    EXPECT_EQ(Locale("fr_FR").languageCode(), String("fr"));

    EXPECT_EQ(TimeZone::system().name(), String("America/New_York"));
    auto paris = TimeZone::named("Europe/Paris");
    ASSERT_FALSE(paris.isNull());
    // The offset belongs to a moment and not to the zone alone: one hour in January, two in July.
    EXPECT_EQ(paris.secondsFromGMT(noon(2024, 1, 15)), 3600);
    EXPECT_EQ(paris.secondsFromGMT(noon(2024, 7, 15)), 7200);
    EXPECT_TRUE(paris.isDaylightSavingTime(noon(2024, 7, 15)));
    // An unknown name gives a null zone and does not fall back to GMT.
    EXPECT_TRUE(TimeZone::named("Nowhere/Special").isNull());
    EXPECT_TRUE(TimeZone::named("").isNull());
    EXPECT_FALSE(TimeZone::named("EST").isNull()); // abbreviations count
    EXPECT_EQ(TimeZone::named("GMT"), TimeZone::gmt());
    EXPECT_NE(paris, TimeZone::gmt());
}

TEST_F(PinnedText, CalendarWeeksAroundNewYear)
{
    // firstWeekday counts from 1 for Sunday, so 2 is Monday. minimumDays is how many days of the
    // new year a week must hold to be its week 1.
    struct Row {
        int64_t year, month, day;
        uint32_t firstWeekday, minimumDays;
        int64_t week, yearForWeek;
    };
    // 28 December 2025 is a Sunday whose week holds three days of January; with a minimum of 1
    // that makes it week 1 of 2026. 1 January 2021 is a Friday, so its Monday-start week holds
    // three days of 2021, short of 4, and stays with 2020. The week of 30 December 2024 holds five
    // days of 2025, so it is week 1.
    const Row rows[] = {
        { 2025, 12, 28, 1, 1, 1, 2026 }, // Sunday-start weeks: the last days of December are week 1 of the next year
        { 2025, 1, 2, 1, 1, 1, 2025 },
        { 2025, 12, 31, 1, 1, 1, 2026 },
        { 2026, 1, 1, 1, 1, 1, 2026 },
        { 2021, 1, 1, 2, 4, 53, 2020 }, // ISO weeks: 1 January 2021 belongs to 2020's week 53
        { 2024, 12, 30, 2, 4, 1, 2025 },
    };
    for (const auto& row : rows) {
        // A new calendar for each row, so the week settings of one row cannot reach the next.
        Calendar calendar;
        calendar.setFirstWeekday(row.firstWeekday);
        calendar.setMinimumDaysInFirstWeek(row.minimumDays);
        auto fields = calendar.components(CalendarUnitYear | CalendarUnitWeekOfYear | CalendarUnitYearForWeekOfYear,
            noon(row.year, row.month, row.day));
        SCOPED_TRACE(testing::Message() << row.year << "-" << row.month << "-" << row.day);
        EXPECT_EQ(fields.year, row.year);
        EXPECT_EQ(fields.weekOfYear, row.week);
        EXPECT_EQ(fields.yearForWeekOfYear, row.yearForWeek);
        EXPECT_FALSE(fields.month.has_value()); // only what was asked for
    }
}

TEST_F(PinnedText, CalendarArithmeticAndBoundaries)
{
    Calendar calendar;
    // 31 January plus a month is the last day of February, in a leap year too.
    DateComponents month;
    month.month = 1;
    // There is no 31 February, so the day is cut back to 29 and does not run on into March.
    auto february
        = calendar.components(CalendarUnitMonth | CalendarUnitDay, *calendar.dateByAdding(month, noon(2024, 1, 31)));
    EXPECT_EQ(february.month, 2);
    EXPECT_EQ(february.day, 29);

    // A day across the spring change of clocks is 23 hours long, and still one calendar day.
    DateComponents day;
    day.day = 1;
    // New York clocks skip from 2:00 to 3:00 on this day. Adding a flat 24 hours would land at
    // 1:00 on 11 March and not at midnight.
    Date beforeChange = *calendar.startOfDay(noon(2024, 3, 10));
    EXPECT_DOUBLE_EQ(calendar.dateByAdding(day, beforeChange)->timeIntervalSince(beforeChange), 23 * 3600.0);

    // Start of week: Sunday-start and Monday-start, for a Sunday and a Monday.
    Date sunday = noon(2024, 6, 9);
    Date monday = noon(2024, 6, 10);
    EXPECT_EQ(*calendar.startOfWeek(monday), *calendar.startOfDay(sunday));
    calendar.setFirstWeekday(2);
    // With weeks starting on Monday, Sunday 9 June is the last day of the week that began on 3
    // June.
    EXPECT_EQ(*calendar.startOfWeek(sunday), *calendar.startOfDay(noon(2024, 6, 3)));
    EXPECT_EQ(*calendar.startOfWeek(monday), *calendar.startOfDay(monday));
    calendar.setFirstWeekday(9); // ignored
    // Weekdays run from 1 to 7, so the 9 leaves the earlier 2 in place.
    EXPECT_EQ(calendar.firstWeekday(), 2u);

    // 1900 and 2100 divide by 100 but not by 400, so February has 28 days; 2000 divides by 400 and
    // has 29.
    const std::pair<Date, uint32_t> months[] = {
        { noon(1900, 2, 10), 28 },
        { noon(2000, 2, 10), 29 },
        { noon(2024, 2, 10), 29 },
        { noon(2100, 2, 10), 28 },
        { noon(2024, 4, 30), 30 },
        { noon(2024, 12, 31), 31 },
    };
    for (const auto& [date, days] : months)
        EXPECT_EQ(calendar.daysInMonth(date), days) << date.description();

    auto start = calendar.components(CalendarUnitDay | CalendarUnitHour, *calendar.startOfMonth(noon(2024, 6, 20)));
    EXPECT_EQ(start.day, 1);
    // Hour 0 is read in the calendar's own zone, where the month begins at 4:00 UTC.
    EXPECT_EQ(start.hour, 0);

    // Hostile inputs neither crash nor wrap.
    auto far = calendar.components(CalendarUnitYear, Date(1e300));
    // Only the presence of a year is checked, not its value.
    EXPECT_TRUE(far.year.has_value());
    DateComponents huge;
    huge.year = INT64_MAX;
    EXPECT_NO_FATAL_FAILURE(calendar.dateByAdding(huge, noon(2024, 1, 1)));
}

TEST_F(PinnedText, FixedPatternsWriteAndReadWholeTexts)
{
    DateFormatter formatter;
    formatter.setLocale(Locale("en_US"));
    formatter.setTimeZone(TimeZone::gmt());
    // Quoted parts are literal text. The quoted GMT says nothing to the formatter about the zone,
    // so the zone is set separately to make the text true.
    formatter.setDateFormat("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'");
    Date date = Date::fromUnixTime(784111777); // 6 November 1994 08:49:37 UTC
    EXPECT_EQ(formatter.string(date), String("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(formatter.date("Sun, 06 Nov 1994 08:49:37 GMT"), date);
    // Reading must use up the whole text; a valid start is not enough.
    EXPECT_FALSE(formatter.date("Sun, 06 Nov 1994 08:49:37 GMT trailing"));
    // Day 32 is refused and not carried over to 2 December.
    EXPECT_FALSE(formatter.date("Sun, 32 Nov 1994 08:49:37 GMT")); // not lenient
    EXPECT_FALSE(formatter.date(""));

    // "YYYY" is the week-based year, "yyyy" the calendar year.
    formatter.setDateFormat("YYYY yyyy");
    // 29 December 2025 lies in the Sunday-start week that holds 1 January, so its week-based year
    // is 2026. The 27th is the Saturday before that week and stays in 2025.
    EXPECT_EQ(formatter.string(noon(2025, 12, 29)), String("2026 2025"));
    EXPECT_EQ(formatter.string(noon(2025, 12, 27)), String("2025 2025"));

    DateFormatter empty;
    EXPECT_EQ(empty.string(date), String(""));
}

TEST_F(PinnedText, StylesTemplatesRelativeWordsAndNames)
{
    // "Today" depends on the clock, so it is set to 12 June 2024. The fixture puts the real clock
    // back.
    Clock::setVirtual(noon(2024, 6, 12).timeIntervalSinceReferenceDate());
    DateFormatter formatter;
    formatter.setDateStyle(DateFormatterShortStyle);
    EXPECT_EQ(formatter.string(noon(2024, 1, 2)), String("1/2/24"));
    formatter.setDoesRelativeDateFormatting(true);
    EXPECT_EQ(formatter.string(noon(2024, 6, 12)), String("Today"));
    EXPECT_EQ(formatter.string(noon(2024, 6, 11)), String("Yesterday"));
    EXPECT_EQ(formatter.string(noon(2024, 6, 13)), String("Tomorrow"));
    // Two days back has no relative word in English, so the short style is used again.
    EXPECT_EQ(formatter.string(noon(2024, 6, 10)), String("6/10/24"));

    // An auto-updating formatter follows the current locale.
    DateFormatter following;
    following.setUsesAutoupdatingCurrentLocale(true);
    following.setDateStyle(DateFormatterMediumStyle);
    EXPECT_EQ(following.string(noon(2024, 1, 2)), String("Jan 2, 2024"));
    // The formatter has already written in English, so it must notice the change and not go on
    // with what it set up before.
    Locale::setCurrent(Locale("fr_FR"));
    EXPECT_EQ(following.string(noon(2024, 1, 2)), String("2 janv. 2024"));

    // A template names the wanted fields and the locale decides the pattern. A weekday on its own
    // becomes "cccc", the standalone form.
    EXPECT_EQ(DateFormatter::dateFormatFromTemplate("EEEE", Locale("en_US")), String("cccc"));
    EXPECT_EQ(DateFormatter::dateFormatFromTemplate("hh:mma", Locale("en_US")),
        String(u"hh:mm\u202Fa")); // ICU puts a narrow no-break space before the day period
    EXPECT_TRUE(DateFormatter::dateFormatFromTemplate(String(), Locale("en_US")).isNull());

    DateFormatter names;
    names.setLocale(Locale("en_US"));
    auto weekdays = names.shortWeekdaySymbols();
    ASSERT_EQ(weekdays.size(), 7u);
    // The lists begin with Sunday at index 0, which puts Saturday at 6.
    EXPECT_EQ(weekdays[0], String("Sun"));
    EXPECT_EQ(names.standaloneWeekdaySymbols()[6], String("Saturday"));
    ASSERT_EQ(names.monthSymbols().size(), 12u);
    EXPECT_EQ(names.monthSymbols()[0], String("January"));
}

TEST_F(PinnedText, NumberFormatterDigitsGroupingAndStyles)
{
    NumberFormatter decimal;
    decimal.setNumberStyle(NumberFormatterDecimalStyle);
    EXPECT_EQ(decimal.string(int64_t { 1234567 }), String("1,234,567"));
    EXPECT_EQ(decimal.string(1234.5), String("1,234.5"));
    // The largest unsigned 64-bit number. Passed through a signed integer it would turn into -1,
    // and through a double it would lose its last digits.
    EXPECT_EQ(decimal.string(Value(uint64_t { 18446744073709551615ull })), String("18,446,744,073,709,551,615"));
    // A value that holds a string is not parsed as a number, even when it looks like one.
    EXPECT_TRUE(decimal.string(Value("12")).isNull());
    decimal.setUsesGroupingSeparator(false);
    EXPECT_EQ(decimal.string(int64_t { 12345 }), String("12345"));
    decimal.setLocale(Locale("de_DE"));
    // Grouping was switched off before the locale changed. If that were lost, the text would be
    // "1.234,5".
    EXPECT_EQ(decimal.string(1234.5), String("1234,5")); // settings survive a locale change

    NumberFormatter plain; // no style: integers, no grouping
    EXPECT_EQ(plain.string(int64_t { 12345 }), String("12345"));
    plain.setMinimumIntegerDigits(2);
    EXPECT_EQ(plain.string(int64_t { 5 }), String("05"));
    plain.setMaximumIntegerDigits(2);
    // The maximum drops the leading digits, so 100 keeps only its last two.
    EXPECT_EQ(plain.string(int64_t { 100 }), String("00"));

    NumberFormatter percent;
    percent.setNumberStyle(NumberFormatterPercentStyle);
    EXPECT_EQ(percent.string(0.25), String("25%"));
}

TEST_F(PinnedText, ByteCounts)
{
    struct Row {
        int64_t count;
        int64_t style;
        const char* text;
    };
    // The file and decimal styles step by 1000, the binary one by 1024, so 1000 is already 1 KB in
    // one and still bytes in the other. Kilobytes are written whole: 1536 / 1024 = 1.5 rounds to 2
    // KB. Megabytes keep one decimal and gigabytes two. INT64_MAX is just under 2^63, and 2^63 /
    // 2^60 gives 8 EB.
    const Row rows[] = {
        { 0, ByteCountFormatterCountStyleFile, "0 bytes" }, { 1, ByteCountFormatterCountStyleFile, "1 byte" },
        { 999, ByteCountFormatterCountStyleFile, "999 bytes" }, { 1000, ByteCountFormatterCountStyleFile, "1 KB" },
        { 1000, ByteCountFormatterCountStyleBinary, "1,000 bytes" },
        { 1536, ByteCountFormatterCountStyleBinary, "2 KB" }, { 1572864, ByteCountFormatterCountStyleBinary, "1.5 MB" },
        { 1500000, ByteCountFormatterCountStyleDecimal, "1.5 MB" },
        { 2250000000, ByteCountFormatterCountStyleFile, "2.25 GB" },
        { INT64_MAX, ByteCountFormatterCountStyleMemory, "8 EB" },
        { 1000, 77, "1 KB" }, // an unknown style counts as the file style
    };
    for (const auto& row : rows)
        EXPECT_EQ(ByteCountFormatter::stringFromByteCount(row.count, row.style), String(row.text)) << row.count;
}

TEST_F(PinnedText, RegularExpressionsMatchInUTF16Ranges)
{
    ErrorRef error;
    // A pattern that does not compile gives no expression and fills in the error.
    EXPECT_FALSE(RegularExpression::create("(unclosed", 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), String(RegularExpressionErrorDomain));

    auto tag = RegularExpression::create("(<[^>\\n]+>)");
    ASSERT_TRUE(tag);
    String text(u"\U0001F600x<b>y");
    auto match = tag->firstMatch(text);
    ASSERT_TRUE(match);
    // The emoji takes units 0 and 1 and "x" unit 2, so "<b>" starts at 3.
    EXPECT_EQ(match->range(), (Range { 3, 3 })); // the emoji is two code units
    EXPECT_EQ(match->rangeAt(1), (Range { 3, 3 }));
    EXPECT_FALSE(tag->firstMatch("a<\n>b"));
    // The range starts after the "<", so no tag is left to find. It also reaches past the seven
    // units of the text, which gives no match and no exception.
    EXPECT_FALSE(tag->firstMatch(text, { 4, 5 })); // the range bounds the search
    EXPECT_FALSE(tag->firstMatch(text, { 100, 5 }));

    auto optional = RegularExpression::create("a(x)?b", RegularExpressionCaseInsensitive);
    auto groups = optional->firstMatch("AB");
    ASSERT_TRUE(groups);
    // A group that took no part in the match is reported as not found, which differs from an empty
    // range.
    EXPECT_FALSE(groups->rangeAt(1).found());
    EXPECT_EQ(optional->numberOfMatches("ab axb AB", { 0, 9 }), 3u);
}

TEST_F(PinnedText, EnumerationByUnits)
{
    EXPECT_EQ(words("  the end, my friend.", StringEnumerationByWords),
        (std::vector<String> { "the", "end", "my", "friend" }));
    EXPECT_EQ(
        words("One. Two! Three", StringEnumerationBySentences), (std::vector<String> { "One.", "Two!", "Three" }));
    // A carriage return and newline together count as one line end, so no empty line appears
    // between "a" and "b".
    EXPECT_EQ(words("a\r\nb\nc", StringEnumerationByLines), (std::vector<String> { "a", "b", "c" }));
    // A letter with its combining accent stays in one piece, and so does the pair of code units of
    // the emoji.
    EXPECT_EQ(words(u"e\u0301\U0001F600", StringEnumerationByComposedCharacterSequences),
        (std::vector<String> { u"e\u0301", u"\U0001F600" }));
    EXPECT_EQ(
        words("one two", StringEnumerationByWords | StringEnumerationReverse), (std::vector<String> { "two", "one" }));

    // Word enclosing ranges tile the text, and stop ends the walk.
    String text("one two  three");
    std::vector<Range> enclosing;
    enumerateSubstrings(text, { 0, text.length() }, StringEnumerationByWords | StringEnumerationSubstringNotRequired,
        [&](const String& substring, Range, Range range, bool& stop) {
            EXPECT_TRUE(substring.isNull());
            enclosing.push_back(range);
            // Set during the second call, so "three" is never visited.
            stop = enclosing.size() == 2;
        });
    // Blanks belong to the word before them: "one " is { 0, 4 } and "two  " is { 4, 5 }, which
    // leaves no gap.
    EXPECT_EQ(enclosing, (std::vector<Range> { { 0, 4 }, { 4, 5 } }));
    EXPECT_TRUE(words("", StringEnumerationByWords).empty());
}

TEST_F(PinnedText, FoldingAndSortKeys)
{
    EXPECT_EQ(folding(u"Crème BRÛLÉE", StringFoldingCaseInsensitive | StringFoldingDiacriticInsensitive),
        String("creme brulee"));
    // Without the case option the capital C stays.
    EXPECT_EQ(folding(u"Crème", StringFoldingDiacriticInsensitive), String("Creme"));
    EXPECT_EQ(folding("I", StringFoldingCaseInsensitive, Locale("tr_TR")), String(u"\u0131"));
    EXPECT_TRUE(folding(String(), StringFoldingCaseInsensitive).isNull());

    struct Row {
        const char* text;
        const char* key;
    };
    // Leading blanks and punctuation go first, then an article, but only when a blank and more
    // text follow it: "Theory", "The" and "An " stay whole. The end of the text is not touched, so
    // the closing quote after "Wall" remains.
    const Row rows[] = {
        { "The Daily", "Daily" },
        { "  \"The Wall\"", "Wall\"" },
        { "Theory", "Theory" },
        { "The", "The" },
        { "An ", "An " },
        { "...99% Invisible", "99% Invisible" },
        { "", "" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(copyWithoutInsignificantPrefixAndCharacters(row.text), String(row.key)) << row.text;
}
