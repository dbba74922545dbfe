/*
 * Checks that numbers turn into text by the locale's rules and that each thread keeps the
 * formatter that does it. The first call on a thread stores a formatter in that thread's
 * dictionary, and later calls reuse it with the locale it began with. The fixture therefore sets
 * the locale and drops any stored formatter before the first call.
 */
#include "framework/View Controllers/GVAccessibilityLocalizedNumber.h"

#include "platform/foundation/ThreadDictionary.h"
#include "platform/text/Locale.h"
#include "platform/text/NumberFormatter.h"

#include <gtest/gtest.h>
#include <thread>

using pf::String;
using pf::Value;

namespace {

class AccessibilityNumber : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Locale::setCurrent(pf::Locale("en_US"));
        // A formatter left by earlier work on this thread would keep its old locale, whatever was
        // set above.
        pf::threadDictionary().removeObject(GVThreadLocalLocalizedNumberFormatter);
    }
    void TearDown() override
    {
        pf::threadDictionary().removeObject(GVThreadLocalLocalizedNumberFormatter);
        pf::Locale::resetCurrent();
    }
};

} // namespace

TEST_F(AccessibilityNumber, DecimalTextsWithGrouping)
{
    const std::pair<Value, const char*> rows[] = {
        { Value(12345), "12,345" },
        { Value(0), "0" },
        { Value(-1234567), "-1,234,567" },
        { Value(2.5), "2.5" },
        { Value(uint64_t { 18446744073709551615ull }), "18,446,744,073,709,551,615" },
    };
    for (const auto& [number, text] : rows)
        EXPECT_EQ(GVAccessibilityLocalizedNumber(number), String(text)) << number.description();
    EXPECT_TRUE(GVAccessibilityLocalizedNumber(Value()).isNull());
    // A string gives null even when it holds digits; it isn't parsed.
    EXPECT_TRUE(GVAccessibilityLocalizedNumber(Value("12")).isNull());
}

TEST_F(AccessibilityNumber, EachThreadKeepsItsOwnFormatterForItsLocale)
{
    EXPECT_EQ(GVAccessibilityLocalizedNumber(Value(12345)), String("12,345"));
    auto mine = pf::threadDictionary().object<pf::NumberFormatter>(GVThreadLocalLocalizedNumberFormatter);
    ASSERT_TRUE(mine);

    // A thread first used under another locale formats in that locale; this thread's formatter stays.
    pf::Locale::setCurrent(pf::Locale("de_DE"));
    String other;
    std::shared_ptr<pf::NumberFormatter> theirs;
    std::thread([&] {
        other = GVAccessibilityLocalizedNumber(Value(12345));
        theirs = pf::threadDictionary().object<pf::NumberFormatter>(GVThreadLocalLocalizedNumberFormatter);
    }).join();
    EXPECT_EQ(other, String("12.345"));
    // Both pointers still own their formatters, so the second can't have reused the address of a
    // freed first.
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(GVAccessibilityLocalizedNumber(Value(12345)), String("12,345"));
}
