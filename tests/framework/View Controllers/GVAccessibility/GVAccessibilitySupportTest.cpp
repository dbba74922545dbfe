/*
 * Checks the accessibility helpers against the platform: spoken durations and their string table,
 * joined and localised text, number formatting, exception capture, frame conversion and argument
 * matching by type encoding. The duration tests share a fixture that pins the locale and points
 * the string lookup at the framework's source folder, since both are process-wide settings. A
 * duration passes from seconds to a key with arguments, then through the format found under that
 * key to the spoken text. State kept in the locale, the thread dictionary or the system log is
 * cleared by the test that uses it.
 */
#include "framework/View Controllers/GVAccessibilitySupport.h"

#include "framework/View Controllers/GVAccessibilitySafeCategory.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/ThreadDictionary.h"
#include "platform/fs/Bundle.h"
#include "platform/log/SystemLog.h"
#include "platform/text/Locale.h"
#include "platform/text/NumberFormatter.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace Object_GVAccessibilitySafeCategory;
using pf::String;
using pf::Value;

namespace {

// A table of the framework's spoken texts, read from the framework's own resources.
class WithStrings : public ::testing::Test {
protected:
    // The locale decides the grouping of numbers and the bundle decides the texts, so both are
    // fixed before a duration is spoken. The bundle is read from the source tree, which makes the
    // result independent of where the test binary runs.
    void SetUp() override
    {
        pf::Locale::setCurrent(pf::Locale("en_US"));
        GVAccessibilitySetFrameworkBundleForTesting(
            pf::Bundle::bundleWithPath(VOXLET_SOURCE_DIR "/framework/View Controllers"));
    }
    // Both overrides outlive a test object, so they are undone here; otherwise later tests in the
    // process would inherit them.
    void TearDown() override
    {
        GVAccessibilitySetFrameworkBundleForTesting(nullptr);
        pf::Locale::resetCurrent();
    }
};

// One input with the result of both stages: the key and raw arguments picked for it, then the text
// after localisation. A mismatch thus shows which stage went wrong.
struct DurationRow {
    double seconds;
    const char* key;
    std::vector<int64_t> arguments;
    const char* spoken;
};

} // namespace

TEST_F(WithStrings, SpokenDurations)
{
    // The key names the units that are not zero, each as singular for 1 and plural otherwise, and
    // the arguments follow in the same order. For 7384, 2 hours leave 184 seconds, which are 3
    // minutes and 4 seconds. Units of zero drop out, so 3601 has no minutes part, but a total of 0
    // still says "0 seconds". Fractions are cut, not rounded: 59.9 gives 59. A negative value
    // stays in seconds.
    const DurationRow rows[] = {
        { 0, "seconds.plural", { 0 }, "0 seconds" },
        { 1, "seconds.singular", { 1 }, "1 second" },
        { 59.9, "seconds.plural", { 59 }, "59 seconds" },
        { -5, "seconds.plural", { -5 }, "-5 seconds" },
        { 60, "minutes.singular", { 1 }, "1 minute" },
        { 61, "minutes.singular.seconds.singular", { 1, 1 }, "1 minute, 1 second" },
        { 150, "minutes.plural.seconds.plural", { 2, 30 }, "2 minutes, 30 seconds" },
        { 3600, "hours.singular", { 1 }, "1 hour" },
        { 3601, "hours.singular.seconds.singular", { 1, 1 }, "1 hour, 1 second" },
        { 3660, "hours.singular.minutes.singular", { 1, 1 }, "1 hour, 1 minute" },
        { 7384, "hours.plural.minutes.plural.seconds.plural", { 2, 3, 4 }, "2 hours, 3 minutes, 4 seconds" },
        // Thousands are grouped by the localised numbers.
        { 3600.0 * 1234, "hours.plural", { 1234 }, "1,234 hours" },
    };
    for (const auto& row : rows) {
        GVAXDurationParts parts = GVAXDurationKey(row.seconds);
        EXPECT_EQ(parts.key, String(row.key)) << row.seconds;
        // The arguments are plain integers; grouping such as "1,234" first appears in the
        // description checked next.
        EXPECT_EQ(parts.arguments, row.arguments) << row.seconds;
        EXPECT_EQ(GVAXDurationDescription(row.seconds), String(row.spoken)) << row.seconds;
    }
    // Out-of-range and NaN seconds are clamped, never converted undefined.
    EXPECT_EQ(GVAXDurationKey(std::nan("")).key, String("seconds.plural"));
    // A negative duration is not split into units, so the clamped minimum comes back whole as the
    // single argument.
    EXPECT_EQ(GVAXDurationKey(-1e300).arguments, std::vector<int64_t> { INT64_MIN });
    // The maximum is split like any large duration, so its first argument is the clamped value
    // divided by 3600.
    EXPECT_EQ(GVAXDurationKey(1e300).arguments.front(), INT64_MAX / 3600);
}

TEST_F(WithStrings, EveryDurationKeyHasAFormatWithOnePlaceholderPerArgument)
{
    // The 27 values combine 0, 1 and 2 hours, minutes and seconds, which reaches each mix of
    // absent, singular and plural units. For example, 3722 is 1 hour, 2 minutes and 2 seconds. A
    // new key form needs a value here, or a missing format for it would go unnoticed.
    for (double seconds :
        { 0.0, 1.0, 2.0, 60.0, 61.0, 62.0, 120.0, 121.0, 122.0, 3600.0, 3601.0, 3602.0, 3660.0, 3661.0, 3662.0, 3720.0,
            3721.0, 3722.0, 7200.0, 7201.0, 7202.0, 7260.0, 7261.0, 7262.0, 7320.0, 7321.0, 7322.0 }) {
        GVAXDurationParts parts = GVAXDurationKey(seconds);
        String format = GVAXLocString(parts.key);
        // A missing format ends the test here, because counting placeholders in a null string
        // would tell nothing.
        ASSERT_FALSE(format.isNull()) << parts.key;
        size_t placeholders = 0;
        // The search resumes 2 bytes further on, past the "%@" just found, so that the same
        // placeholder is not counted twice.
        for (size_t at = format.utf8().find("%@"); at != std::string::npos; at = format.utf8().find("%@", at + 2))
            ++placeholders;
        EXPECT_EQ(placeholders, parts.arguments.size()) << parts.key;
    }
}

TEST_F(WithStrings, MissingEntriesAndAMissingBundleGiveNone)
{
    // An unknown key gives a null string and not the key itself, so callers can tell a missing
    // text from a real one.
    EXPECT_TRUE(GVAXLocString("no.such.key").isNull());
    // Dropping the override sends the lookup back to the registered framework class. The checks
    // below run only if no other test in this process has registered that class, since its bundle
    // could then supply the texts.
    GVAccessibilitySetFrameworkBundleForTesting(nullptr);
    // Without the framework class registered there is no bundle to ask, and the lookup is tried again later.
    if (!pf::ClassRegistry::shared().classNamed(GVAccessibilitySafeCategory::className_)) {
        EXPECT_TRUE(GVAXLocString("seconds.plural").isNull());
        // The null format carries through: a duration without a format has no description, rather
        // than a bare key or number.
        EXPECT_TRUE(GVAXDurationDescription(5).isNull());
    }
}

TEST(GVAccessibilityText, StringForVariablesJoinsTheNonEmptyStrings)
{
    // The empty first string is skipped together with its separator, so the result does not begin
    // with a comma.
    EXPECT_EQ(GVAXStringForVariables(3, Value(""), { Value("a"), Value("b") }), String("a, b"));
    // The number 7 is skipped like the empty string: values that are not strings are left out, not
    // converted to text.
    EXPECT_EQ(GVAXStringForVariables(4, Value("x"), { Value(7), Value(""), Value("y") }), String("x, y"));
    // Only count - 1 further arguments are looked at; a count of 1 or less takes the first alone.
    EXPECT_EQ(GVAXStringForVariables(2, Value("x"), { Value("y"), Value("z") }), String("x, y"));
    EXPECT_EQ(GVAXStringForVariables(0, Value("x"), { Value("y") }), String("x"));
    // A count of 3 promises two further arguments but the list holds one; the join stops at the
    // end of the list. The first value is a number and is passed over too.
    EXPECT_EQ(GVAXStringForVariables(3, Value(5), { Value("y") }), String("y"));
}

TEST(GVAccessibilityText, NumbersAndPercentages)
{
    // The formatters are cached per thread and may have been made under another locale. Removing
    // them after the locale is set makes the next calls build new ones for en_US.
    pf::Locale::setCurrent(pf::Locale("en_US"));
    pf::threadDictionary().removeObject(GVThreadLocalLocalizedNumberFormatterWithoutGrouping);
    pf::threadDictionary().removeObject(GVThreadLocalLocalizedNumberFormatter);
    EXPECT_EQ(GVAXFormatInteger(12345), String("12,345"));
    EXPECT_EQ(GVAccessibilityLocalizedNumberWithoutGroupingSeparator(Value(12345)), String("12345"));
    // The call above has left its formatter in the thread dictionary under this key, where later
    // calls on the thread can find it.
    EXPECT_TRUE(
        pf::threadDictionary().object<pf::NumberFormatter>(GVThreadLocalLocalizedNumberFormatterWithoutGrouping));
    EXPECT_TRUE(GVAccessibilityLocalizedNumberWithoutGroupingSeparator(Value()).isNull());

    // The first argument is the number of decimals, and the fraction is scaled by 100, so 0.5 with
    // none reads as 50. The checks search for parts of the text, which leaves the form of the
    // percent sign open.
    String half = GVAXFormatPercentage(0, 0.5f);
    EXPECT_NE(half.utf8().find("50"), std::string::npos) << half.utf8();
    EXPECT_EQ(half.utf8().find('.'), std::string::npos) << half.utf8();
    // The float nearest to 0.12345 lies slightly above it, so 12.345 percent is no exact tie and
    // two decimals give 12.35 under half-even rounding as well.
    EXPECT_NE(GVAXFormatPercentage(2, 0.12345f).utf8().find("12.35"), std::string::npos);
    // The shared formatter keeps the last setting until a call changes it again.
    EXPECT_NE(GVAXFormatPercentage(1, 0.5f).utf8().find("50"), std::string::npos);
    // The en_US formatters are dropped before the locale is restored, so that later tests on this
    // thread do not pick them up.
    pf::threadDictionary().removeObject(GVThreadLocalLocalizedNumberFormatterWithoutGrouping);
    pf::threadDictionary().removeObject(GVThreadLocalLocalizedNumberFormatter);
    pf::Locale::resetCurrent();
}

TEST(GVAccessibilitySafeBlock, ExceptionsBecomeOneSystemLogLine)
{
    // The list of sent messages is shared by the process, so it is emptied before lines are
    // counted.
    pf::SystemLog::clearSentMessages();
    bool ran = false;
    GVAXPerformSafeBlock([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(pf::SystemLog::sentMessages().empty());
    EXPECT_NO_THROW(GVAXPerformSafeBlock([] { pf::Exception::raise("GVTestException", "it broke"); }));
    // The thrown value is a plain int, which shows that the block stops exceptions of foreign
    // types too, not just those of the platform.
    EXPECT_NO_THROW(GVAXPerformSafeBlock([] { throw 42; }));
    auto sent = pf::SystemLog::sentMessages();
    // Two failing blocks give two lines, and the block that succeeded added none. The assert also
    // guards the index used below.
    ASSERT_EQ(sent.size(), 2u);
    String first = sent[0].message["Message"].stringValue();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The stack trace that follows differs between runs and is left out of the comparison.
    EXPECT_EQ(first.utf8().rfind("Caught exception 'GVTestException' while performing safe block; reason: 'it broke'. "
                                 "Stacktrace: ",
                  0),
        0u)
        << first.utf8();
}

TEST(GVAccessibilityFrames, ConversionsThroughTheWindowAndTheScreen)
{
    auto window = pf::Window::create(pf::Rect(10, 20, 300, 400));
    auto view = pf::View::create(pf::Rect(5, 6, 100, 100));
    window->addSubview(view);
    // The origins add up on the way out: window 10, view 5 and rectangle 1 give x 16, and 20, 6
    // and 2 give y 28. The size stays as it was.
    pf::Rect onScreen = GVAXFrameFromBounds(*view, pf::Rect(1, 2, 3, 4));
    EXPECT_EQ(onScreen, pf::Rect(16, 28, 3, 4));
    pf::Rect back = GVAXFrameToBounds(*view, onScreen);
    EXPECT_NEAR(back.origin.x, 1, 1e-9);
    EXPECT_NEAR(back.origin.y, 2, 1e-9);
    EXPECT_NEAR(back.size.width, 3, 1e-9);
    EXPECT_NEAR(back.size.height, 4, 1e-9);

    // Without a window the answer is in the view's top-level coordinates.
    auto loose = pf::View::create(pf::Rect(0, 0, 50, 50));
    auto inner = pf::View::create(pf::Rect(7, 8, 10, 10));
    loose->addSubview(inner);
    // The same sum without a window ends at the outermost view: 0, 7 and 1 give 8, and 0, 8 and 1
    // give 9.
    EXPECT_EQ(GVAXFrameFromBounds(*inner, pf::Rect(1, 1, 2, 2)), pf::Rect(8, 9, 2, 2));
}

TEST(GVAccessibilityValidation, ArgumentsMatchByEncodingOrClassName)
{
    // The encoding starts with the return type "v", the receiver "@" and the selector ":". Those
    // are not part of the expected list, which begins with the first declared argument.
    pf::Method method { "setTitle:count:", nullptr, "v@:@\"String\"q" };
    EXPECT_TRUE(GVAXMethodArgumentsMatch(method, { "String", "q" }));
    EXPECT_TRUE(GVAXMethodArgumentsMatch(method, { "@\"String\"", "q" }));
    // The number of arguments must agree exactly: a list that is too short fails here, and one
    // that is too long fails two lines below.
    EXPECT_FALSE(GVAXMethodArgumentsMatch(method, { "String" }));
    EXPECT_FALSE(GVAXMethodArgumentsMatch(method, { "Number", "q" }));
    EXPECT_FALSE(GVAXMethodArgumentsMatch(method, { "String", "q", "i" }));
    // Reports nothing either way.
    __GVAccessibilityValidateInstanceMethodArguments(method, "T", "setTitle:count:", 3, { "String", "q" });
    GVAXAppendValidationError("ignored");
}
