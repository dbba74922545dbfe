/*
 * Drives the built host as a child process against the test bundle and checks its exit status and
 * both output streams. The fixture writes request and scenario files into its own folder, adds the
 * container and bundle settings to the command line, and passes the run to one of two checkers:
 * one for a JSON answer on standard output, one for a single error line. The expected answers
 * mirror what the bundle's classes do, so a change to their revisions, error code or exception
 * text has to be made here too. Exit status 0 stands for an answer, 1 for a raised exception, 2
 * for a usage error and 3 for a timeout.
 */
#include "platform/foundation/Data.h"
#include "platform/foundation/JSONReader.h"
#include "platform/foundation/Value.h"
#include "platform/plist/PropertyList.h"
#include "tests/e2e/HostProcess.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using HostRun = hostprocess::Run;
using pf::Array;
using pf::Dictionary;
using pf::Value;

// Gives each test a fresh folder with an empty container in it. Tests in one process share the
// path, so removing it in TearDown is what keeps files of one test from reaching the next.
class HostCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id separates test processes running side by side. The prefix differs from
        // the one runHost uses for its capture folder, which matters because runHost deletes that
        // folder after each run while the files here must survive several runs.
        folder = std::filesystem::temp_directory_path() / ("host_commands_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "container");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Returns the full path for use on the command line. Writing a name again replaces its text,
    // so the loops below can reuse "scenario.json" for each case, as the host has finished with
    // the old text by then.
    std::string file(const std::string& name, const std::string& text)
    {
        hostprocess::writeFile(folder / name, text);
        return (folder / name).string();
    }

    // The host against the test bundle, with a container, then the words.
    HostRun host(const std::vector<std::string>& words, const std::string& environment = "")
    {
        // The container option goes before the caller's words, so those may begin with further
        // options and end with the class name and its properties.
        std::vector<std::string> all { "--container", (folder / "container").string() };
        all.insert(all.end(), words.begin(), words.end());
        // The bundle path is quoted here because the environment part is put into the shell
        // command as it stands. For the same reason callers must quote any value in `environment`
        // that the shell could split or expand.
        return hostprocess::runHost(
            VOXLET_HOST_PATH, all, "VOXLET_BUNDLE=" + hostprocess::quoted(HOST_TEST_BUNDLE_PATH) + " " + environment);
    }

    // Checks that the run succeeded silently and returns its parsed output. The checks are EXPECTs
    // because an ASSERT cannot be used in a function that returns a value; after a failure the
    // test therefore goes on with whatever dictionaryValue gives.
    static Dictionary answer(const HostRun& run)
    {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        pf::ErrorRef error;
        auto value = pf::JSONReader::read(run.out, &error);
        EXPECT_TRUE(value.isDictionary()) << run.out;
        return value.dictionaryValue();
    }

    // Holds an error to its full form: the given status, nothing on standard output, and one line
    // that starts with the program's name. The message may be any part of that line, so cases can
    // quote just the portion they care about.
    static void expectOneLineError(const HostRun& run, int status, const std::string& message)
    {
        EXPECT_EQ(run.status, status);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(run.err.rfind("voxlet-host: ", 0), 0u) << run.err;
        // One newline means the line is finished and nothing follows it, even when the message
        // shows a nested value.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }

    std::filesystem::path folder;
};

// Follows a command the whole way: scalingFactor=1.5 is parsed by the host, sent on by
// HostTestSetSpeed as a playback rate, met by the scenario's statuses, and comes back both as the
// result and as a record of the call.
TEST_F(HostCommandsTest, RequestIsAnsweredWithTheResultAndTheServiceRecord)
{
    struct Case {
        const char* scenario;
        Dictionary result;
    };
    const Case cases[] = {
        { R"({})", { { "class", "AssistantCommandSucceeded" } } },
        // A refusal is still an answer: exit 0 with the failure dictionary.
        { R"({"send": {"statuses": [5]}})", { { "class", "AssistantCommandFailed" }, { "errorCode", 1515 } } },
    };
    // The service record is expected to be the same in both cases, since the refusal comes after
    // the command was sent.
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.scenario);
        auto scenario = file("scenario.json", testCase.scenario);
        auto output = answer(host({ "--scenario", scenario, "HostTestSetSpeed", "scalingFactor=1.5" }));
        // Compares the complete key list, so an extra top-level key fails as well as a missing
        // one.
        EXPECT_EQ(output.keys(), (std::vector<pf::String> { "result", "service" }));
        EXPECT_EQ(output["result"], Value(testCase.result));
        const auto& service = output["service"].arrayValue();
        // The assertion stops the test before service[0] is read from an empty list.
        ASSERT_EQ(service.size(), 1u) << output["service"];
        const auto& call = service[0].dictionaryValue();
        EXPECT_EQ(call["call"], Value("sendCommand"));
        EXPECT_EQ(call["to"], Value("nowPlaying"));
        EXPECT_EQ(call["command"], Value(19));
        // 1.5 is exact in both float and double, so narrowing the rate to float in the command
        // does not disturb this comparison. A rate such as 1.1 would not come back equal.
        EXPECT_EQ(call["options"], Value(Dictionary { { "playbackRate", 1.5 } }));
    }
}

// Shows how the two sources combine. refId and startPlaying are in both, and the command line
// wins: "from-file" becomes "123" and false becomes true. assetInfo is only in the file and is
// kept. The other three properties come from the command line alone and cover a list, a word that
// is not JSON, and a nested object whose class is not given but appears in the echo.
TEST_F(HostCommandsTest, PropertiesComeFromTheRequestFileAndTheCommandLine)
{
    auto request = file("request.json", R"({"refId": "from-file", "assetInfo": "asset-7", "startPlaying": false})");
    auto run = host({ "--request", request, "HostTestEcho", "refId=123", "startPlaying=true",
        R"(hashedRouteUIDs=["a","b"])", "episodePlaybackOrder=NewestFirst",
        R"(podcastCollection={"identifier": "x-sampcollection-podcast://device/U1", "title": "News"})" });
    auto result = answer(run)["result"].dictionaryValue();
    EXPECT_EQ(result["helper"], Value(true));
    // "123" parses as a number, which refId cannot take, so it is taken as the text it was.
    EXPECT_EQ(result["request"],
        Value(Dictionary { { "class", "HostTestEcho" }, { "refId", "123" },
            { "podcastCollection",
                Dictionary { { "class", "AssistantPodcastCollection" },
                    { "identifier", "x-sampcollection-podcast://device/U1" }, { "title", "News" } } },
            { "episodePlaybackOrder", "NewestFirst" }, { "assetInfo", "asset-7" },
            { "hashedRouteUIDs", Array { "a", "b" } }, { "startPlaying", true } }))
        << run.out;
}

TEST_F(HostCommandsTest, PropertyListOutput)
{
    // The checker for answers reads JSON, so this test checks the status and parses the property
    // list itself.
    auto run = host({ "--format", "plist", "HostTestEcho", "refId=r1" });
    ASSERT_EQ(run.status, 0) << run.err;
    pf::ErrorRef error;
    auto output = pf::PropertyList::valueFromData(pf::Data::fromBytes(run.out), &error);
    ASSERT_TRUE(output.isDictionary()) << run.out;
    auto result = output.dictionaryValue()["result"].dictionaryValue();
    EXPECT_EQ(result["request"].dictionaryValue()["refId"], Value("r1"));
    // HostTestEcho sends nothing through the service, and the record is still present as an empty
    // list.
    EXPECT_EQ(output.dictionaryValue()["service"], Value(Array {}));
}

// Each case must end in status 2 with one line that says what was wrong. The rows go from the
// class name, through its properties, to the scenario and request files.
TEST_F(HostCommandsTest, BadRequestsAreUsageErrors)
{
    // The text stops inside a list, so it fails in the parser. The next file is valid JSON and
    // fails later, because its top level is a list.
    auto badScenario = file("bad.json", "{\"devices\": [");
    auto notDictionary = file("list.json", "[1, 2]");
    // The host checks the kinds of the scenario's fields, each service what they mean.
    auto badDevices = file("devices.json", R"({"endpoints": [{"identifier": "E", "devices": ["nope"]}]})");
    auto badConnection = file("connection.json", R"({"securityConnection": {"answers": "bogus"}})");
    // A request nested past the property-list reader's bound is refused for its depth, not as no property list.
    std::string deepXML = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>query</key>";
    // The two loops open and close the same number of arrays, which keeps the document well
    // formed. Depth is then the one thing to refuse, and the last case expects the message to say
    // so.
    for (int level = 0; level < 600; ++level)
        deepXML += "<array>";
    for (int level = 0; level < 600; ++level)
        deepXML += "</array>";
    auto deepRequest = file("deep.plist", deepXML + "</dict></plist>");
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // The first three rows separate a name that is not known from a class that is known but is no
    // command. "startPlaying=yes" is not JSON, so it stays text, which a true-or-false property
    // does not take. The notDictionary file appears three times: as a scenario, as a request, and
    // with sync, where the option itself is refused.
    const Case cases[] = {
        { { "POPlayPodcasts" }, "unknown command class 'POPlayPodcasts'" },
        { { "AssistantCommandFailed" }, "class 'AssistantCommandFailed' is not a command class" },
        { { "HostTestSyncHandler" }, "is not a command class" },
        { { "HostTestEcho", "colour=red" }, "class 'HostTestEcho' has no property 'colour'" },
        { { "HostTestEcho", "startPlaying=yes" }, "bad value for 'startPlaying'" },
        { { "HostTestEcho", R"(podcastCollection={"class": "AssistantPodcastStation"})" },
            "bad value for 'podcastCollection'" },
        { { "HostTestEcho", "hashedRouteUIDs=[1]" }, "bad value for 'hashedRouteUIDs'" },
        // A value shown in the reason stays on the one line.
        { { "HostTestEcho", R"(podcastCollection={"identifier": {"identifier": 1}})" },
            "bad value for 'podcastCollection': Expected a URL, got dictionary { identifier = 1; }" },
        { { "--scenario", badScenario, "HostTestEcho" }, "cannot parse" },
        { { "--scenario", notDictionary, "HostTestEcho" }, "is not a dictionary" },
        { { "--scenario", badDevices, "HostTestEcho" }, "names an unknown device nope" },
        { { "--scenario", badConnection, "HostTestEcho" },
            "securityConnection.answers must be \"answer\", \"silent\" or \"fail\", not \"bogus\"" },
        { { "--request", notDictionary, "HostTestEcho" }, "is not a dictionary" },
        { { "--request", notDictionary, "sync" }, "--request is only for a command class" },
        { { "--request", deepRequest, "HostTestEcho" },
            "cannot parse '" + deepRequest + "': The property list is nested too deeply" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.words.back());
        expectOneLineError(host(testCase.words), 2, testCase.message);
    }
}

// Each message must lead to the field by its path. A lone rule is named without an index, as in
// send.delay, while a rule in a list carries its position counted from 0, as in send[1].delay.
TEST_F(HostCommandsTest, ScenarioFieldsOfTheWrongKindAreRefusedByName)
{
    struct Case {
        const char* scenario;
        const char* message;
    };
    // Several messages are cut short on purpose, since they are matched as part of the line. Whole
    // numbers are judged by value: 1.5 is refused here, while the complete scenario below passes
    // 2.0 as a status.
    const Case cases[] = {
        { R"({"send": {"delay": "soon"}})", "send.delay must be a number of seconds from 0 to 86400, not \"soon\"" },
        { R"({"send": [{"statuses": [0]}, {"delay": -1}]})", "send[1].delay must be a number of seconds" },
        { R"({"send": {"statuses": ["a"]}})", "send.statuses[0] must be a whole number from -2147483648" },
        { R"({"send": {"statuses": [1.5]}})", "send.statuses[0] must be a whole number" },
        { R"({"send": {"statuses": 0}})", "send.statuses must be a list of statuses, not 0" },
        { R"({"send": {"command": "x"}})", "send.command must be a whole number from 0 to 4294967295, not \"x\"" },
        { R"({"send": {"command": true}})", "send.command must be a whole number" },
        { R"({"send": {"to": 5}})", "send.to must be \"application\", \"nowPlaying\", \"player\" or \"group\", not 5" },
        { R"({"send": {"to": "speaker"}})", "send.to must be" },
        { R"({"send": {"sendError": -1}})", "send.sendError must be a whole number from 0 to 4294967295, not -1" },
        { R"({"send": {"times": -1}})", "send.times must be a whole number from 0, not -1" },
        { R"({"send": {"silent": "yes"}})", "send.silent must be true or false" },
        { R"({"send": {"error": "bad"}})", "send.error must be an error code or a dictionary" },
        { R"({"send": {"error": {"code": "x"}}})", "send.error.code must be a whole number" },
        { R"({"send": {"statuses": [0], "stauses": [1]}})", "send holds an unknown key \"stauses\"" },
        { R"({"supportedCommands": {"commands": [-1]}})", "supportedCommands.commands[0] must be a whole number" },
        { R"({"nowPlayingInfo": {"info": []}})", "nowPlayingInfo.info must be a dictionary, not []" },
        { R"({"devices": [{"name": "Kitchen"}]})", "devices[0].uid is missing" },
        { R"({"endpoints": [{"identifier": "E", "externalDevice": {"connection": "maybe"}}]})",
            "endpoints[0].externalDevice.connection must be \"connected\", \"failed\" or \"silent\"" },
        { R"({"discovery": [{"endpoints": [1]}]})", "discovery[0].endpoints[0] must be a string, not 1" },
        { R"({"securityConnection": {"present": 1}})", "securityConnection.present must be true or false" },
        { R"({"audioAccessory": "no"})", "audioAccessory must be true or false" },
        { R"({"comment": ["a"]})", "comment must be a string" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.scenario);
        auto scenario = file("scenario.json", testCase.scenario);
        // HostTestEcho makes no call through the service, so the refusal has to come from checking
        // the scenario and not from a rule being applied.
        auto run = host({ "--scenario", scenario, "HostTestEcho" });
        // The file's path and the field's message are joined into one expected text, so they must
        // follow each other directly in the error line.
        expectOneLineError(run, 2, "invalid scenario '" + scenario + "': " + testCase.message);
    }

    // Every key of every kind, each of the right kind, is taken.
    auto complete = file("complete.json", R"({"comment": "all", "localOrigin": {"identifier": "L", "name": "Here"},
        "devices": [{"uid": "D", "name": "Den", "remoteControllable": false, "groupLeader": true}],
        "endpoints": [{"identifier": "E", "name": "Den", "devices": ["D"], "proxyGroupPlayer": true,
            "externalDevice": {"origin": "O", "connection": "silent", "delay": 0.5}}],
        "discovery": [{"endpoints": ["E"], "delay": 1}], "systemMediaApplication": "com.example",
        "olderMusicApplicationIsSystemMediaApplication": false, "audioAccessory": false, "encodesPlaybackQueues": true,
        "securityConnection": {"answers": "answer", "present": true, "delay": 0},
        "send": [{"comment": "first", "to": "group", "command": 122, "origin": "local", "bundle": null, "player": "P",
            "sendError": 0, "statuses": [-1, 4294967295, 2.0], "error": {"domain": "D", "code": -3}, "times": 1,
            "silent": false, "delay": 86400}, {"error": 5}],
        "pairingIdentity": {"value": "ID"}, "groupLeader": {"endpoint": "E", "error": 0},
        "search": {"features": 8}, "activeSystemEndpoint": {}, "removeActiveSystemEndpoint": [],
        "sharedAudioPresentation": {"error": 1}, "routePicker": {}, "audioSessionCategory": {},
        "nowPlayingClient": {"origin": "L", "clientBundle": "com.example"},
        "supportedCommands": {"commands": [0, 19]}, "nowPlayingInfo": {"origin": "L", "info": {"any": [1]}}})");
    // The returned dictionary is not needed; the checks inside answer show that the host accepted
    // the file and printed no complaint.
    answer(host({ "--scenario", complete, "HostTestEcho" }));
}

TEST_F(HostCommandsTest, HostileScenarioFilesAreRefusedCleanly)
{
    // Kept from a run of hostile inputs: each is refused with a usage error that says what is wrong.
    const std::map<std::string, std::string> expected {
        { "json-empty.json", "cannot parse" },
        { "json-huge-number.json", "cannot parse" },
        { "json-invalid-utf8.json", "invalid UTF-8" },
        { "json-malformed-badescape.json", "cannot parse" },
        { "json-malformed-badtoken.json", "cannot parse" },
        { "json-malformed-trailing.json", "cannot parse" },
        { "json-malformed-truncated.json", "cannot parse" },
        { "json-nul.json", "cannot parse" },
        { "json-top-array.json", "is not a dictionary" },
        { "json-top-number.json", "is not a dictionary" },
        { "json-top-string.json", "is not a dictionary" },
        { "vh-device-uid-number.json", "devices[0].uid must be a string, not 5" },
        { "vh-devices-number.json", "devices must be a list of devices, not 5" },
        { "vh-devices-strings.json", "devices[0] must be a dictionary, not \"a\"" },
        { "vh-endpoint-devices-number.json", "endpoints[0].identifier must be a string, not 1" },
        { "vh-endpoints-dict.json", "endpoints must be a list of endpoints" },
        { "vh-pairing-number.json", "pairingIdentity must be a rule or a list of rules, not 5" },
        { "vh-security-key-bad.json", "the key is not base64" },
        { "vh-security-key-empty.json", "the key is not base64" },
        { "vh-security-key-number.json", "securityConnection must be a dictionary, not 5" },
        { "vh-send-bad-entries.json", "send[0].to must be" },
        { "vh-send-huge-command.json", "send[0].command must be a whole number from 0 to 4294967295" },
        { "vh-send-huge-delay.json", "send[0].delay must be a number of seconds from 0 to 86400" },
        { "vh-send-negative-delay.json", "send[0].delay must be a number of seconds from 0 to 86400, not -1" },
        { "vh-send-string.json", "send must be a rule or a list of rules" },
        { "vh-unknown-keys.json", "the scenario holds an unknown key \"bogus\"" },
    };
    // Counts the files actually found, for comparison with the table after the loop.
    size_t files = 0;
    // A directory is listed in no particular order, so the expected message is looked up by file
    // name.
    for (auto& entry : std::filesystem::directory_iterator(HOSTILE_SCENARIOS)) {
        auto name = entry.path().filename().string();
        SCOPED_TRACE(name);
        auto message = expected.find(name);
        // Stops at a file that has no entry in the table, before message->second would read past
        // the end of the map.
        ASSERT_NE(message, expected.end()) << "a hostile scenario without an expected answer";
        expectOneLineError(host({ "--scenario", entry.path().string(), "HostTestEcho" }), 2, message->second);
        ++files;
    }
    // Catches the opposite mismatch: a table entry whose file is not in the folder. Together with
    // the lookup above, this keeps the table and the folder in step, so adding or removing a
    // scenario means changing both.
    EXPECT_EQ(files, expected.size());

    // Deep nesting is refused by the reader, wherever it sits.
    const size_t depth = 100000;
    // The three texts are balanced, so depth is the reason to refuse them: nested arrays, nested
    // objects, and arrays below a key that a scenario may hold. At 100000 levels, a reader that
    // recursed without a bound would risk running out of stack instead of printing an error.
    const std::string deep[] = {
        std::string(depth, '[') + "1" + std::string(depth, ']'),
        [&] {
            // Builds the object form with one opening per level, then the innermost 1, then as
            // many closing braces. For a depth of 2 it would give {"a":{"a":1}}.
            std::string text;
            for (size_t level = 0; level < depth; ++level)
                text += R"({"a":)";
            return text + "1" + std::string(depth, '}');
        }(),
        R"({"devices": )" + std::string(depth, '[') + std::string(depth, ']') + "}",
    };
    for (auto& text : deep)
        expectOneLineError(host({ "--scenario", file("deep.json", text), "HostTestEcho" }), 2, "nesting too deep");
}

// No --scenario is given here; the path reaches the host through the environment variable alone
// and must meet the same checks, with the same wording, as one from the command line.
TEST_F(HostCommandsTest, TheScenarioTheEnvironmentNamesIsCheckedToo)
{
    auto scenario = file("environment.json", R"({"send": {"delay": "soon"}})");
    expectOneLineError(host({ "HostTestEcho" }, "VOXLET_NOWPLAYING_SCENARIO=" + hostprocess::quoted(scenario)), 2,
        "invalid scenario '" + scenario + "': send.delay must be a number of seconds");
    // The container folder serves as a path that exists but is not a file.
    expectOneLineError(
        host({ "HostTestEcho" }, "VOXLET_NOWPLAYING_SCENARIO=" + hostprocess::quoted((folder / "container").string())),
        2, "scenario file '" + (folder / "container").string() + "' is a folder, not a file");
}

TEST_F(HostCommandsTest, PathsOfTheWrongKindSayWhatTheyAre)
{
    auto regular = file("plain.txt", "{}");
    auto container = (folder / "container").string();
    auto missing = (folder / "missing").string();
    auto pipe = (folder / "pipe").string();
    // Nothing ever writes to this pipe. Opening it for reading in the usual way would block, so
    // the two rows that use it can finish only if the host looks at the kind of the path first.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto dangling = (folder / "dangling").string();
    // The link exists while its target does not. That makes it a different case from the missing
    // path, and the messages below tell the two apart.
    std::filesystem::create_symlink(missing, dangling);
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // Covers the three options that take a path. The container has to be a folder; request and
    // scenario have to be regular files, and the message names both what was found and what was
    // wanted.
    const Case cases[] = {
        { { "--container", regular, "HostTestEcho" },
            "container folder '" + regular + "' is a regular file, not a folder" },
        { { "--container", pipe, "HostTestEcho" }, "container folder '" + pipe + "' is a named pipe, not a folder" },
        { { "--container", missing, "HostTestEcho" }, "container folder '" + missing + "' does not exist" },
        { { "--request", container, "HostTestEcho" }, "request file '" + container + "' is a folder, not a file" },
        { { "--request", pipe, "HostTestEcho" }, "request file '" + pipe + "' is a named pipe, not a file" },
        { { "--request", "/dev/null", "HostTestEcho" }, "request file '/dev/null' is a device, not a file" },
        { { "--scenario", container, "HostTestEcho" }, "scenario file '" + container + "' is a folder, not a file" },
        { { "--scenario", missing, "HostTestEcho" }, "scenario file '" + missing + "' does not exist" },
        { { "--scenario", dangling, "HostTestEcho" }, "scenario file '" + dangling + "' is a link to nothing" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.message);
        // A second --container replaces the one the fixture gives.
        expectOneLineError(host(testCase.words), 2, testCase.message);
    }
}

// Covers the two endings that are not usage errors, each with its own exit status, so that a
// calling script can tell them apart without reading the text.
TEST_F(HostCommandsTest, NoAnswerAndRaisedExceptionsAreReported)
{
    // HostTestSilent never answers, so this run lasts as long as the timeout; half a second keeps
    // it short. The message repeats the value that was set.
    expectOneLineError(host({ "HostTestSilent" }, "VOXLET_HOST_TIMEOUT=0.5"), 3, "no answer within 0.5 s");
    expectOneLineError(host({ "HostTestRaises" }), 1, "the request raised InternalInconsistencyException: boom");
}

// Checks that the host asks the handler for a change, collects it, and asks again with the
// post-anchor it got until no change comes back. The final anchor is then the last post-anchor,
// "3".
TEST_F(HostCommandsTest, VocabularySyncFollowsThePostAnchors)
{
    Dictionary show1 { { "class", "AssistantPodcastCollection" },
        { "identifier", "x-sampcollection-podcast://device/U1" }, { "title", "News" } };
    Dictionary station1 { { "class", "AssistantPodcastStation" },
        { "identifier", "x-sampcollection-podcaststation://device/S1" } };
    Dictionary show2 { { "class", "AssistantPodcastCollection" },
        { "identifier", "x-sampcollection-podcast://device/U2" }, { "title", "Later" } };
    // Each change records the anchor it was asked with and the one it led to, so the postAnchor of
    // one entry is the anchor of the next.
    Dictionary change0 { { "anchor", "0" }, { "postAnchor", "1" }, { "isDelete", false }, { "object", show1 } };
    Dictionary change1 { { "anchor", "1" }, { "postAnchor", "2" }, { "isDelete", true }, { "object", station1 } };
    Dictionary change2 { { "anchor", "2" }, { "postAnchor", "3" }, { "isDelete", false }, { "object", show2 } };

    // The validity matches the handler's, so the walk goes on from the given anchor: change0 is
    // left out, and "1" leads to "2" and then "3". The comparison is on the whole dictionary, so a
    // "reset" key here would fail it.
    auto current = answer(host({ "sync", "--anchor", "1", "--validity", "DB-R0" }))["result"].dictionaryValue();
    EXPECT_EQ(current,
        (Dictionary { { "validity", "DB-R0" }, { "changes", Array { change1, change2 } }, { "anchor", "3" } }));

    // A changed validity, or none at all, starts over from "0" under the handler's validity.
    for (auto words : { std::vector<std::string> { "sync", "--anchor", "2", "--validity", "OLD" },
             std::vector<std::string> { "sync" } }) {
        // Anchor "2" with validity "OLD" would leave one change if the anchor were honoured. All
        // three are expected, because the anchor belongs to a state the handler no longer vouches
        // for.
        auto reset = answer(host(words))["result"].dictionaryValue();
        EXPECT_EQ(reset,
            (Dictionary { { "validity", "DB-R0" }, { "reset", "DB-R0" },
                { "changes", Array { change0, change1, change2 } }, { "anchor", "3" } }));
    }
}

// Calls runHost directly, without the fixture's container and bundle settings, so the help has to
// work with neither supplied.
TEST_F(HostCommandsTest, HelpDocumentsRequestsAndValues)
{
    auto run = hostprocess::runHost(VOXLET_HOST_PATH, { "--help" });
    EXPECT_EQ(run.status, 0);
    // Looks for short pieces from different parts of the help, which leaves the rest of the
    // wording free to change. The failure message names the piece that was not found.
    for (const char* text : { "--request FILE", "read as JSON when it parses", "securityConnection",
             "VOXLET_HOST_TIMEOUT", "\"changes\"", "Exit status" })
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

} // namespace
