/*
 * Sets out the behaviour of the string type, whose lengths, indexes and ranges count UTF-16 units
 * while most text here goes in and comes out as UTF-8. The tests move from null and empty strings
 * through encodings to searching, comparing, case, splitting, paths, percent escapes and numbers.
 * Most use a table of inputs with exact results. Two rules run through them: a null string stays
 * distinct from an empty one, and a range outside the text throws instead of being clipped.
 */
#include "platform/foundation/String.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Exception.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

using namespace pf;

TEST(String, NullIsDistinctFromEmpty)
{
    String null;
    String empty("");
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    // isEmpty() is true for both, so equality or isNull() is needed to tell them apart.
    EXPECT_NE(null, empty);
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isNull());
    EXPECT_FALSE((null + "").isNull()); // appending makes a real string
}

TEST(String, UTF8RoundTripAndUTF16Lengths)
{
    // "a", e-acute (2 bytes), euro (3 bytes), grinning face (4 bytes, a surrogate pair).
    String text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The units are 1 + 1 + 1 + 2 = 5, although the text has four characters and ten bytes.
    EXPECT_EQ(text.length(), 5u);
    // U+1F600 less 0x10000 is 0xF600. Its top ten bits, 0x3D, are added to 0xD800 and its low ten,
    // 0x200, to 0xDC00, giving the two units checked here.
    EXPECT_EQ(text.characterAt(3), 0xD83D);
    EXPECT_EQ(text.characterAt(4), 0xDE00);
    EXPECT_EQ(text.utf8(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The length is 5, so 5 is the first index out of bounds; there is no terminator to read.
    EXPECT_THROW(text.characterAt(5), Exception);
}

TEST(String, InvalidUTF8)
{
    const char* invalid[] = { "\xFF", "\xC3", "\xC0\xAF" /* overlong */, "\xED\xA0\x80" /* surrogate */,
        "\xF4\x90\x80\x80" /* above U+10FFFF */, "ok\xE2\x82" /* truncated */ };
    for (const char* bytes : invalid) {
        SCOPED_TRACE(bytes);
        // The strict decoder rejects the whole text for one bad sequence, whereas the lossy one
        // keeps going and marks the place with U+FFFD.
        EXPECT_TRUE(String::fromUTF8(bytes).isNull());
        String lossy = String::fromUTF8Lossy(bytes);
        EXPECT_FALSE(lossy.isNull());
        EXPECT_TRUE(lossy.contains(String(u"\uFFFD")));
    }
    // The literal is split because a hexadecimal escape takes as many digits as follow, and 'b'
    // would be read as part of it.
    EXPECT_EQ(String::fromUTF8Lossy("a\xFF"
                                    "b"),
        String(u"a\uFFFDb"));
    // An unpaired surrogate cannot be written as UTF-8.
    EXPECT_EQ(String(u"x\xD800y").utf8(), "x\xEF\xBF\xBDy");
}

// ASCII runs are widened sixteen bytes at a time: a wider character, or a broken byte, at any place of a longer text
// still comes out where it stood, and so does the ASCII after it.
TEST(String, UTF8AcrossTheWordSteps)
{
    // One character each of two, three and four bytes, and a byte that can never occur in UTF-8.
    for (const char* wide : { "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF" }) {
        const bool broken = std::string(wide) == "\xFF";
        // For the broken byte the expected unit is the replacement character, which the lossy
        // decoder writes and the strict one never returns.
        const std::u16string wideUnits = broken ? std::u16string(u"\uFFFD") : String::fromUTF8(wide).characters();
        // Running to 34 moves the character over two full sixteen-byte steps and slightly beyond,
        // so it lands at each position within a step.
        for (size_t before = 0; before <= 34; ++before) {
            // These lengths lie on and around half a step and a full step, which exercises the
            // short tail after the character.
            for (size_t after : { size_t(0), size_t(1), size_t(7), size_t(9), size_t(15), size_t(16), size_t(17) }) {
                std::string bytes = std::string(before, 'a') + wide + std::string(after, 'b');
                std::u16string expected = std::u16string(before, u'a') + wideUnits + std::u16string(after, u'b');
                EXPECT_EQ(expected, String::fromUTF8Lossy(bytes).characters()) << before << " " << after;
                if (broken)
                    EXPECT_TRUE(String::fromUTF8(bytes).isNull()) << before << " " << after;
                else
                    EXPECT_EQ(expected, String::fromUTF8(bytes).characters()) << before << " " << after;
                // Two of them with a run between that itself crosses a step.
                std::string twice = bytes + std::string(before, 'c') + wide;
                // Reusing the run length for the 'c' part means the second character sits at a
                // different offset from the first in most rounds.
                std::u16string twiceExpected = expected + std::u16string(before, u'c') + wideUnits;
                EXPECT_EQ(twiceExpected, String::fromUTF8Lossy(twice).characters()) << before << " " << after;
            }
        }
    }
    std::string ascii(100, 'x');
    EXPECT_EQ(std::u16string(100, u'x'), String(ascii).characters());
    // Bytes from 0x01 to 0x7F all stand for themselves, wherever a step starts.
    std::string all;
    // Zero is left out, so each pass adds 127 bytes. As that is not a multiple of sixteen, each of
    // the three passes falls differently against the steps, and dropping up to 16 leading bytes
    // shifts them again.
    std::u16string allUnits;
    for (int repeat = 0; repeat < 3; ++repeat) {
        for (int c = 1; c < 0x80; ++c) {
            all.push_back(static_cast<char>(c));
            allUnits.push_back(static_cast<char16_t>(c));
        }
    }
    for (size_t skip = 0; skip < 17; ++skip)
        EXPECT_EQ(allUnits.substr(skip), String(std::string_view(all).substr(skip)).characters()) << skip;
}

TEST(String, Latin1)
{
    EXPECT_EQ(String::fromLatin1("caf\xE9"), String("caf\xC3\xA9"));
    // The euro sign has no Latin-1 code, so it becomes '?' and the conversion still succeeds. The
    // Mac Roman conversion below fails instead.
    EXPECT_EQ(String(u"\u00E9\u20AC").latin1(), "\xE9?");
}

TEST(String, MacRoman)
{
    EXPECT_EQ(String("plain ASCII").macRoman(), "plain ASCII");
    // U+02C7 lands on 0xFF and U+00FF on 0xD8, so the upper half needs a real mapping; copying the
    // low byte would be wrong.
    EXPECT_EQ(String(u"caf\u00E9 \u20AC \u2122 \u00FF \u02C7").macRoman(), "caf\x8E \xDB \xAA \xD8 \xFF");
    // One character without a mapping makes the whole result nullopt, even after a good one as in
    // the first case. U+00A6 is in Latin-1 but not in Mac Roman.
    for (const char16_t* unmapped : { u"\u00E9\u4E2D", u"\u2603", u"\u00A6" })
        EXPECT_EQ(String(unmapped).macRoman(), std::nullopt);
}

TEST(String, SubstringBounds)
{
    String text("hello");
    EXPECT_EQ(text.substring(1), String("ello"));
    // Starting exactly at the end is allowed and gives an empty string; one further, at 6, throws.
    EXPECT_EQ(text.substring(5), String(""));
    EXPECT_EQ(text.substring(Range { 1, 3 }), String("ell"));
    EXPECT_EQ(text.substringTo(2), String("he"));
    EXPECT_THROW(text.substring(6), Exception);
    // Location 3 is inside the text, but 3 + 3 = 6 passes the length of 5. The next line covers
    // the location that a failed search returns, which must not be usable as a position.
    EXPECT_THROW(text.substring(Range { 3, 3 }), Exception);
    EXPECT_THROW(text.substring(Range { NotFound, 1 }), Exception);
    try {
        text.substring(Range { 4, 9 });
        FAIL();
    } catch (const Exception& exception) {
        // Checks the name as well, since callers can tell exceptions apart by it.
        EXPECT_EQ(exception.name(), String(RangeException));
    }
}

TEST(String, FindWithOptions)
{
    struct Case {
        const char* haystack;
        const char* needle;
        CompareOptions options;
        Range expected;
    };
    // The result is a range in the searched text, not the length of the needle: "STRASSE" has 7
    // units but matches 6, because one sharp s folds to two letters. Anchored ties the match to
    // the start, and adding Backwards ties it to the end. An empty needle is never found.
    const Case cases[] = {
        { "hello world", "o", NoCompareOptions, { 4, 1 } },
        { "hello world", "o", Backwards, { 7, 1 } },
        { "hello world", "hello", Anchored, { 0, 5 } },
        { "hello world", "world", Anchored, NotFoundRange },
        { "hello world", "world", Anchored | Backwards, { 6, 5 } },
        { "Hello World", "WORLD", CaseInsensitive, { 6, 5 } },
        { "Hello World", "WORLD", NoCompareOptions, NotFoundRange },
        { "stra\xC3\x9F"
          "e",
            "STRASSE", CaseInsensitive, { 0, 6 } }, // sharp s folds to "ss"
        { "caf\xC3\xA9!", "cafe", DiacriticInsensitive, { 0, 4 } },
        { "caf\xC3\xA9!", "cafe", NoCompareOptions, NotFoundRange },
        { "cafe\xCC\x81", "caf\xC3\xA9", NoCompareOptions, { 0, 5 } }, // decomposed matches precomposed
        { "cafe\xCC\x81", "caf\xC3\xA9", Literal, NotFoundRange },
        { "cafe\xCC\x81", "cafe", NoCompareOptions, NotFoundRange }, // would cut off the accent
        { "x\xF0\x9F\x98\x80y", "y", NoCompareOptions, { 3, 1 } }, // ranges count UTF-16 units
        { "x\xF0\x9F\x98\x80y", "\xF0\x9F\x98\x80", CaseInsensitive, { 1, 2 } },
        { "abc", "", NoCompareOptions, NotFoundRange },
        { "", "a", NoCompareOptions, NotFoundRange },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.haystack) + " / " + c.needle);
        EXPECT_EQ(String(c.haystack).find(c.needle, c.options), c.expected);
    }
}

TEST(String, FindInRange)
{
    String text("abcabc");
    // The range limits the search, but the answer still counts from the start of the whole string:
    // units 1 to 5 are "bcabc", and the match is reported at 3.
    EXPECT_EQ(text.find("abc", NoCompareOptions, Range { 1, 5 }), (Range { 3, 3 }));
    // Units 1 to 4 are "bcab", so the second "abc" would run past the range and does not count.
    EXPECT_EQ(text.find("abc", NoCompareOptions, Range { 1, 4 }), NotFoundRange);
    // Going backwards, the later match needs unit 5, which this range leaves out, so the earlier
    // one at 0 is returned.
    EXPECT_EQ(text.find("ABC", CaseInsensitive | Backwards, Range { 0, 5 }), (Range { 0, 3 }));
    EXPECT_THROW(text.find("a", NoCompareOptions, Range { 4, 3 }), Exception);
    EXPECT_EQ(text.findCharacter(CharacterSet::fromString("c"), Backwards), (Range { 5, 1 }));
    // The set matches a single code point, yet the range has length 2 because it covers both
    // surrogates.
    EXPECT_EQ(String("ab\xF0\x9F\x98\x80").findCharacter(CharacterSet::fromRange(0x1F600, 0x1F600)), (Range { 2, 2 }));
}

TEST(String, PrefixSuffixContains)
{
    String text("podcasts://playPodcast");
    EXPECT_TRUE(text.hasPrefix("podcasts:"));
    EXPECT_FALSE(text.hasPrefix("Podcasts:"));
    EXPECT_TRUE(text.hasSuffix("Podcast"));
    EXPECT_FALSE(text.hasPrefix("")); // an empty prefix is not a prefix
    // A suffix longer than the text must return false without reaching before its start.
    EXPECT_FALSE(String("ab").hasSuffix("abc"));
    EXPECT_TRUE(text.contains("PLAY", CaseInsensitive));
}

TEST(String, Compare)
{
    struct Case {
        const char* a;
        const char* b;
        CompareOptions options;
        ComparisonResult expected;
    };
    // Without Numeric, '9' against '1' decides that "file9" comes after "file10"; with it, whole
    // digit runs are compared as numbers, so 9 < 10 and leading zeros count for nothing. The runs
    // may be longer than a 64-bit integer, so they cannot simply be converted to one. With
    // Literal, decomposed e-acute starts with 0x65 and orders before 0xE9.
    const Case cases[] = {
        { "a", "b", NoCompareOptions, OrderedAscending },
        { "B", "a", NoCompareOptions, OrderedAscending }, // code-unit order
        { "B", "a", CaseInsensitive, OrderedDescending },
        { "ABC", "abc", CaseInsensitive, OrderedSame },
        { "r\xC3\xA9sum\xC3\xA9", "resume", DiacriticInsensitive, OrderedSame },
        { "R\xC3\xA9sum\xC3\xA9", "resume", DiacriticInsensitive | CaseInsensitive, OrderedSame },
        { "e\xCC\x81", "\xC3\xA9", NoCompareOptions, OrderedSame }, // canonical equivalence
        { "e\xCC\x81", "\xC3\xA9", Literal, OrderedAscending },
        { "file9", "file10", NoCompareOptions, OrderedDescending },
        { "file9", "file10", Numeric, OrderedAscending },
        { "file010", "file10", Numeric, OrderedSame },
        { "v1.20.3", "v1.3.9", Numeric, OrderedDescending },
        { "99999999999999999999999", "100000000000000000000000", Numeric, OrderedAscending }, // beyond 64 bits
        { "ab", "abc", NoCompareOptions, OrderedAscending },
        { "", "", NoCompareOptions, OrderedSame },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(String(c.a).compare(c.b, c.options), c.expected);
    }
    EXPECT_TRUE(String("Hello").equalsIgnoringCase("hELLO"));
}

TEST(String, EqualityOrderAndHash)
{
    // Null needs a fixed place in the order, ahead of the empty string, for the two to remain
    // separate keys in sorted containers.
    EXPECT_LT(String(), String(""));
    EXPECT_LT(String("Z"), String("a"));
    std::unordered_set<String> set { "a", "b", "a" };
    EXPECT_EQ(set.size(), 2u);
    // Equal strings must hash alike however they were built, here from bytes and from UTF-16, or
    // hashed containers would miss them.
    EXPECT_EQ(std::hash<String> {}(String("x")), std::hash<String> {}(String(u"x")));
}

TEST(String, CaseMapping)
{
    // Uppercasing may lengthen the text: sharp s becomes "SS", so 6 units turn into 7 and the
    // result cannot be written over the input.
    EXPECT_EQ(String("Stra\xC3\x9F"
                     "e")
                  .uppercase(),
        String("STRASSE"));
    EXPECT_EQ(String("\xC3\x89T\xC3\x89").lowercase(), String("\xC3\xA9t\xC3\xA9"));
    // Capitalizing also lowers the rest of each word, hence "wORLD" to "World".
    EXPECT_EQ(String("hello wORLD").capitalized(), String("Hello World"));
    // Turkish dotless i only with the Turkish locale.
    EXPECT_EQ(String("I").lowercase("tr"), String("\xC4\xB1"));
    EXPECT_EQ(String("I").lowercase(), String("i"));
    EXPECT_TRUE(String().uppercase().isNull());
}

TEST(String, TrimmingAndSplitting)
{
    EXPECT_EQ(String(" \t hi there \n").trimming(CharacterSet::whitespaceAndNewlines()), String("hi there"));
    EXPECT_EQ(String("   ").trimming(CharacterSet::whitespace()), String(""));
    // Trimming goes by code point; taking off one unit at a time would test half a surrogate pair
    // against the set.
    EXPECT_EQ(
        String("\xF0\x9F\x98\x80x\xF0\x9F\x98\x80").trimming(CharacterSet::fromRange(0x1F600, 0x1F600)), String("x"));

    using Parts = std::vector<String>;
    // Adjacent separators leave an empty part between them, so joining the parts with the same
    // separator restores the text.
    EXPECT_EQ(String("a&b&&c").components("&"), (Parts { "a", "b", "", "c" }));
    // An empty string splits into one empty part, while a null one gives no parts at all.
    EXPECT_EQ(String("").components("&"), (Parts { "" }));
    EXPECT_EQ(String().components("&"), Parts {});
    // An empty separator matches nowhere, so the text comes back whole.
    EXPECT_EQ(String("abc").components(""), (Parts { "abc" }));
    EXPECT_EQ(String("a=b=c").components("="), (Parts { "a", "b", "c" }));
    EXPECT_EQ(String("a b\tc").components(CharacterSet::whitespace()), (Parts { "a", "b", "c" }));
    EXPECT_EQ(String::join({ "a", "b", "c" }, ", "), String("a, b, c"));
    EXPECT_EQ(String::join({}, ", "), String(""));
}

TEST(String, Replacing)
{
    EXPECT_EQ(String("a.b.c").replacing(".", "::"), String("a::b::c"));
    // Matches are taken from the left and do not overlap: the first two letters become "b" and the
    // single one left no longer matches.
    EXPECT_EQ(String("aaa").replacing("aa", "b"), String("ba"));
    EXPECT_EQ(String("abc").replacing("", "x"), String("abc"));
    EXPECT_EQ(String("abc").replacing("b", ""), String("ac"));
}

TEST(String, PathOperations)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* deletingLast;
        const char* deletingExtension;
    };
    // A trailing slash is ignored when finding the last component, and the root stays "/". The
    // extension starts at the last dot of that component, so "b.tar.gz" gives "gz" and the dot in
    // "/a.d/b" does not count. A leading dot, as in ".profile", starts a name and not an
    // extension.
    const Case cases[] = {
        { "/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch" },
        { "/tmp/lock/", "lock", "", "/tmp", "/tmp/lock" },
        { "/tmp", "tmp", "", "/", "/tmp" },
        { "/", "/", "", "/", "/" },
        { "scratch", "scratch", "", "", "scratch" },
        { "", "", "", "", "" },
        { "/a/.profile", ".profile", "", "/a", "/a/.profile" },
        { "/a/b.tar.gz", "b.tar.gz", "gz", "/a", "/a/b.tar" },
        { "/a.d/b", "b", "", "/a.d", "/a.d/b" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        String path(c.path);
        EXPECT_EQ(path.lastPathComponent(), String(c.last));
        EXPECT_EQ(path.pathExtension(), String(c.extension));
        EXPECT_EQ(path.deletingLastPathComponent(), String(c.deletingLast));
        EXPECT_EQ(path.deletingPathExtension(), String(c.deletingExtension));
    }
    EXPECT_EQ(String("/tmp").appendingPathComponent("scratch"), String("/tmp/scratch"));
    // Slashes on either side of the joint merge into one, and the one at the end is dropped.
    EXPECT_EQ(String("/tmp/").appendingPathComponent("/scratch/"), String("/tmp/scratch"));
    EXPECT_EQ(String("/").appendingPathComponent("tmp"), String("/tmp"));
    EXPECT_EQ(String("").appendingPathComponent("tmp"), String("tmp"));
    // Appending nothing adds no slash, so the path is unchanged.
    EXPECT_EQ(String("/tmp").appendingPathComponent(""), String("/tmp"));
    EXPECT_EQ(String("/tmp/a").appendingPathExtension("txt"), String("/tmp/a.txt"));
    // The trailing slash goes before the extension is added; otherwise the result would be
    // "/tmp/a/.txt".
    EXPECT_EQ(String("/tmp/a/").appendingPathExtension("txt"), String("/tmp/a.txt"));
    using Parts = std::vector<String>;
    EXPECT_EQ(String("/tmp/scratch").pathComponents(), (Parts { "/", "tmp", "scratch" }));
    // The doubled slash yields no empty component, but a slash at the end is reported as a
    // component of its own.
    EXPECT_EQ(String("tmp//scratch/").pathComponents(), (Parts { "tmp", "scratch", "/" }));
    EXPECT_EQ(String("").pathComponents(), Parts {});
}

TEST(String, PercentEncoding)
{
    // This set leaves '=', '&' and '+' as they are, so it suits a whole query. A single value
    // containing those characters would need a narrower set to keep them from being read as
    // separators.
    const auto& query = CharacterSet::urlQueryAllowed();
    struct Case {
        const char* plain;
        const char* encoded;
    };
    // Escapes are made from the UTF-8 bytes, so e-acute, one UTF-16 unit, becomes "%C3%A9". Each
    // row is also decoded again and must return the plain text.
    const Case cases[] = {
        { "a=1&b=2+3", "a=1&b=2+3" },
        { "100% sure", "100%25%20sure" },
        { "x#y[z]", "x%23y%5Bz%5D" },
        { "caf\xC3\xA9", "caf%C3%A9" },
        { "\xF0\x9F\x98\x80", "%F0%9F%98%80" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(String(c.plain).addingPercentEncoding(query), String(c.encoded));
        EXPECT_EQ(String(c.encoded).removingPercentEncoding(), String(c.plain));
    }
    // A lone surrogate has no UTF-8 form. Here the result is null, unlike utf8(), which puts in a
    // replacement character.
    EXPECT_TRUE(String(u"a\xD800").addingPercentEncoding(query).isNull());
    EXPECT_TRUE(String().addingPercentEncoding(query).isNull());

    // The first four are broken escapes. The last three are well formed, but the bytes they stand
    // for are not valid UTF-8.
    const char* invalid[] = { "%", "abc%", "%4", "%zz", "%FF", "%C3", "%ED%A0%80" };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(String(text).removingPercentEncoding().isNull());
    }
    // A '+' stays a plus and does not become a space, and hexadecimal digits are taken in either
    // case.
    EXPECT_EQ(String("%2b+%2B").removingPercentEncoding(), String("+++"));
}

TEST(String, NumericValues)
{
    struct Case {
        const char* text;
        int32_t intValue;
        int64_t longLongValue;
        double doubleValue;
        bool boolValue;
    };
    // Parsing skips leading spaces and stops at the first character that does not fit: "+3.75e2x"
    // is 3 as an integer and 375 as a double. An exponent without digits is dropped, so "1e" is 1.
    // Integers out of range stick at the nearest limit and do not wrap. The boolean looks for a
    // nonzero digit after leading zeros or a word such as "YES", so "007" is true but "000" and
    // ".5" are false.
    const Case cases[] = {
        { "42", 42, 42, 42, true },
        { "  -17abc", -17, -17, -17, true },
        { "+3.75e2x", 3, 3, 375, true },
        { "abc", 0, 0, 0, false },
        { "", 0, 0, 0, false },
        { ".5", 0, 0, 0.5, false },
        { "1e", 1, 1, 1, true },
        { "99999999999", INT32_MAX, 99999999999, 99999999999.0, true },
        { "-99999999999999999999", INT32_MIN, INT64_MIN, -1e20, true },
        { "9223372036854775808", INT32_MAX, INT64_MAX, 9223372036854775808.0, true },
        { "-9223372036854775808", INT32_MIN, INT64_MIN, -9223372036854775808.0, true },
        { "YES", 0, 0, 0, true },
        { "true", 0, 0, 0, true },
        { "no", 0, 0, 0, false },
        { "  007", 7, 7, 7, true },
        { "000", 0, 0, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        String text(c.text);
        EXPECT_EQ(text.intValue(), c.intValue);
        EXPECT_EQ(text.longLongValue(), c.longLongValue);
        EXPECT_DOUBLE_EQ(text.doubleValue(), c.doubleValue);
        EXPECT_EQ(text.boolValue(), c.boolValue);
    }
    // A double out of range becomes infinity, where the integer readers stop at their limits.
    EXPECT_EQ(String("1e999").doubleValue(), std::numeric_limits<double>::infinity());
}

TEST(String, NumberToText)
{
    struct Case {
        double value;
        const char* text;
    };
    // The text is as short as it can be while still naming the same double: 0.1 stays "0.1", but
    // 0.30000000000000004 needs all its digits. Whole values carry no ".0", and very small or
    // large ones use an exponent, as between 0.0001 and 1e-05.
    const Case cases[] = {
        { 1.5, "1.5" },
        { 2.0, "2" },
        { 100.0, "100" },
        { -0.25, "-0.25" },
        { 0.1, "0.1" },
        { 0.0001, "0.0001" },
        { 0.00001, "1e-05" },
        { 1e21, "1e+21" },
        { 123456789012.0, "123456789012" },
        { 0.30000000000000004, "0.30000000000000004" },
        { 0.0, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(String::number(c.value), String(c.text)) << c.value;
    EXPECT_EQ(String::number(std::nan("")), String("nan"));
    // Integers have to be printed without passing through a double, whose 53 bits of precision
    // could not hold UINT64_MAX exactly.
    EXPECT_EQ(String::number(INT64_MIN), String("-9223372036854775808"));
    EXPECT_EQ(String::number(UINT64_MAX), String("18446744073709551615"));
}
