/*
 * Exercises the formatter, which takes its arguments as typed values and can therefore check each
 * specifier against what it was given. Tables pair a format and an argument list with the exact
 * text expected. One table holds well-matched calls, another holds wrong, absent or unknown ones,
 * which must yield marker text or the specifier itself. Separate tests cover object descriptions,
 * the width limit, pointers and the form that takes its arguments directly.
 */
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// Has a fixed description, so the test can tell that %@ calls the override through a shared
// pointer.
class Named : public Object {
public:
    String description() const override { return "<Named>"; }
};

} // namespace

TEST(Format, PrintfSpecifiers)
{
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        const char* expected;
    };
    // Length modifiers narrow the value: 300 under %hhd keeps its low 8 bits, 300 - 256 = 44, and
    // -1 under %hu becomes 65535. A plain %d still prints a 64-bit argument whole, as INT64_MIN
    // shows. Numbered arguments may be used out of order and more than once.
    const Case cases[] = {
        { "%d items", { 3 }, "3 items" },
        { "%i|%5d|%-5d|%05d", { -1, 42, 42, 42 }, "-1|   42|42   |00042" },
        { "%+d % d", { 5, 5 }, "+5  5" },
        { "%ld %lld %lu %llu %zu", { -1L, -2LL, 3UL, 4ULL, size_t(5) }, "-1 -2 3 4 5" },
        { "%d", { INT64_MIN }, "-9223372036854775808" },
        { "%u %lu", { -1, -1L }, "4294967295 18446744073709551615" },
        { "%hhd %hu", { 300, -1 }, "44 65535" },
        { "%x %X %#x %o %#o", { 255, 255, 255, 8, 8 }, "ff FF 0xff 10 010" },
        { "%.2f %e %g %g %G", { 3.14159, 1234.5, 0.0001, 1e20, 1e-10 }, "3.14 1.234500e+03 0.0001 1e+20 1E-10" },
        { "%f", { 2 }, "2.000000" }, // an integer for a double is converted, not reinterpreted
        { "%c%c%c", { 'A', char32_t(0xE9), char32_t(0x1F600) }, "A\xC3\xA9\xF0\x9F\x98\x80" },
        { "%s and %@", { "c string", String("pf string") }, "c string and pf string" },
        { "[%10.3s|%-4s]", { "abcdef", "ab" }, "[       abc|ab  ]" },
        { "%*d|%-*d|%.*s", { 5, 42, 3, 7, 2, "abcdef" }, "   42|7  |ab" },
        { "%2$@ %1$@ %2$@", { "a", "b" }, "b a b" },
        { "%1$d%%", { 50 }, "50%" },
        { "caf\xC3\xA9 %d \xF0\x9F\x98\x80", { 1 }, "caf\xC3\xA9 1 \xF0\x9F\x98\x80" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format(c.format, c.arguments), String(c.expected));
    }
}

TEST(Format, ObjectSpecifier)
{
    // A null string, an empty Value and a null pointer print "(null)", while the explicit null
    // value prints "<null>", so the two kinds of absence stay apart in the output.
    EXPECT_EQ(format("%@", { String() }), String("(null)"));
    EXPECT_EQ(format("%@", { Value() }), String("(null)"));
    EXPECT_EQ(format("%@", { Value::null() }), String("<null>"));
    EXPECT_EQ(format("%@", { nullptr }), String("(null)"));
    EXPECT_EQ(format("%@", { static_cast<const char*>(nullptr) }), String("(null)"));
    EXPECT_EQ(format("%@ %@", { Value(2.5), Value(Array { 1, "x" }) }), String("2.5 (\n    1,\n    x\n)"));
    EXPECT_EQ(format("%@", { std::make_shared<Named>() }), String("<Named>"));
    EXPECT_EQ(format("%@", { std::shared_ptr<Named>() }), String("(null)"));
}

TEST(Format, MismatchedOrMissingArgumentsNeverReadGarbage)
{
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        const char* expected;
    };
    // Each specifier fails on its own and the rest of the text goes on: "%d %d" with one argument
    // prints 1 and then the marker. A bad width for '*' spoils its whole specifier, giving one
    // marker, not two. Surplus arguments are ignored.
    const Case cases[] = {
        { "%d", { "text" }, "(bad argument)" },
        { "%d", { 1.5 }, "(bad argument)" },
        { "%@", { 5 }, "(bad argument)" },
        { "%s", { 1.5 }, "(bad argument)" },
        { "%f", { String("x") }, "(bad argument)" },
        { "%p", { 3 }, "(bad argument)" },
        { "%*d", { "wide", 1 }, "(bad argument)" },
        { "%d %d", { 1 }, "1 (missing argument)" },
        { "%3$@", { "a" }, "(missing argument)" },
        { "%@ %s %d", {}, "(missing argument) (missing argument) (missing argument)" },
        { "%y %n %k", { 1 }, "%y %n %k" }, // unknown or unsafe specifiers stand as written
        { "100%", {}, "100%" },
        { "%5", {}, "%5" },
        { "%0$d", { 1 }, "%0$d" },
        { "plain", { 1, 2 }, "plain" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format(c.format, c.arguments), String(c.expected));
    }
}

TEST(Format, HugeWidthIsBounded)
{
    String text = format("%999999999d", { 1 });
    // The requested width is cut to 65536, so a hostile or mistaken format cannot demand a
    // gigabyte of padding; the digit still stands at the right end.
    EXPECT_EQ(text.length(), 65536u);
    EXPECT_TRUE(text.hasSuffix(" 1"));
}

TEST(Format, PointersAndVariadicForm)
{
    int local = 0;
    // The address changes from run to run, so the test looks at its prefix and that something
    // follows it.
    String pointer = format("%p", { &local });
    EXPECT_TRUE(pointer.hasPrefix("0x"));
    EXPECT_EQ(pointer.substring(2).length() > 0, true);
    EXPECT_EQ(format("%p", { nullptr }), String("0x0"));
    EXPECT_EQ(format("%@ has %lu episodes", String("Show"), 3ul), String("Show has 3 episodes"));
    EXPECT_EQ(format("no arguments"), String("no arguments"));
    // A null format gives a null string, not an empty one.
    EXPECT_TRUE(format(String()).isNull());
}
