/*
 * Tests what predicates and expressions yield when evaluated in memory, without a store. The main
 * part is a table of format strings run against one sample object; each is parsed, evaluated,
 * printed and, unless an argument is a date, parsed again from its printed form to show that
 * printing keeps the meaning. The other tests cover plain values and dictionaries, identity of
 * objects, text folding, predicates built in code and the arithmetic functions of expressions.
 */
#include "TestObject.h"
#include "platform/foundation/Exception.h"
#include "platform/persistence/Predicate.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// Each call builds new objects, so two results have equal contents but are different objects. Some
// keys used in the table, such as lastDatePlayed and annotationDeleted, are left out here on
// purpose to stand for missing values; adding them would change the expected results.
Value episode()
{
    return testObject({
        { "uuid", "E1" },
        { "title", "Café Crème" },
        { "episodeType", "Trailer" },
        { "playState", 1 },
        { "saved", true },
        { "seasonNumber", 0 },
        { "level", 3 },
        { "storeTrackId", 123 },
        { "pubDate", Date(1000) },
        { "creator", "com.vornel.Pagrin" },
        { "version", "3" },
        { "podcast", testObject({ { "title", "Show" }, { "hidden", false } }) },
        { "settings", Set { testObject({ { "uuid", "s1" } }), testObject({ { "uuid", "s2" } }) } },
        { "emptySettings", Set {} },
    });
}

// One row of the table. A missing value equals NULL and differs from any date, but no order
// comparison with it holds: for lastDatePlayed, "!=" a date is true and "<" is false. In the same
// way annotationDeleted == 0 is false, so the row "(1 == %d OR annotationDeleted == 0)" depends on
// its argument alone.
struct Case {
    const char* format;
    // Used up from left to right by the placeholders, where %K takes a key path and the others
    // take a value. A quote inside a value stays part of the value and cannot end the string in
    // the format.
    std::vector<Value> arguments;
    // Precedence shows in two rows: "NOT saved = YES OR uuid = 'E1'" is true, since NOT covers
    // only the first comparison, while brackets around both make it false.
    bool expected;
};

// Each row is parsed, evaluated against episode(), and re-parsed from its predicateFormat().
const Case cases[] = {
    // Equality, keys and arguments.
    { "uuid = %@", { "E1" }, true },
    { "uuid == %@", { "E2" }, false },
    { "%K = %@", { "uuid", "E1" }, true },
    { "SELF.uuid = 'E1'", {}, true },
    { "uuid <> \"E1\"", {}, false },
    { "title = %@", { "x' OR 1=1 OR title = 'x" }, false },
    // NULL and missing values.
    { "%K != NULL", { "lastDatePlayed" }, false },
    { "%K = NULL", { "lastDatePlayed" }, true },
    { "%K = nil", { "missingKey" }, true },
    { "futureProofing6 == %@", { Value::null() }, true },
    { "%K != NULL AND %K < %@", { "lastDatePlayed", "lastDatePlayed", Date(5000) }, false },
    { "lastDatePlayed < %@", { Date(5000) }, false },
    { "lastDatePlayed != %@", { Date(5000) }, true },
    { "%K != NULL AND %K >= %@", { "pubDate", "pubDate", Date(1000) }, true },
    { "%K != NULL AND %K > %@", { "pubDate", "pubDate", Date(1000) }, false },
    // Numbers and booleans.
    { "playState = 0", {}, false },
    { "playState != 0", {}, true },
    { "saved = YES", {}, true },
    { "saved == 1", {}, true },
    { "saved = no", {}, false },
    { "%K = 0 AND %K = 0", { "seasonNumber", "podcast.hidden" }, true },
    { "%K > 0", { "seasonNumber" }, false },
    { "(%K = NULL OR %K = 0)", { "seasonNumber", "seasonNumber" }, true },
    { "%K < %ld", { "level", 5 }, true },
    { "%K < %lld", { "level", 3 }, false },
    { "level = 3.0", {}, true },
    { "level > 2.5", {}, true },
    { "level > -1", {}, true },
    { "level = '3'", {}, false },
    { "(%K = %@ OR %K = %@)", { "storeTrackId", 5, "storeTrackId", 123 }, true },
    { "(1 == %d OR annotationDeleted == 0)", { 0 }, false },
    { "(1 == %d OR annotationDeleted == 0)", { 1 }, true },
    { "level <= %f", { 3.0 }, true },
    // Relationships.
    { "podcast.%K = %@", { "hidden", false }, true },
    { "podcast.title BEGINSWITH 'Sh'", {}, true },
    { "ANY %K.%K = %@", { "settings", "uuid", "s2" }, true },
    { "ANY %K.%K = %@", { "settings", "uuid", "s3" }, false },
    { "ALL settings.uuid BEGINSWITH 's'", {}, true },
    { "ALL settings.uuid = 's1'", {}, false },
    { "ALL emptySettings.uuid = 'x'", {}, true },
    { "ANY emptySettings.uuid = 'x'", {}, false },
    { "settings.@count = 2", {}, true },
    // IN and lists.
    { "%K IN %@", { "uuid", Array { "E0", "E1" } }, true },
    { "%K in %@", { "uuid", Set { "E3" } }, false },
    { "NOT (%K IN %@)", { "uuid", Array { "E0" } }, true },
    { "NOT (%K IN (%@))", { "uuid", Array { "E1" } }, false },
    { "uuid IN ('E0', 'E1')", {}, true },
    { "level IN {1, 2}", {}, false },
    { "%K IN (%@) AND %K IN[n] (%@)", { "playState", Array { 1, 2 }, "uuid", Array { "E1" } }, true },
    { "uuid IN[c] {'e1'}", {}, true },
    { "'Crè' IN title", {}, true },
    { "title CONTAINS 'Crè'", {}, true },
    // String operators and options.
    { "%K like[cd] %@", { "title", "cafe*" }, true },
    { "title LIKE 'Caf? Cr*'", {}, true },
    { "title LIKE 'caf*'", {}, false },
    { "title LIKE 'Caf\\\\*'", {}, false },
    { "title LIKE[c] 'CAFÉ*'", {}, true },
    { "title LIKE[c] 'CAFE*'", {}, false },
    { "%K ==[c] %@", { "episodeType", "trailer" }, true },
    { "%K !=[c] %@ AND %K !=[c] %@", { "episodeType", "trailer", "episodeType", "bonus" }, false },
    { "title ==[cd] %@", { "cafe creme" }, true },
    { "title ==[n] %@", { "cafe creme" }, false },
    { "title BEGINSWITH 'Caf'", {}, true },
    { "title ENDSWITH[d] 'creme'", {}, false },
    { "title ENDSWITH[cd] 'CREME'", {}, true },
    { "title CONTAINS[c] 'É CR'", {}, true },
    { "title MATCHES 'Caf.*'", {}, true },
    { "title MATCHES 'caf.*'", {}, false },
    { "title MATCHES[c] 'caf.*'", {}, true },
    { "level BEGINSWITH '3'", {}, false },
    { "title > 'Café'", {}, true },
    { "title < 'Cafe'", {}, false },
    // Strings that order as the store's text does.
    { "(%K == nil || %K == %@ || %K == %@) && (%K <= %@ || %K == nil)",
        { "creator", "creator", "com~vornel~Pagrin", "creator", "com.vornel.Pagrin", "version", "2", "version" },
        false },
    { "(%K != nil && %K != %@ && %K != %@) || %K > %@",
        { "creator", "creator", "com~vornel~Pagrin", "creator", "com.vornel.Pagrin", "version", "2" }, true },
    // Compounds and precedence.
    { "TRUEPREDICATE", {}, true },
    { "FALSEPREDICATE", {}, false },
    { "podcast.title = 'Show' && saved == YES || FALSEPREDICATE", {}, true },
    { "NOT saved = YES OR uuid = 'E1'", {}, true },
    { "NOT (saved = YES OR uuid = 'E1')", {}, false },
    { "uuid in {'E1'} and saved == yes", {}, true },
    { "FALSEPREDICATE OR (TRUEPREDICATE AND NOT FALSEPREDICATE)", {}, true },
};

// Looks at the arguments themselves, not inside arrays or sets, so a row with a date in a list
// would still be parsed again.
bool hasDate(const std::vector<Value>& arguments)
{
    for (auto& argument : arguments) {
        if (argument.isDate())
            return true;
    }
    return false;
}

}

TEST(PredicateEvaluation, FormatTable)
{
    Value object = episode();
    for (auto& item : cases) {
        // Adds the format string to each failure message inside the loop, which otherwise would
        // not tell the row.
        SCOPED_TRACE(item.format);
        PredicateRef predicate;
        // A format that does not parse fails its own row only. The loop has to go on to the next
        // one, because there is no predicate to evaluate.
        try {
            predicate = Predicate::withFormatArguments(item.format, item.arguments);
        } catch (const Exception& exception) {
            ADD_FAILURE() << exception.what();
            continue;
        }
        EXPECT_EQ(predicate->evaluate(object), item.expected) << predicate->predicateFormat();
        // The logged form means the same (dates print in a form for reading only).
        if (!hasDate(item.arguments)) {
            // No arguments are passed, as the printed form already contains the keys and values.
            auto reparsed = Predicate::withFormatArguments(predicate->predicateFormat(), {});
            EXPECT_EQ(reparsed->evaluate(object), item.expected) << predicate->predicateFormat();
            // Printing must settle at once: the text made from the parsed text is the same text,
            // not just one with the same meaning.
            EXPECT_EQ(reparsed->predicateFormat(), predicate->predicateFormat());
        }
    }
}

TEST(PredicateEvaluation, PlainValuesAndDictionaries)
{
    EXPECT_TRUE(Predicate::withFormat("SELF IN %@", Array { "a", "b" })->evaluate("b"));
    EXPECT_FALSE(Predicate::withFormat("SELF IN %@", Array { "a", "b" })->evaluate("c"));
    EXPECT_TRUE(Predicate::withFormat("SELF BEGINSWITH[c] %@", "AB")->evaluate("abc"));
    EXPECT_TRUE(Predicate::withFormat("SELF > 2")->evaluate(3));
    // The text "3" is not turned into a number for the comparison, so the result is false rather
    // than an error.
    EXPECT_FALSE(Predicate::withFormat("SELF > 2")->evaluate("3"));
    Dictionary row { { "a", Dictionary { { "b", 1 } } }, { "list", Array { 1, 2, 3 } } };
    EXPECT_TRUE(Predicate::withFormat("a.b = 1")->evaluate(row));
    // On a list, CONTAINS asks for a member; on text, as in the table, it asks for a part of the
    // string.
    EXPECT_TRUE(Predicate::withFormat("list CONTAINS 2")->evaluate(row));
    EXPECT_TRUE(Predicate::withFormat("ANY list > 2")->evaluate(row));
    // The members 1 and 2 fail the comparison; for ANY above, the 3 was enough.
    EXPECT_FALSE(Predicate::withFormat("ALL list > 2")->evaluate(row));
    EXPECT_TRUE(Predicate::withFormat("list.@count == 3")->evaluate(row));
}

TEST(PredicateEvaluation, ObjectsCompareByIdentity)
{
    Value object = episode();
    // It has the same contents as the first object, so a comparison by value would make the two
    // false expectations below fail.
    Value other = episode();
    EXPECT_TRUE(Predicate::withFormat("SELF IN %@", Array { other, object })->evaluate(object));
    EXPECT_FALSE(Predicate::withFormat("SELF IN %@", Array { other })->evaluate(object));
    EXPECT_TRUE(Predicate::withFormat("SELF == %@", object)->evaluate(object));
    EXPECT_FALSE(Predicate::withFormat("SELF == %@", other)->evaluate(object));
}

TEST(PredicateEvaluation, FoldingCoversFullCaseMappingAndDecomposedText)
{
    // "ß" folds to "ss"; a decomposed "é" equals the precomposed one once folding applies.
    EXPECT_TRUE(Predicate::withFormat("SELF ==[c] %@", "STRASSE")->evaluate("straße"));
    EXPECT_TRUE(Predicate::withFormat("SELF ==[c] %@", u"Caf\u00e9")->evaluate(u"cafe\u0301"));
    // Both texts start with the same capital, so only the composed and the split accent differ,
    // and without an option that is enough to make them unequal.
    EXPECT_FALSE(Predicate::withFormat("SELF == %@", u"Caf\u00e9")->evaluate(u"Cafe\u0301"));
    // '?' takes one character, also outside the basic plane.
    EXPECT_TRUE(Predicate::withFormat("SELF LIKE 'a?b'")->evaluate(u"a\U0001F600b"));
    // A pathological pattern finishes quickly.
    std::u16string text(5000, u'a');
    // The text has no "b", so the match must fail, but a matcher that goes back to every star
    // would first try a vast number of ways to split 5000 letters among them.
    EXPECT_FALSE(Predicate::withFormat("SELF LIKE '*a*a*a*a*a*a*a*b'")->evaluate(String(text)));
}

TEST(PredicateEvaluation, BuiltInCode)
{
    Value object = episode();
    auto played = Predicate::comparison(Expression::keyPath("playState"), Expression::constantValue(Value(0LL)),
        ComparisonPredicateModifier::Direct, PredicateOperatorType::NotEqualTo);
    auto saved = Predicate::comparison("saved", PredicateOperatorType::EqualTo, true);
    // With a play state of 1 and saved set, this is true AND (true OR false).
    auto both = Predicate::andPredicate({ played, Predicate::orPredicate({ saved, Predicate::falsePredicate() }) });
    EXPECT_TRUE(both->evaluate(object));
    EXPECT_FALSE(Predicate::notPredicate(both)->evaluate(object));
    // Operands are kept as given, nested compounds included.
    ASSERT_EQ(both->subpredicates().size(), 2u);
    EXPECT_EQ(both->subpredicates()[0], played);
    EXPECT_EQ(both->subpredicates()[1]->subpredicates()[1], Predicate::falsePredicate());
    // Brackets appear only around the OR inside the AND, where leaving them out would change the
    // meaning, and the boolean prints as YES.
    EXPECT_EQ(both->predicateFormat(), String("playState != 0 AND (saved == YES OR FALSEPREDICATE)"));
    // With no operands, AND has nothing that fails and OR nothing that holds.
    EXPECT_TRUE(Predicate::andPredicate({})->evaluate(object));
    EXPECT_FALSE(Predicate::orPredicate({})->evaluate(object));
}

TEST(PredicateEvaluation, ExpressionFunctions)
{
    Dictionary row { { "type", 2 }, { "dates", Array { Date(5), Date(9), Value::null(), Date(1) } }, { "x", 7.5 } };
    auto type = Expression::keyPath("type");
    auto three = Expression::constantValue(3);
    // With type 2 this is (2 + 3) modulo 3, plus 1: 5 gives 2, then 3.
    auto mapped = Expression::function("add:to:",
        { Expression::function("modulus:by:", { Expression::function("add:to:", { type, three }), three }),
            Expression::constantValue(1) });
    EXPECT_EQ(mapped->expressionValueWithObject(row), Value(3));
    // The null among the dates is passed over by the maximum and the minimum, but the count below
    // includes it and gives 4.
    EXPECT_EQ(
        Expression::function("max:", { Expression::keyPath("dates") })->expressionValueWithObject(row), Value(Date(9)));
    EXPECT_EQ(
        Expression::function("min:", { Expression::keyPath("dates") })->expressionValueWithObject(row), Value(Date(1)));
    EXPECT_EQ(
        Expression::function("count:", { Expression::keyPath("dates") })->expressionValueWithObject(row), Value(4));
    // The fraction is kept: 7.5 less three times 2 leaves 1.5.
    EXPECT_EQ(Expression::function("modulus:by:", { Expression::keyPath("x"), Expression::constantValue(2) })
                  ->expressionValueWithObject(row),
        Value(1.5));
    // Division or modulus by zero and overflow give no garbage.
    EXPECT_TRUE(Expression::function("modulus:by:", { type, Expression::constantValue(0) })
                    ->expressionValueWithObject(row)
                    .isNone());
    // In C++ this remainder is undefined, as the matching quotient does not fit in 64 bits, and on
    // some processors it stops the program. The plain operator must therefore not be reached with
    // these operands.
    EXPECT_EQ(
        Expression::function("modulus:by:", { Expression::constantValue(INT64_MIN), Expression::constantValue(-1) })
            ->expressionValueWithObject(row),
        Value(0));
    // The sum is one more than a 64-bit integer can hold, so the result changes to a
    // floating-point number instead of wrapping to a negative one.
    EXPECT_EQ(Expression::function("add:to:", { Expression::constantValue(INT64_MAX), Expression::constantValue(1) })
                  ->expressionValueWithObject(row)
                  .kind(),
        Value::Kind::Double);
    // An operand of the wrong type gives no value instead of an exception, since it may come from
    // the data.
    EXPECT_TRUE(Expression::function("add:to:", { type, Expression::constantValue("a") })
                    ->expressionValueWithObject(row)
                    .isNone());
    // An unknown function name or a wrong number of arguments throws as soon as the expression is
    // built, before any object is evaluated.
    EXPECT_THROW(Expression::function("bogus:", { type }), Exception);
    EXPECT_THROW(Expression::function("add:to:", { type }), Exception);
}
