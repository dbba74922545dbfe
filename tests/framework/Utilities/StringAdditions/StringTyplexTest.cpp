/*
 * Table-driven check that the direction follows the first run of text: Hebrew before Latin gives
 * rtl, Latin before Hebrew gives ltr, and empty or null text falls back to left to right.
 */
#include "framework/Utilities/String+Typlex.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTyplex, WritingDirectionOfTheFirstRun)
{
    struct Case {
        pf::String text;
        const char* direction;
    } cases[] = {
        { "abc", "ltr" },
        { "", "ltr" },
        { pf::String::fromUTF8("\u05e9\u05dc\u05d5\u05dd world"), "rtl" },
        { pf::String::fromUTF8("\u0645\u0631\u062d\u0628\u0627"), "rtl" },
        { pf::String::fromUTF8("hello \u05e9\u05dc\u05d5\u05dd"), "ltr" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(String_Typlex::CSSWritingDirection(c.text), pf::String(c.direction)) << c.text.utf8();
    EXPECT_FALSE(String_Typlex::writingDirectionIsRTL(pf::String()));
}

} // namespace
