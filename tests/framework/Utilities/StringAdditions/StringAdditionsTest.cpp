/*
 * Pins the string helpers with tables of input and expected output: escaping, query parsing,
 * durations, titles, HTML, truncation, quotes and small conversions. Several results depend on
 * process-wide state, namely the current locale and the main bundle's string table. The fixture
 * therefore sets a fixed locale before each test and restores both afterwards. Tests that need
 * localized formats call useStrings first, which writes a real string table to a temporary folder
 * and makes it the main bundle.
 */
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/fs/Bundle.h"
#include "platform/text/Locale.h"
#include "platform/text/RegularExpression.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <thread>

using namespace String_GVAdditions;
using pf::String;

namespace {

class StringAdditions : public ::testing::Test {
protected:
    // Expected texts are compared exactly, so they must not follow the locale of the machine.
    void SetUp() override { pf::Locale::setCurrent(pf::Locale("en_US")); }
    void TearDown() override
    {
        // The bundle is dropped before its folder is deleted, so the main bundle does not point at
        // missing files.
        pf::Bundle::setMainBundle(nullptr);
        pf::Locale::resetCurrent();
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    // A main bundle whose default string table holds the given entries.
    void useStrings(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // The process id keeps test processes running in parallel out of each other's folders.
        m_folder = std::filesystem::temp_directory_path() / ("string-additions-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "Resources");
        std::ofstream table(m_folder / "Resources" / "Localizable.strings");
        table << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        // Keys and values go into the XML unescaped, so callers must pass text that is already
        // valid there, such as "&lt;" for "<".
        for (const auto& [key, value] : entries)
            table << "<key>" << key << "</key><string>" << value << "</string>";
        table << "</dict></plist>\n";
        // Closing flushes the table to disk before the bundle is created over it.
        table.close();
        pf::Bundle::setMainBundle(pf::Bundle::create(String(m_folder.string()), {}));
    }

private:
    std::filesystem::path m_folder;
};

} // namespace

TEST_F(StringAdditions, PercentEscapingKeepsOnlyUnreservedLiterals)
{
    // Each row is checked in both directions. Escapes work on UTF-8 bytes, so U+00E9 becomes the
    // two escapes %C3%A9, and a space becomes %20, not a plus sign.
    const std::pair<String, String> rows[] = {
        { "a b&c", "a%20b%26c" },
        { "x/y?z=1:2", "x%2Fy%3Fz%3D1%3A2" },
        { "~*-_.", "~*-_." },
        { u"\u00E9", "%C3%A9" },
        { "!$&'()+,;=@", "%21%24%26%27%28%29%2B%2C%3B%3D%40" },
        { u"\uFFFC#%", "%EF%BF%BC%23%25" },
        { "", "" },
    };
    for (const auto& [text, escaped] : rows) {
        EXPECT_EQ(stringWithPercentEscape(text), escaped) << text;
        EXPECT_EQ(stringByRemovingPercentEscapes(escaped), text) << escaped;
    }
    // A null string stays null, unlike the empty string in the table, which stays empty.
    EXPECT_TRUE(stringWithPercentEscape(String()).isNull());
}

TEST_F(StringAdditions, RemovingEscapesDecodesUTF8AndLeavesStrayPercents)
{
    EXPECT_EQ(stringByRemovingPercentEscapes("100%"), String("100%"));
    EXPECT_EQ(stringByRemovingPercentEscapes("%zz%4"), String("%zz%4"));
    EXPECT_EQ(stringByRemovingPercentEscapes(u"\u00E9%20x"), String(u"\u00E9 x"));
    // The byte FF cannot occur in UTF-8, and C3 opens a two-byte sequence that "%C3" does not
    // finish. Both give null, which callers can tell from an empty result.
    EXPECT_TRUE(stringByRemovingPercentEscapes("%FF").isNull()); // not UTF-8
    EXPECT_TRUE(stringByRemovingPercentEscapes("%C3").isNull()); // a cut sequence
}

TEST_F(StringAdditions, QueryDecompositionTakesOnlyExactPairs)
{
    // "b" has no equals sign and "c=x=y" has two, so both are skipped; the later "a=2" replaces
    // "a=1".
    auto plain = dictionaryByDecomposingQueryStringWithURLDecode("a=1&b&c=x=y&a=2", false);
    EXPECT_EQ(plain, (pf::Dictionary { { "a", "2" } }));
    // Decoding applies to the key only: "k%20x" becomes "k x", while the value keeps its %20.
    auto decoded = dictionaryByDecomposingQueryStringWithURLDecode("k%20x=v%20y", true);
    EXPECT_EQ(decoded, (pf::Dictionary { { "k x", "v%20y" } }));
    // A key whose escapes do not decode keeps its written form instead of being lost.
    EXPECT_EQ(dictionaryByDecomposingQueryStringWithURLDecode("%FF=1", true), (pf::Dictionary { { "%FF", "1" } }));
    EXPECT_EQ(dictionaryByDecomposingQueryStringWithURLDecode("", true).size(), 0u);
}

TEST_F(StringAdditions, DurationTextsUseTheLocalizedFormats)
{
    // Without a localization the key itself is the format.
    EXPECT_EQ(stringWithDuration(59), String("DURATION_FORMAT_MINUTES"));

    useStrings({ { "DURATION_FORMAT_HOURS", "%@h %@m %@s" }, { "DURATION_FORMAT_MINUTES", "%@m %@s" } });
    struct Row {
        double seconds;
        const char* text;
    };
    // Fractions are cut off, and fields after the first are padded to two digits: 3725 = 1 × 3600
    // + 2 × 60 + 5. NaN counts as zero. The largest 32-bit value, 2147483647, is 596523 hours plus
    // 847 seconds, hence 14m 07s. At the negative end the remainder is -848 seconds, giving -14m
    // -08s with the hours not shown.
    const Row rows[] = {
        { 59.9, "0m 59s" }, { 3725, "1h 02m 05s" }, { 360000, "100h 00m 00s" }, { 3725, "1h 02m 05s" },
        { 360000, "100h 00m 00s" }, // also after earlier calls left two-digit settings on the thread's formatter
        { std::nan(""), "0m 00s" }, { 1e300, "596523h 14m 07s" }, // saturates at the largest 32-bit duration
        { -1e300, "-14m -08s" }, // negative durations stay below an hour
    };
    for (const auto& row : rows)
        EXPECT_EQ(stringWithDuration(row.seconds), String(row.text)) << row.seconds;

    // Each thread has its own formatter.
    std::shared_ptr<pf::NumberFormatter> other;
    // Holding the shared pointer keeps the other thread's formatter alive after that thread ends,
    // so its address cannot be reused and the inequality means two distinct objects.
    std::thread([&] { other = durationFormatter(); }).join();
    EXPECT_NE(other, durationFormatter());
    EXPECT_EQ(durationFormatter(), durationFormatter());
}

TEST_F(StringAdditions, DurationParsing)
{
    // Parts are read from the right as seconds, minutes and hours, and an empty or non-numeric
    // part counts as 0. A sign belongs to its own part only: "-1:30" is -60 + 30 = -30. "08" is
    // read as decimal, unlike in unsignedLongLongValue.
    const std::pair<String, double> rows[] = {
        { "1:02:03", 3723 }, { "75", 75 }, { "", 0 }, { String(), 0 },
        { "1:2:3:4", 2 * 3600 + 3 * 60 + 4 }, // reported, then read from its last three parts
        { "-1:30", -30 }, { "x:5", 5 }, { ":5", 5 }, { "2:", 120 }, { "1::", 3600 }, { " 7: 08", 7 * 60 + 8 },
        { "0:0:0:1:2:3", 3723 },
        { "12345678901:0", 60.0 * INT32_MAX }, // each part clamps as a number read from text does
    };
    for (const auto& [text, seconds] : rows)
        EXPECT_EQ(durationWithHMSString(text), seconds) << text;
}

TEST_F(StringAdditions, SignificantSubstringSkipsOneLeadingArticle)
{
    // The article must be a whole word with something after it, so "Theory" and a lone "An" stay.
    // Only one is removed, which leaves "The" from "The The".
    const std::pair<String, String> rows[] = {
        { "A Tale", "Tale" },
        { "An", "An" },
        { "  the end", "end" },
        { "The The", "The" },
        { "Theory of Everything", "Theory of Everything" },
        { "...", "..." },
        { "", "" },
    };
    for (const auto& [text, significant] : rows)
        EXPECT_EQ(stringByRemovingInsignificantPrefix(text), significant) << text;
    // Two spaces plus "the " make 6 skipped characters, then "end" has length 3.
    EXPECT_EQ(rangeOfSignificantSubstring("  the end"), (pf::Range { 6, 3 }));
}

TEST_F(StringAdditions, HTMLDetection)
{
    // The test is a loose pattern, not a parse: "1 < 2 and 3 > 2" counts because text stands
    // between the angle brackets on one line. A line break between them prevents the match, and a
    // bare ampersand without a closing semicolon is not an entity.
    const std::pair<String, bool> rows[] = {
        { "x<b>y", true },
        { "&#8217;", true },
        { "Q&A &AMP; more", true },
        { "caf&eacute;", true },
        { "Q&A", false },
        { "a <\n> b", false },
        { "1 < 2 and 3 > 2", true },
        { "", false },
    };
    for (const auto& [text, has] : rows)
        EXPECT_EQ(hasHTML(text), has) << text;
}

TEST_F(StringAdditions, HTMLStripping)
{
    EXPECT_EQ(stringByStrippingHTML("<p>Hello <b>world</b></p>\n"), String("Hello world"));
    EXPECT_EQ(stringByStrippingHTML("Fish &amp; Chips &eacute;"), String(u"Fish & Chips \u00E9"));
    EXPECT_EQ(stringByStrippingHTML("<script>x()</script><p>  text </p>"), String("text")); // scripts are not text
    EXPECT_EQ(stringByStrippingHTML(""), String(""));
    EXPECT_EQ(stringByStrippingHTML("   "), String(""));
    std::string nested;
    for (int i = 0; i < 200; ++i)
        nested += "<b>";
    EXPECT_EQ(stringByStrippingHTML(String(nested + "deep")), String("deep"));
    // Past the parser's depth limit the text is dropped, but the walk neither recurses away nor fails.
    for (int i = 0; i < 20000; ++i)
        nested += "<i>";
    // Only non-null is required here, since the text beyond the depth limit is lost.
    EXPECT_FALSE(stringByStrippingHTML(String(nested + "deep")).isNull());
}

TEST_F(StringAdditions, TokenCountingAndTruncation)
{
    uint64_t limit = 0;
    EXPECT_EQ(tokenCountWithEnumerationOptions("one two three", pf::StringEnumerationByWords, 2, &limit), 2u);
    // The limit is the offset where the next token would start: "one two " is 8 characters long.
    // When the tokens run out first, as in the last call, it is the length of the text, 7.
    EXPECT_EQ(limit, 8u);
    // A maximum of 0 still counts one token.
    EXPECT_EQ(tokenCountWithEnumerationOptions("one two three", pf::StringEnumerationByWords, 0, &limit), 1u);
    EXPECT_EQ(limit, 4u);
    EXPECT_EQ(tokenCountWithEnumerationOptions("one two", pf::StringEnumerationByWords, 10, &limit), 2u);
    EXPECT_EQ(limit, 7u);

    struct Row {
        String text;
        uint64_t length;
        String truncation;
        String result;
    };
    // In the first row "three" ends at offset 13, past the limit of 9, so the cut falls back to
    // the end of "two" and the space after it goes too.
    const Row rows[] = {
        { "one two three", 9, u"\u2026", u"one two\u2026" },
        { "one two three", 100, u"\u2026", "one two three" },
        { "one two three", 9, String(), "one two" },
        { "onetwothree", 5, "..", "onetw.." }, // no word fits: cut at the limit
        // A truncation text longer than the limit leaves no room; the result stays within limit + truncation.
        { "abcdef ghijkl", 2, "......", "ab......" },
    };
    for (const auto& row : rows) {
        String result = stringByTruncatingToLength(row.text, row.length, pf::StringEnumerationByWords, row.truncation);
        EXPECT_EQ(result, row.result) << row.text << " / " << row.length;
        // When no word fits, the truncation text is added on top of the limit: "onetw.." is 5 + 2
        // = 7 characters long.
        EXPECT_LE(result.length(), row.length + row.truncation.length());
    }
}

TEST_F(StringAdditions, QuotesUseLocalizedCharactersAndFormat)
{
    EXPECT_EQ(stringByRemovingEnclosingQuotations(u"\u201Cx\u201D"), String("x"));
    // A lone quote is both the opening and the closing one, and must be removed just once.
    EXPECT_EQ(stringByRemovingEnclosingQuotations("\""), String(""));
    EXPECT_EQ(stringByRemovingEnclosingQuotations("x"), String("x"));
    // One character goes from each end, so doubled quotes leave the inner pair.
    EXPECT_EQ(stringByRemovingEnclosingQuotations("''x''"), String("'x'"));
    // Existing straight quotes are removed before the curly ones are added, so they do not nest.
    EXPECT_EQ(stringByEnclosingInQuotes("\"x\""), String(u"\u201Cx\u201D"));

    // The localized set replaces the built-in one, so straight quotes are now ordinary text and
    // survive inside the format. Parsing the table turns the entities into "<%@>".
    useStrings({ { "Quotes_Character_Set", "*" }, { "Quoted_Text_Format", "&lt;%@&gt;" } });
    EXPECT_EQ(stringByRemovingEnclosingQuotations("*x*"), String("x"));
    EXPECT_EQ(stringByEnclosingInQuotes("\"x\""), String("<\"x\">"));
}

TEST_F(StringAdditions, SmallConversions)
{
    // The prefix picks the base: 0x is hexadecimal and a leading 0 is octal, so "010" is 8.
    // Reading stops at the first character that is not a digit.
    const std::pair<String, uint64_t> numbers[] = {
        { "0x1F", 31 },
        { "010", 8 },
        { "12abc", 12 },
        { "abc", 0 },
        { "  42", 42 },
        { String(), 0 },
    };
    for (const auto& [text, value] : numbers)
        EXPECT_EQ(unsignedLongLongValue(text), value) << text;

    // The fragment starts after the first "#", and later ones belong to it.
    EXPECT_EQ(URLFragmentString("a#b#c"), String("b#c"));
    EXPECT_TRUE(URLFragmentString("abc").isNull());
    EXPECT_EQ(stringByRemovingURLFragment("a#b"), String("a"));
    EXPECT_EQ(stringByRemovingURLFragment("abc"), String("abc"));
    // Replacement is per character, so CR and LF give two spaces.
    EXPECT_EQ(stringByConvertingNewlineCharacterSetToSpace("a\r\nb\u2028c"), String("a  b c"));
    // Format characters such as U+200B count as control characters here. U+E0001 is a surrogate
    // pair in UTF-16 but yields a single space.
    EXPECT_EQ(stringByConvertingControlCharactersToSpace(u"a\u0001b\u200Bc\U000E0001"), String("a b c "));

    EXPECT_TRUE(containsSubstring("Hello World", "WORLD"));
    // An empty needle is never found, unlike in many search functions.
    EXPECT_FALSE(containsSubstring("Hello", ""));
    EXPECT_TRUE(isWhitespace(" \t"));
    EXPECT_TRUE(isWhitespace(""));
    EXPECT_FALSE(isWhitespace(" \n ")); // newlines count as content
    EXPECT_TRUE(isWhitespace(u" \u00A0\u3000\t"));
    EXPECT_FALSE(isWhitespace(u" \u00A0x"));
    EXPECT_FALSE(isWhitespace(u"\u00E9 "));
    EXPECT_FALSE(isWhitespace(u"\u2028"));
    EXPECT_TRUE(isNotWhitespace("x"));

    EXPECT_TRUE(gvIsHorizontalWritingMode("horizontal"));
    // Case matters here, yet "Horizontal" does count as the default mode below.
    EXPECT_FALSE(gvIsHorizontalWritingMode("Horizontal"));
    EXPECT_TRUE(gvIsVerticalWritingMode("vertical"));
    EXPECT_TRUE(gvIsDefaultWritingMode("Horizontal"));
    EXPECT_FALSE(gvIsDefaultWritingMode("vertical"));

    // Turkish maps "i" to the dotted capital U+0130, so the locale argument must win over the
    // current en_US.
    EXPECT_EQ(gv_uppercaseStringWithLocale("istanbul", pf::Locale("tr_TR")), String(u"\u0130STANBUL"));
    EXPECT_EQ(MelvikSortString("The Daily"), String("Daily"));
    // 1536 bytes are 1.5 × 1024, rounded to a whole unit.
    EXPECT_EQ(stringWithBytesize(1536), String("2 KB"));
    // 8 EB is 2^63 bytes in units of 2^60: sizes beyond the signed 64-bit range show as that
    // limit, not as 16 EB.
    EXPECT_EQ(stringWithBytesize(UINT64_MAX, 1), String("8 EB"));

    // The pattern accepts upper-case hexadecimal digits only and is anchored at both ends.
    auto uuidForm = pf::RegularExpression::create("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    String first = UUID();
    EXPECT_TRUE(uuidForm->firstMatch(first)) << first;
    EXPECT_NE(first, UUID());
}
