#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/plist/PropertyList.h"
#include "platform/foundation/JSONReader.h"
#include "tests/e2e/HostProcess.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using HostRun = hostprocess::Run;
using pf::Array;
using pf::Dictionary;
using pf::Value;

class HostCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("host_commands_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "container");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string file(const std::string& name, const std::string& text)
    {
        hostprocess::writeFile(folder / name, text);
        return (folder / name).string();
    }

    // The host against the test bundle, with a container, then the words.
    HostRun host(const std::vector<std::string>& words, const std::string& environment = "")
    {
        std::vector<std::string> all { "--container", (folder / "container").string() };
        all.insert(all.end(), words.begin(), words.end());
        return hostprocess::runHost(
            VOXLET_HOST_PATH, all, "VOXLET_BUNDLE=" + hostprocess::quoted(HOST_TEST_BUNDLE_PATH) + " " + environment);
    }

    static Dictionary answer(const HostRun& run)
    {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        pf::ErrorRef error;
        auto value = pf::JSONReader::read(run.out, &error);
        EXPECT_TRUE(value.isDictionary()) << run.out;
        return value.dictionaryValue();
    }

    static void expectOneLineError(const HostRun& run, int status, const std::string& message)
    {
        EXPECT_EQ(run.status, status);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("voxlet-host: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }

    std::filesystem::path folder;
};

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
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.scenario);
        auto scenario = file("scenario.json", testCase.scenario);
        auto output = answer(host({ "--scenario", scenario, "HostTestSetSpeed", "scalingFactor=1.5" }));
        EXPECT_EQ(output.keys(), (std::vector<pf::String> { "result", "service" }));
        EXPECT_EQ(output["result"], Value(testCase.result));
        const auto& service = output["service"].arrayValue();
        ASSERT_EQ(service.size(), 1u) << output["service"];
        const auto& call = service[0].dictionaryValue();
        EXPECT_EQ(call["call"], Value("sendCommand"));
        EXPECT_EQ(call["to"], Value("nowPlaying"));
        EXPECT_EQ(call["command"], Value(19));
        EXPECT_EQ(call["options"], Value(Dictionary { { "playbackRate", 1.5 } }));
    }
}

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
    auto run = host({ "--format", "plist", "HostTestEcho", "refId=r1" });
    ASSERT_EQ(run.status, 0) << run.err;
    pf::ErrorRef error;
    auto output = pf::PropertyList::valueFromData(pf::Data::fromBytes(run.out), &error);
    ASSERT_TRUE(output.isDictionary()) << run.out;
    auto result = output.dictionaryValue()["result"].dictionaryValue();
    EXPECT_EQ(result["request"].dictionaryValue()["refId"], Value("r1"));
    EXPECT_EQ(output.dictionaryValue()["service"], Value(Array {}));
}

TEST_F(HostCommandsTest, BadRequestsAreUsageErrors)
{
    auto badScenario = file("bad.json", "{\"devices\": [");
    auto notDictionary = file("list.json", "[1, 2]");
    // Each service checks its own part of the scenario.
    auto badDevices = file("devices.json", R"({"endpoints": [{"identifier": "E", "devices": ["nope"]}]})");
    auto badConnection = file("connection.json", R"({"securityConnection": {"answers": "bogus"}})");
    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    const Case cases[] = {
        { { "POPlayPodcasts" }, "unknown command class 'POPlayPodcasts'" },
        { { "AssistantCommandFailed" }, "class 'AssistantCommandFailed' is not a command class" },
        { { "HostTestSyncHandler" }, "is not a command class" },
        { { "HostTestEcho", "colour=red" }, "class 'HostTestEcho' has no property 'colour'" },
        { { "HostTestEcho", "startPlaying=yes" }, "bad value for 'startPlaying'" },
        { { "HostTestEcho", R"(podcastCollection={"class": "AssistantPodcastStation"})" },
            "bad value for 'podcastCollection'" },
        { { "HostTestEcho", "hashedRouteUIDs=[1]" }, "bad value for 'hashedRouteUIDs'" },
        { { "--scenario", badScenario, "HostTestEcho" }, "cannot parse" },
        { { "--scenario", notDictionary, "HostTestEcho" }, "is not a dictionary" },
        { { "--scenario", badDevices, "HostTestEcho" }, "names an unknown device nope" },
        { { "--scenario", badConnection, "HostTestEcho" }, "invalid securityConnection" },
        { { "--request", notDictionary, "HostTestEcho" }, "is not a dictionary" },
        { { "--request", notDictionary, "sync" }, "--request is only for a command class" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.words.back());
        expectOneLineError(host(testCase.words), 2, testCase.message);
    }
}

TEST_F(HostCommandsTest, NoAnswerAndRaisedExceptionsAreReported)
{
    expectOneLineError(host({ "HostTestSilent" }, "VOXLET_HOST_TIMEOUT=0.5"), 3, "no answer within 0.5 s");
    expectOneLineError(host({ "HostTestRaises" }), 1, "the request raised InternalInconsistencyException: boom");
}

TEST_F(HostCommandsTest, VocabularySyncFollowsThePostAnchors)
{
    Dictionary show1 { { "class", "AssistantPodcastCollection" },
        { "identifier", "x-sampcollection-podcast://device/U1" }, { "title", "News" } };
    Dictionary station1 { { "class", "AssistantPodcastStation" },
        { "identifier", "x-sampcollection-podcaststation://device/S1" } };
    Dictionary show2 { { "class", "AssistantPodcastCollection" },
        { "identifier", "x-sampcollection-podcast://device/U2" }, { "title", "Later" } };
    Dictionary change0 { { "anchor", "0" }, { "postAnchor", "1" }, { "isDelete", false }, { "object", show1 } };
    Dictionary change1 { { "anchor", "1" }, { "postAnchor", "2" }, { "isDelete", true }, { "object", station1 } };
    Dictionary change2 { { "anchor", "2" }, { "postAnchor", "3" }, { "isDelete", false }, { "object", show2 } };

    auto current = answer(host({ "sync", "--anchor", "1", "--validity", "DB-R0" }))["result"].dictionaryValue();
    EXPECT_EQ(current,
        (Dictionary { { "validity", "DB-R0" }, { "changes", Array { change1, change2 } }, { "anchor", "3" } }));

    // A changed validity, or none at all, starts over from "0" under the handler's validity.
    for (auto words : { std::vector<std::string> { "sync", "--anchor", "2", "--validity", "OLD" },
             std::vector<std::string> { "sync" } }) {
        auto reset = answer(host(words))["result"].dictionaryValue();
        EXPECT_EQ(reset,
            (Dictionary { { "validity", "DB-R0" }, { "reset", "DB-R0" },
                { "changes", Array { change0, change1, change2 } }, { "anchor", "3" } }));
    }
}

TEST_F(HostCommandsTest, HelpDocumentsRequestsAndValues)
{
    auto run = hostprocess::runHost(VOXLET_HOST_PATH, { "--help" });
    EXPECT_EQ(run.status, 0);
    for (const char* text : { "--request FILE", "read as JSON when it parses", "securityConnection",
             "VOXLET_HOST_TIMEOUT", "\"changes\"", "Exit status" })
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

} // namespace
