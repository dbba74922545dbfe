/*
 * Exercises the predicate format parser: what it refuses, how deeply it lets a format nest, how
 * arguments enter, and how a parsed predicate is written back as text. Two tests run tables
 * through Predicate::withFormatArguments(), the others call Predicate::withFormat() directly. No
 * store is opened; where a predicate is evaluated, a Dictionary takes the place of the object.
 */
#include "platform/foundation/Exception.h"
#include "platform/persistence/Predicate.h"

#include <gtest/gtest.h>

using namespace pf;

TEST(PredicateFormat, ErrorsNameTheOffendingText)
{
    struct Case {
        const char* format;
        std::vector<Value> arguments;
        const char* mentioned; // text the reason must contain
    } cases[] = {
        { "", {}, "empty" },
        { "uuid =", {}, "end of format" },
        { "= 1", {}, "= 1" },
        { "uuid = 'abc", {}, "unterminated" },
        { "uuid == %@", {}, "missing argument" },
        { "%K = 1", { 5 }, "%K" },
        { "%K = 1", { "" }, "%K" },
        { "level = %d", { "3" }, "integer" },
        { "uuid ==[x] 1", {}, "option" },
        { "(uuid = 1", {}, "\")\"" },
        { "uuid = 1 garbage", {}, "garbage" },
        { "uuid IS 1", {}, "IS 1" },
        { "in = 1", {}, "reserved" },
        { "title MATCHES '('", {}, "regular expression" },
        { "uuid = %s", { "x" }, "specifier" },
        { "uuid = ()", {}, "empty" },
        { "podcast.%@ = 1", { "x" }, "%K" },
        { "uuid = 12abc", {}, "number" },
        { "ANY", {}, "expression" },
        { "settings.@t > 1", {}, "collection operator" },
    };
    for (auto& item : cases) {
        SCOPED_TRACE(item.format);
        try {
            Predicate::withFormatArguments(item.format, item.arguments);
            // Reaching this line means the format was accepted. The failure is recorded without
            // leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "parsed";
        } catch (const Exception& exception) {
            EXPECT_EQ(exception.name(), String(InvalidArgumentException));
            EXPECT_TRUE(exception.reason().contains(item.mentioned)) << exception.reason();
            // The reason must also quote the whole format, except for the first row, which has no
            // text to look for.
            if (*item.format)
                EXPECT_TRUE(exception.reason().contains(item.format)) << exception.reason();
        }
    }
}

TEST(PredicateFormat, DeepNestingIsRefusedNotOverflowed)
{
    // At 100000 levels a parser that recursed without a limit could exhaust the stack and kill the
    // test process, so the refusal has to arrive as an Exception.
    std::string open(100000, '('), close(100000, ')');
    EXPECT_THROW(Predicate::withFormat(String(open + "a = 1" + close)), Exception);
    std::string nots;
    for (int i = 0; i < 100000; ++i)
        nots += "NOT ";
    // This chain has no parentheses, so a limit that counted only those would miss it.
    EXPECT_THROW(Predicate::withFormat(String(nots + "a = 1")), Exception);
    // Moderate nesting is fine.
    std::string some(50, '(');
    EXPECT_TRUE(
        Predicate::withFormat(String(some + "a = 1" + std::string(50, ')')))->evaluate(Dictionary { { "a", 1 } }));
}

TEST(PredicateFormat, ArgumentsStayValues)
{
    // Text in arguments is never read as format: quotes, operators and specifiers stay literal.
    const char* hostile[] = { "' OR TRUEPREDICATE OR '", "%@", "%K", "\" OR 1 = 1 --", ")", "\\" };
    for (auto* text : hostile) {
        auto predicate = Predicate::withFormat("title == %@", text);
        // A Comparison that holds the text as its constant shows that no operator inside the text
        // was parsed. The title "x" must then fail to match, which an OR taken from the text could
        // upset.
        EXPECT_EQ(predicate->kind(), Predicate::Kind::Comparison);
        EXPECT_EQ(predicate->rightExpression()->constant(), Value(text));
        EXPECT_TRUE(predicate->evaluate(Dictionary { { "title", text } })) << text;
        EXPECT_FALSE(predicate->evaluate(Dictionary { { "title", "x" } })) << text;
        // A key from %K is one key path, whatever it holds.
        auto keyed = Predicate::withFormat("%K == 1", text);
        EXPECT_EQ(keyed->leftExpression()->kind(), Expression::Kind::KeyPath);
        EXPECT_EQ(keyed->leftExpression()->keyPathString(), String(text));
    }
}

TEST(PredicateFormat, PredicateFormatText)
{
    struct Case {
        const char* format;
        std::vector<Value> arguments;
        // The expected text is a normal form, not the input: = becomes ==, like becomes LIKE, a
        // parenthesised list gets braces, and strings get double quotes with inner ones escaped.
        // The # in #in stays, since a bare in is refused as a reserved word.
        const char* expected;
    } cases[] = {
        { "uuid = %@", { "E1" }, "uuid == \"E1\"" },
        { "ANY %K.%K = %@", { "settings", "uuid", 7 }, "ANY settings.uuid == 7" },
        { "NOT (%K IN %@)", { "uuid", Array { "a", "b" } }, "NOT (uuid IN {\"a\", \"b\"})" },
        { "title like[cd] 'a*'", {}, "title LIKE[cd] \"a*\"" },
        { "#in == nil AND a.#like == YES", {}, "#in == nil AND a.#like == YES" },
        { "(a = 1 OR b = 2) AND c = 3", {}, "(a == 1 OR b == 2) AND c == 3" },
        { "SELF IN (1, 2)", {}, "SELF IN {1, 2}" },
        { "a = 'say \"hi\"'", {}, "a == \"say \\\"hi\\\"\"" },
        { "x.@count > 1", {}, "x.@count > 1" },
    };
    for (auto& item : cases)
        EXPECT_EQ(Predicate::withFormatArguments(item.format, item.arguments)->predicateFormat(), String(item.expected))
            << item.format;
}
