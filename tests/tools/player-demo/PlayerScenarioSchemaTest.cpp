/*
 * Checks scenario validation and command-line parsing by calling them directly, without starting
 * the tool. A scenario case is a piece of JSON, often wrapped by asset or event into a whole
 * scenario, which fromJSON parses and PlayerScenarioSchema::check then accepts or refuses with a
 * reason. The argument cases hand lists of words to PlayerDemoArguments::parse in the same manner.
 * In both tables a null reason means acceptance, and any other must equal the message exactly, so
 * rewording a message means changing its rows here.
 */
#include "tools/player-demo/PlayerScenarioSchema.h"

#include "platform/foundation/JSONReader.h"
#include "tools/player-demo/PlayerDemoArguments.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Text that does not parse is reported here with its content, so a slip in a row's JSON can be
// told from a refusal by the schema. The test still goes on with the empty value.
pf::Value fromJSON(const std::string& text)
{
    pf::ErrorRef error;
    pf::Value value = pf::JSONReader::read(text, &error);
    EXPECT_FALSE(value.isNone()) << text;
    return value;
}

// A file that cannot be opened yields an empty string, not an error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// One asset with these fields beside its url.
std::string asset(const std::string& fields)
{
    return "{ \"assets\": [ { \"url\": \"https://example.com/a.m4a\"" + (fields.empty() ? "" : ", " + fields)
        + " } ] }";
}

// One asset with one event of these fields.
std::string event(const std::string& fields)
{
    // The surrounding asset is given a duration in range, so that the event's own fields decide
    // the outcome; their paths then begin with assets[0].events[0].
    return asset("\"duration\": 185.4, \"events\": [ { " + fields + " } ]");
}

// The JSON is an owned string because most rows build theirs by calling a helper, whose result
// would otherwise be gone once the row was made.
struct Case {
    const char* name;
    std::string json;
    const char* reason; // null: accepted
};

// GoogleTest finds this through the namespace of Case, so the two must stay together. Without it,
// a failing row would be shown as raw bytes instead of by its name.
void PrintTo(const Case& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class PlayerScenarioSchemaTest : public ::testing::TestWithParam<Case> { };

TEST_P(PlayerScenarioSchemaTest, ChecksEveryFieldByKindAndRangeAndNamesIt)
{
    const Case& testCase = GetParam();
    std::string reason;
    bool accepted = PlayerScenarioSchema::check(fromJSON(testCase.json), reason);
    // An accepted row has to end here, because its null reason cannot be compared with a string.
    if (!testCase.reason) {
        EXPECT_TRUE(accepted) << reason;
        return;
    }
    EXPECT_FALSE(accepted);
    EXPECT_EQ(reason, testCase.reason);
}

// Rows call readFile, asset and event, so they are built at start-up, before the tests run. A
// refusal gives the path, the rule and the offending value written as JSON, which is why texts
// appear in quotes and 1e300 appears as 1e+300. The path goes as deep as the fault: [ 0 ] is not a
// pair, so loadedRanges[0] is named, while [ "0", "40" ] is a pair whose first member is wrong, so
// loadedRanges[0][0] is named. The key "comment" is accepted on an asset, but a misspelt key is
// not.
const Case cases[] = {
    { "the shipped scenario", readFile(VOXLET_SOURCE_DIR "/tools/player-demo/scenarios/episode.json"), nullptr },
    { "an empty scenario", "{}", nullptr },
    { "every optional asset field of the right kind",
        asset("\"duration\": 20, \"loadDelay\": 0.5, \"keyStatus\": { \"playable\": \"failed\" }, \"keyErrors\": { "
              "\"playable\": { \"domain\": \"X\", \"code\": -3 } }, \"tracks\": [ { \"mediaType\": \"vide\", "
              "\"enabled\": false } ], \"chapterLocales\": [ \"en\" ], \"chapters\": { \"en\": [ [ { \"key\": "
              "\"artwork\", \"data\": \"AAAA\", \"href\": \"h\", \"time\": 0, \"duration\": 5, \"delay\": 1 } ] ] }, "
              "\"seekDelay\": 0, \"requiresExternalProtection\": true, \"frameError\": -11832, \"naturalSize\": [ "
              "640, 360 ], \"comment\": \"all of it\""),
        nullptr },
    { "every optional event field of the right kind",
        event("\"at\": 1, \"status\": \"failed\", \"error\": 7, \"likelyToKeepUp\": true, \"bufferEmpty\": false, "
              "\"loadedRanges\": [ [ 0, 40 ] ], \"presentationSize\": [ 640, 360 ], \"stalled\": true, "
              "\"failedToPlayToEnd\": { \"code\": -11800 }, \"rate\": -1.5, \"externalPlayback\": true, "
              "\"externalPlaybackType\": 1, \"interrupted\": true, \"protectionStatus\": 3"),
        nullptr },
    { "an audio session that fails",
        "{ \"audioSession\": { \"category\": { \"error\": 561017449 }, \"activate\": {} } }", nullptr },
    { "a duration of \"long\"", asset("\"duration\": \"long\""),
        "assets[0].duration must be a number of seconds from 0 to 604800, not \"long\"" },
    { "a negative duration", asset("\"duration\": -1"),
        "assets[0].duration must be a number of seconds from 0 to 604800, not -1" },
    { "a duration of a flag", asset("\"duration\": true"),
        "assets[0].duration must be a number of seconds from 0 to 604800, not true" },
    { "a duration past a week", asset("\"duration\": 1e300"),
        "assets[0].duration must be a number of seconds from 0 to 604800, not 1e+300" },
    { "an asset without a url", "{ \"assets\": [ { \"duration\": 3 } ] }", "assets[0].url is missing" },
    { "a url that is a number", "{ \"assets\": [ { \"url\": 5 } ] }", "assets[0].url must be a string, not 5" },
    { "assets that are a dictionary", "{ \"assets\": { \"url\": \"u\" } }",
        "assets must be a list of assets, not {\"url\":\"u\"}" },
    { "an event at \"soon\"", event("\"at\": \"soon\""),
        "assets[0].events[0].at must be a number of seconds from 0 to 604800, not \"soon\"" },
    { "an event status of \"exploded\"", event("\"status\": \"exploded\""),
        "assets[0].events[0].status must be \"unknown\", \"ready\" or \"failed\", not \"exploded\"" },
    { "a buffer flag of \"no\"", event("\"bufferEmpty\": \"no\""),
        "assets[0].events[0].bufferEmpty must be true or false, not \"no\"" },
    { "a likely-to-keep-up flag of 1", event("\"likelyToKeepUp\": 1"),
        "assets[0].events[0].likelyToKeepUp must be true or false, not 1" },
    { "a loaded range of one number", event("\"loadedRanges\": [ [ 0 ] ]"),
        "assets[0].events[0].loadedRanges[0] must be a pair of numbers of seconds from 0 to 604800, not [0]" },
    { "a loaded range of texts", event("\"loadedRanges\": [ [ \"0\", \"40\" ] ]"),
        "assets[0].events[0].loadedRanges[0][0] must be a number of seconds from 0 to 604800, not \"0\"" },
    { "a presentation size of a text", event("\"presentationSize\": \"big\""),
        "assets[0].events[0].presentationSize must be a pair of numbers from 0 to 1000000, not \"big\"" },
    { "a rate of 1000", event("\"rate\": 1000"), "assets[0].events[0].rate must be a rate from -64 to 64, not 1000" },
    { "an error of a text", event("\"error\": \"bad\""),
        "assets[0].events[0].error must be an error code or a dictionary with a domain and a code, not \"bad\"" },
    { "a protection status below 0", event("\"protectionStatus\": -1"),
        "assets[0].events[0].protectionStatus must be a whole number from 0 to 4294967295, not -1" },
    { "a misspelt event key", event("\"stall\": true"), "assets[0].events[0] holds an unknown key \"stall\"" },
    { "events that are a dictionary", asset("\"events\": { \"at\": 1 }"),
        "assets[0].events must be a list of events, not {\"at\":1}" },
    { "a track media type of a number", asset("\"tracks\": [ { \"mediaType\": 5 } ]"),
        "assets[0].tracks[0].mediaType must be \"soun\" or \"vide\", not 5" },
    { "a chapter time of a text", asset("\"chapters\": { \"en\": [ [ { \"key\": \"title\", \"time\": \"4\" } ] ] }"),
        "assets[0].chapters.en[0][0].time must be a number of seconds from 0 to 604800, not \"4\"" },
    { "chapter locales of numbers", asset("\"chapterLocales\": [ 1 ]"),
        "assets[0].chapterLocales[0] must be a string, not 1" },
    { "a key status of \"maybe\"", asset("\"keyStatus\": { \"duration\": \"maybe\" }"),
        "assets[0].keyStatus.duration must be \"loaded\" or \"failed\", not \"maybe\"" },
    { "a load delay of a text", asset("\"loadDelay\": \"1\""),
        "assets[0].loadDelay must be a number of seconds from 0 to 604800, not \"1\"" },
    { "a seek delay below 0", asset("\"seekDelay\": -0.5"),
        "assets[0].seekDelay must be a number of seconds from 0 to 604800, not -0.5" },
    { "a protection flag of a text", asset("\"requiresExternalProtection\": \"yes\""),
        "assets[0].requiresExternalProtection must be true or false, not \"yes\"" },
    { "a frame error with a fraction", asset("\"frameError\": 1.5"),
        "assets[0].frameError must be a whole number, not 1.5" },
    { "a misspelt asset key", asset("\"durration\": 3"), "assets[0] holds an unknown key \"durration\"" },
    { "an audio session failure of a text", "{ \"audioSession\": { \"category\": { \"error\": \"x\" } } }",
        "audioSession.category.error must be an error code or a dictionary with a domain and a code, not \"x\"" },
    { "an unknown top-level key", "{ \"asset\": [] }", "the scenario holds an unknown key \"asset\"" },
    { "a list instead of a scenario", "[ 1 ]", "the scenario must be a dictionary, not [1]" },
};

// No name generator is given, so the tests are numbered from 0 by their place in the table; a row
// put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Fields, PlayerScenarioSchemaTest, ::testing::ValuesIn(cases));

// Covers both the verdict and the message for each list of words, then, after the loop, the values
// that a successful parse stores.
TEST(PlayerDemoArguments, ReadsSecondsOnlyWhenTheyAreANumberOfSeconds)
{
    struct ArgumentCase {
        std::vector<std::string> words;
        const char* reason; // null: accepted
    };
    // This table hides the scenario table of the same name. C number parsing would accept "nan"
    // and "inf" and would read 10 from "10s", so these rows require the whole word to be a finite
    // number. "1e9" is a proper number and is refused for its range alone, as 86400 seconds, one
    // day, is the most allowed.
    const ArgumentCase cases[] = {
        { { "--seconds", "12.5", "--sleep-timer", "3", "--scenario", "a.json" }, nullptr },
        { { "--seconds", "abc" }, "--seconds takes a number of seconds from 0 to 86400, not 'abc'" },
        { { "--seconds", "" }, "--seconds takes a number of seconds from 0 to 86400, not ''" },
        { { "--seconds", "10s" }, "--seconds takes a number of seconds from 0 to 86400, not '10s'" },
        { { "--seconds", "-1" }, "--seconds takes a number of seconds from 0 to 86400, not '-1'" },
        { { "--seconds", "nan" }, "--seconds takes a number of seconds from 0 to 86400, not 'nan'" },
        { { "--seconds", "inf" }, "--seconds takes a number of seconds from 0 to 86400, not 'inf'" },
        { { "--seconds", "1e9" }, "--seconds takes a number of seconds from 0 to 86400, not '1e9'" },
        { { "--sleep-timer", "soon" }, "--sleep-timer takes a number of seconds from 0 to 86400, not 'soon'" },
        { { "--seconds" }, "--seconds needs a value" },
        { { "--scenario" }, "--scenario needs a value" },
        { { "--frobnicate" }, "unknown argument '--frobnicate'" },
    };
    for (const auto& testCase : cases) {
        // Labels a failure with the option and the last word, such as "--seconds abc"; an option
        // without a value appears twice. The check for an empty list keeps words[0] and back()
        // valid should such a row be added.
        SCOPED_TRACE(testCase.words.empty() ? "" : testCase.words[0] + " " + testCase.words.back());
        PlayerDemoArguments arguments;
        std::string reason;
        // The arguments and the reason are new for each row, so nothing left by an earlier row can
        // affect the result.
        bool parsed = PlayerDemoArguments::parse(testCase.words, arguments, reason);
        EXPECT_EQ(parsed, !testCase.reason);
        // Success must also leave the reason empty. The null of an accepted row is replaced by ""
        // because a string cannot be compared with a null pointer.
        EXPECT_EQ(reason, testCase.reason ? testCase.reason : "");
    }
    // The table shows only that these words are accepted; this shows that each value reaches its
    // own field and that 12.5 keeps its fraction. Both numbers are exact in binary, so plain
    // equality is enough.
    PlayerDemoArguments arguments;
    std::string reason;
    ASSERT_TRUE(PlayerDemoArguments::parse({ "--seconds", "12.5", "--sleep-timer", "3" }, arguments, reason));
    EXPECT_EQ(arguments.seconds, 12.5);
    EXPECT_EQ(arguments.sleepTimer, 3);
}

} // namespace
