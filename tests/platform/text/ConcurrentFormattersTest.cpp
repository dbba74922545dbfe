/*
 * Lets eight threads use one shared formatter, calendar or expression at once and checks what each
 * of them got. Some tests aim at first use, where the threads meet an object that has not yet
 * written or read anything. In others thread 0 keeps changing a setting while the rest write, and
 * each text must be one of the two that the settings allow. Threads store results in their own
 * slot or count in an atomic, and the assertions run on the main thread after together() returns.
 */
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/text/ByteCountFormatter.h"
#include "platform/text/Calendar.h"
#include "platform/text/DateFormatter.h"
#include "platform/text/Locale.h"
#include "platform/text/NumberFormatter.h"
#include "platform/text/RegularExpression.h"
#include "platform/text/TimeZone.h"
#include "tests/platform/text/PinnedText.h"
#include "tests/support/RunTogether.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace pf;

namespace {

// Sizes the result vectors as well as the number of threads, so a thread's index is a valid slot
// in them.
constexpr int threadCount = 8;

// Several threads share one object; the locale and zones are pinned as for the other text tests.
class ConcurrentText : public PinnedText {
protected:
    // Callers capture locals by reference and read the slots straight afterwards, so this must not
    // return before the last thread is done.
    static void together(const std::function<void(int)>& body) { testsupport::runTogether(threadCount, body); }
    // Hides the three-argument noon() of the base class. The moment is 12:00 in GMT, 7:00 in New
    // York and 13:00 in Paris.
    static Date noon() { return PinnedText::noon(2024, 1, 2); }
};

// Sets neither locale nor zone, so the text comes from the pinned en_US and New York.
std::shared_ptr<DateFormatter> mediumDateShortTime()
{
    auto formatter = std::make_shared<DateFormatter>();
    formatter->setDateStyle(DateFormatterMediumStyle);
    formatter->setTimeStyle(DateFormatterShortStyle);
    return formatter;
}

} // namespace

TEST_F(ConcurrentText, SharedDateFormatterAtFirstUse)
{
    // Written on one thread by a separate formatter and checked against a literal, so the threads
    // cannot all agree on the same wrong text.
    String expected = mediumDateShortTime()->string(noon());
    ASSERT_EQ(expected, String(u"Jan 2, 2024, 7:00\u202FAM"));
    // A fresh formatter each round: the race is in building its engine.
    for (int round = 0; round < 20; ++round) {
        auto shared = mediumDateShortTime();
        // Sized before the threads start. Each thread writes only its own element, so no lock is
        // needed.
        std::vector<String> written(threadCount);
        together([&](int thread) { written[thread] = shared->string(noon()); });
        for (auto& text : written)
            ASSERT_EQ(text, expected) << "round " << round;
    }
}

TEST_F(ConcurrentText, SharedDateFormatterReadsAndWritesAtFirstUse)
{
    auto configure = [](DateFormatter& formatter) {
        formatter.setLocale(Locale("en_US"));
        // The pattern has no zone field, so reading "12:00:00" gives back noon UTC only because
        // the formatter's zone is GMT.
        formatter.setTimeZone(TimeZone::gmt());
        formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
    };
    for (int round = 0; round < 20; ++round) {
        auto shared = std::make_shared<DateFormatter>();
        configure(*shared);
        std::vector<std::optional<Date>> read(threadCount);
        std::vector<String> written(threadCount);
        std::vector<String> patterns(threadCount);
        // Odd threads read, even threads write, and all of them ask for the pattern, so three
        // kinds of call meet on a formatter that has not been used yet.
        together([&](int thread) {
            if (thread % 2)
                read[thread] = shared->date("2024-01-02 12:00:00");
            else
                written[thread] = shared->string(noon());
            patterns[thread] = shared->dateFormat();
        });
        for (int thread = 0; thread < threadCount; ++thread) {
            if (thread % 2)
                EXPECT_EQ(read[thread], std::optional<Date>(noon()));
            else
                EXPECT_EQ(written[thread], String("2024-01-02 12:00:00"));
            EXPECT_EQ(patterns[thread], String("yyyy-MM-dd HH:mm:ss"));
        }
    }
}

// A formatter that follows the current locale rebuilds its engine whenever the locale changes, while other threads
// may be writing with the old one.
TEST_F(ConcurrentText, SharedDateFormatterFollowsTheLocaleWhileInUse)
{
    auto shared = std::make_shared<DateFormatter>();
    shared->setUsesAutoupdatingCurrentLocale(true);
    shared->setDateStyle(DateFormatterMediumStyle);
    shared->setTimeZone(TimeZone::gmt());
    // A switch of locale may land just before or just after a write, so both texts are right. A
    // mix of the two, such as an English month in French order, is counted as unexpected.
    const std::set<String> expected { String("Jan 2, 2024"), String("2 janv. 2024") };
    std::atomic<int> unexpected { 0 };
    together([&](int thread) {
        for (int index = 0; index < 100; ++index) {
            if (thread == 0)
                Locale::setCurrent(Locale(index % 2 ? "en_US" : "fr_FR"));
            else if (!expected.count(shared->string(noon())))
                unexpected.fetch_add(1);
        }
    });
    EXPECT_EQ(unexpected.load(), 0);
}

TEST_F(ConcurrentText, SharedDateFormatterChangedWhileInUse)
{
    auto shared = std::make_shared<DateFormatter>();
    shared->setLocale(Locale("en_US"));
    shared->setTimeStyle(DateFormatterShortStyle);
    shared->setTimeZone(TimeZone::gmt());
    // In January Paris is one hour ahead of GMT, so the same noon reads 12:00 or 1:00 PM. With no
    // date style set, only the time is written.
    const std::set<String> expected { String(u"12:00\u202FPM"), String(u"1:00\u202FPM") };
    std::atomic<int> unexpected { 0 };
    together([&](int thread) {
        for (int index = 0; index < 100; ++index) {
            if (thread == 0)
                shared->setTimeZone(TimeZone::named(index % 2 ? "GMT" : "Europe/Paris"));
            else if (!expected.count(shared->string(noon())))
                unexpected.fetch_add(1);
        }
    });
    EXPECT_EQ(unexpected.load(), 0);
}

TEST_F(ConcurrentText, SharedNumberFormatterAtFirstUse)
{
    for (int round = 0; round < 20; ++round) {
        auto shared = std::make_shared<NumberFormatter>();
        shared->setNumberStyle(NumberFormatterDecimalStyle);
        std::vector<String> written(threadCount);
        std::vector<uint32_t> digits(threadCount);
        together([&](int thread) {
            // Goes through two overloads, one for a double and one for a boxed unsigned integer,
            // so both are exercised at first use.
            written[thread] = thread % 2 ? shared->string(1234.5) : shared->string(Value(uint64_t { 1234567 }));
            digits[thread] = shared->maximumFractionDigits();
        });
        for (int thread = 0; thread < threadCount; ++thread) {
            EXPECT_EQ(written[thread], String(thread % 2 ? "1,234.5" : "1,234,567")) << "round " << round;
            // Three is the maximum the decimal style brings with it; the test never sets it.
            EXPECT_EQ(digits[thread], 3u);
        }
    }
}

TEST_F(ConcurrentText, SharedNumberFormatterChangedWhileInUse)
{
    auto shared = std::make_shared<NumberFormatter>();
    shared->setNumberStyle(NumberFormatterDecimalStyle);
    // The two locales swap the separators. A text such as "1,234,5", with grouping from one and
    // decimal mark from the other, would be counted.
    const std::set<String> expected { String("1,234.5"), String("1.234,5") };
    std::atomic<int> unexpected { 0 };
    together([&](int thread) {
        for (int index = 0; index < 100; ++index) {
            if (thread == 0)
                shared->setLocale(Locale(index % 2 ? "en_US" : "de_DE"));
            else if (!expected.count(shared->string(1234.5)))
                unexpected.fetch_add(1);
        }
    });
    EXPECT_EQ(unexpected.load(), 0);
}

// The other text services keep no lazily built state of their own; one shared value of each is used by all threads.
TEST_F(ConcurrentText, OtherServicesSharedAtFirstUse)
{
    // Drops what SetUp pinned, so the system zone and current locale are looked up afresh inside
    // the threads. Their values then depend on the machine, which is why they are compared only
    // with those of thread 0.
    TimeZone::resetSystem();
    Locale::resetCurrent();
    auto expression = RegularExpression::create("id(\\d+)");
    ASSERT_TRUE(expression);
    TimeZone paris = TimeZone::named("Europe/Paris");
    Calendar calendar;
    calendar.setTimeZone(paris);
    String text("see id42 and id7");
    std::vector<char> same(threadCount, 0); // not vector<bool>: its bits share words across threads
    std::vector<TimeZone> systems(threadCount);
    std::vector<String> locales(threadCount);
    together([&](int thread) {
        auto matches = expression->matches(text, { 0, text.length() });
        auto start = calendar.startOfDay(noon());
        // The second match is "id7", whose group 1 is "7". Noon UTC is 13:00 in Paris, so its day
        // began 13 hours earlier. 1536000 bytes are 1.536 MB, written as 1.5, with the locale
        // passed in because the current one is no longer pinned.
        same[thread] = matches.size() == 2 && text.substring(matches[1].rangeAt(1)) == String("7")
            && paris.secondsFromGMT(noon()) == 3600 && start && start->timeIntervalSince(noon()) == -13 * 3600
            && ByteCountFormatter::stringFromByteCount(1536000, ByteCountFormatterCountStyleFile, Locale("en_US"))
                == String("1.5 MB");
        systems[thread] = TimeZone::system();
        locales[thread] = Locale::current().identifier();
    });
    for (int thread = 0; thread < threadCount; ++thread) {
        EXPECT_TRUE(same[thread]) << "thread " << thread;
        EXPECT_EQ(systems[thread], systems[0]);
        EXPECT_EQ(locales[thread], locales[0]);
    }
}
