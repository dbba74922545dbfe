/*
 * Checks sets of Unicode code points: the built-in categories, the characters allowed unescaped in
 * each part of a URL, and the operations that build, combine and invert sets. The first two tests
 * walk tables that pair each set with sample members and outsiders, chosen near the borders
 * between sets. The last builds small sets by hand and compares membership, ranges and equality.
 */
#include "platform/foundation/CharacterSet.h"

#include "platform/foundation/String.h"

#include <gtest/gtest.h>

using namespace pf;

TEST(CharacterSet, BuiltInSets)
{
    struct Case {
        const CharacterSet& set;
        const char* name;
        // UTF-32 strings make each element one whole code point, so the loops below can pass it
        // straight to contains().
        std::u32string members;
        std::u32string outsiders;
    };
    // Some samples mark less obvious borders: the fraction U+00BD is alphanumeric but no decimal
    // digit, the combining accent U+0301 counts as a letter, and the titlecase U+01C5 counts as
    // uppercase.
    const Case cases[] = {
        { CharacterSet::whitespace(), "whitespace", U" \t\u00A0\u3000", U"\n\rx" },
        { CharacterSet::whitespaceAndNewlines(), "whitespaceAndNewlines", U" \t\n\r\u0085\u2028", U"x-" },
        { CharacterSet::newlines(), "newlines", U"\n\r\u000B\u2029", U" \t" },
        { CharacterSet::decimalDigits(), "decimalDigits", U"09\u0663", U"a\u00BD" },
        { CharacterSet::letters(), "letters", U"aZ\u00E9\u0301\u4E2D", U"1 _" },
        { CharacterSet::alphanumerics(), "alphanumerics", U"a1\u00BD", U" -" },
        { CharacterSet::punctuation(), "punctuation", U"!.,-\u00BF", U"a+$" },
        { CharacterSet::uppercase(), "uppercase", U"A\u00C9\u01C5", U"a1" },
        { CharacterSet::lowercase(), "lowercase", U"a\u00E9\u00DF", U"A1" },
        { CharacterSet::controls(), "controls", U"\u0001\u007F\u200B", U"a " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (char32_t member : c.members)
            EXPECT_TRUE(c.set.contains(member)) << std::hex << static_cast<uint32_t>(member);
        for (char32_t outsider : c.outsiders)
            EXPECT_FALSE(c.set.contains(outsider)) << std::hex << static_cast<uint32_t>(outsider);
    }
}

TEST(CharacterSet, URLSets)
{
    struct Case {
        const CharacterSet& set;
        const char* name;
        const char* allowed;
        const char* encoded;
    };
    // The parts differ in their delimiters: a question mark may stand in a query but not in a
    // path, a colon in a password but not in a user name, and square brackets only in a host.
    const Case cases[] = {
        { CharacterSet::urlQueryAllowed(), "query", "azAZ09-._~!$&'()*+,;=:@/?", "%# []\"<>\\^`{|}" },
        { CharacterSet::urlFragmentAllowed(), "fragment", "az-._~&=:@/?", "%# []" },
        { CharacterSet::urlPathAllowed(), "path", "az-._~&=:@/;", "%#? []" },
        { CharacterSet::urlHostAllowed(), "host", "az-._~:[]", "%#?/@ " },
        { CharacterSet::urlUserAllowed(), "user", "az-._~!$&'()*+,;=", "%#?/@: " },
        { CharacterSet::urlPasswordAllowed(), "password", "az-._~;=:", "%#?/@ " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* p = c.allowed; *p; ++p)
            EXPECT_TRUE(c.set.contains(static_cast<char32_t>(*p))) << *p;
        for (const char* p = c.encoded; *p; ++p)
            EXPECT_FALSE(c.set.contains(static_cast<char32_t>(*p))) << *p;
        // Characters outside ASCII are in none of these sets, whether they lie below or above
        // U+FFFF.
        EXPECT_FALSE(c.set.contains(0xE9));
        EXPECT_FALSE(c.set.contains(0x1F600));
    }
}

TEST(CharacterSet, Algebra)
{
    // The four escaped bytes are the UTF-8 form of U+1F600.
    CharacterSet abc = CharacterSet::fromString("cab\xF0\x9F\x98\x80");
    EXPECT_TRUE(abc.contains('a'));
    EXPECT_TRUE(abc.contains(0x1F600));
    EXPECT_FALSE(abc.contains(0xD83D)); // the pair is one scalar, not two units
    // The letters c, a, b, given out of order, merge into one range that includes both its ends.
    EXPECT_EQ(abc.ranges().front(), (std::pair<char32_t, char32_t> { 'a', 'c' }));

    CharacterSet inverted = abc.inverted();
    EXPECT_FALSE(inverted.contains('b'));
    EXPECT_TRUE(inverted.contains('d'));
    EXPECT_TRUE(inverted.contains(0));
    // Inversion covers the whole code space, from 0 to its last code point, 0x10FFFF.
    EXPECT_TRUE(inverted.contains(0x10FFFF));
    EXPECT_EQ(inverted.inverted(), abc);

    CharacterSet digits = CharacterSet::fromRange('0', '9');
    CharacterSet both = abc.unionWith(digits);
    EXPECT_TRUE(both.contains('5') && both.contains('a'));
    // The two sets share no member, so taking the digits out again must give back exactly the
    // first one.
    EXPECT_EQ(both.removing(digits), abc);
    EXPECT_EQ(both.intersection(digits), digits);
    EXPECT_TRUE(CharacterSet().inverted().contains('x'));
    // A range whose end lies before its start gives an empty set.
    EXPECT_TRUE(CharacterSet::fromRange('z', 'a').isEmpty());
}
