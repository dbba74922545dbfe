/*
 * Feeds JSON text to the reader and compares the resulting value tree, or the error, with what is
 * expected. A successful read returns a value and leaves the error slot empty; a failed one
 * returns the none value and fills the slot with a message. JSON null is a real value and so
 * differs from the none that marks failure. Beyond plain values, the tests fix duplicate keys, the
 * nesting limit and reading from a file.
 */
#include "platform/foundation/JSONReader.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using pf::Array;
using pf::Dictionary;
using pf::JSONReader;
using pf::Value;

TEST(JSONReader, ReadsEachKindOfValue)
{
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        { "true", Value(true) },
        { " false ", Value(false) },
        { "null", Value::null() },
        { "0", Value(0) },
        { "-12", Value(-12) },
        { "9223372036854775807", Value(static_cast<long long>(INT64_MAX)) },
        { "-9223372036854775808", Value(static_cast<long long>(INT64_MIN)) },
        { "18446744073709551615", Value(static_cast<unsigned long long>(UINT64_MAX)) },
        { "18446744073709551616", Value(18446744073709551616.0) },
        { "1.5", Value(1.5) },
        { "-2.5e3", Value(-2500.0) },
        { "1E2", Value(100.0) },
        { R"("plain")", Value("plain") },
        { R"("")", Value(pf::String(u"")) },
        { R"("a\"b\\c\/d\n\t")", Value("a\"b\\c/d\n\t") },
        { R"("caf\u00e9")", Value(u"caf\u00e9") },
        { R"("\ud83d\ude00")", Value(u"\U0001F600") },
        { "\"\xc3\xa9t\xc3\xa9\"", Value(u"\u00e9t\u00e9") },
        { "[]", Value(Array {}) },
        { "[1, [2, []], \"x\"]", Value(Array { Value(1), Value(Array { Value(2), Value(Array {}) }), Value("x") }) },
        { "{}", Value(Dictionary {}) },
        { R"({"a": 1, "b": {"c": [true]}})",
            Value(Dictionary {
                { "a", Value(1) }, { "b", Value(Dictionary { { "c", Value(Array { Value(true) }) } }) } }) },
    };
    for (auto& testCase : cases) {
        pf::ErrorRef error;
        Value value = JSONReader::read(testCase.text, &error);
        EXPECT_EQ(value, testCase.expected) << testCase.text;
        // Equality may hold between values stored differently, so the kind is compared as well.
        EXPECT_EQ(value.kind(), testCase.expected.kind()) << testCase.text;
        EXPECT_FALSE(error) << testCase.text;
    }
}

TEST(JSONReader, KeepsKeyOrderAndLetsALaterKeyWin)
{
    // The second "z" replaces the value but keeps the first one's place: the keys are z, a and z
    // holds 3.
    Value value = JSONReader::read(R"({"z": 1, "a": 2, "z": 3})");
    auto keys = value.dictionaryValue().keys();
    // Stops the test here on a wrong count, since the next lines index into the list.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], pf::String("z"));
    EXPECT_EQ(keys[1], pf::String("a"));
    EXPECT_EQ(value.dictionaryValue()["z"], Value(3));
}

TEST(JSONReader, RefusesMalformedText)
{
    // Several of these are accepted by looser number or string parsers: a leading zero, a bare
    // ".5", a trailing comma, a raw tab inside a string. "1e999" has valid grammar but does not
    // fit a double, and "[1] [2]" has a second value after a complete one. The \xff and \xc3 cases
    // are strings whose bytes are not valid UTF-8.
    const char* cases[] = {
        "",
        "   ",
        "tru",
        "nul",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "+1",
        "1e999",
        "[1,]",
        "[1 2]",
        "{\"a\" 1}",
        "{\"a\": 1,}",
        "{a: 1}",
        "{\"a\": }",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"tab\tinside\"",
        "\"\xff\xfe\"",
        "\"\xc3\"",
        "[1] [2]",
        "{} x",
    };
    for (const char* text : cases) {
        pf::ErrorRef error;
        Value value = JSONReader::read(text, &error);
        EXPECT_TRUE(value.isNone()) << text;
        // Must be an ASSERT, because the lines below dereference the error.
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->domain(), pf::String(JSONReader::errorDomain));
        EXPECT_TRUE(error->localizedDescription().contains("offset")) << text;
    }
}

TEST(JSONReader, BoundsNesting)
{
    // Builds balanced brackets, so at depth 2 the text is "[[]]". The limit itself must be
    // accepted and one level more refused.
    auto nested = [](unsigned depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JSONReader::read(nested(JSONReader::maximumDepth)).isArray());
    // These objects are never closed. The expected message is about depth, not about a missing
    // end, so the limit has to act on the way down.
    std::string objects;
    for (int i = 0; i < 100'000; ++i)
        objects += "{\"a\":";
    // The last two are far deeper than any stack would take if the reader recursed without a bound.
    for (const std::string& text : { nested(JSONReader::maximumDepth + 1), std::string(1'000'000, '['), objects }) {
        pf::ErrorRef error;
        EXPECT_TRUE(JSONReader::read(text, &error).isNone());
        ASSERT_TRUE(error);
        // The wording matters: a refusal for some other reason would not show that the bound was
        // what stopped the reader.
        EXPECT_TRUE(error->localizedDescription().contains("nesting too deep"));
    }
}

TEST(JSONReader, ReadsFilesAndReportsMissingOnes)
{
    std::string path = ::testing::TempDir() + "json-reader-test.json";
    {
        // The inner scope closes the stream, which flushes the text to disk before the reader
        // opens the file.
        std::ofstream file(path);
        file << R"({"volumes": {"/private/var": {"states": [2, 0]}}})";
    }
    Value value = JSONReader::readFile(path.c_str());
    EXPECT_EQ(value.dictionaryValue()["volumes"].dictionaryValue()["/private/var"].dictionaryValue()["states"],
        Value(Array { Value(2), Value(0) }));
    // Deleting the file also sets up the second half, which reads the same path and expects it to
    // be missing.
    std::remove(path.c_str());

    pf::ErrorRef error;
    EXPECT_TRUE(JSONReader::readFile(path.c_str(), &error).isNone());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("cannot open"));
}

} // namespace
