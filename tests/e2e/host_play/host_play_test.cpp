/*
 * Sends playback commands to the voxlet host under scripted scenarios and checks the result it
 * reports together with the ordered list of service calls it made. HostPlayTest gives a test a
 * scratch folder and a host() helper that runs the program and parses its answer; callNames and
 * queueOf then take the recorded calls apart. HostLibraryPlayTest builds on it by swapping the
 * empty container for a generated podcast library, and compares the library folder before and
 * after a request. The scenario files are found through the VOXLET_SOURCE_DIR environment
 * variable, which must be set.
 */
#include "platform/foundation/Data.h"
#include "platform/foundation/JSONReader.h"
#include "platform/foundation/JSONWriter.h"
#include "platform/foundation/Value.h"
#include "platform/nowplaying/NowPlayingCommand.h"
#include "platform/nowplaying/SystemAppPlaybackQueue.h"
#include "tests/e2e/HostProcess.h"
#include "tests/support/FolderListing.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pf::Array;
using pf::Dictionary;
using pf::Value;

// The test framework makes a new fixture object for each test, so a folder lives for one test
// only. Tests in one process reuse the same folder name in turn, which works because TearDown
// removes it.
class HostPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is checked before a path is made from it. When the variable is missing,
        // SetUp stops here and folder stays an empty path.
        const char* sourceDir = std::getenv("VOXLET_SOURCE_DIR");
        ASSERT_TRUE(sourceDir);
        scenarios = std::filesystem::path(sourceDir) / "tools/voxlet-host/scenarios";
        folder = std::filesystem::temp_directory_path() / ("host_play_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "container");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string scenario(const std::string& name) const { return (scenarios / name).string(); }

    // The host with the build tree's bundle and an empty container, then the words; answers what it printed.
    Dictionary host(const std::vector<std::string>& words)
    {
        // The container option comes first, so the words that callers pass hold any further
        // options, then the command class, then its properties.
        std::vector<std::string> all { "--container", (folder / "container").string() };
        all.insert(all.end(), words.begin(), words.end());
        auto run = hostprocess::runHost(VOXLET_HOST_PATH, all);
        // A command that fails still has to exit with 0: the failure is reported in the result's
        // class, not in the status. Words that cause a usage error therefore do not fit this
        // helper.
        EXPECT_EQ(run.status, 0) << run.err;
        pf::ErrorRef error;
        auto value = pf::JSONReader::read(run.out, &error);
        EXPECT_TRUE(value.isDictionary()) << run.out << run.err;
        // Returned by value, so the caller's Dictionary does not refer into the local Value.
        return value.dictionaryValue();
    }

    // The request file's properties as KEY=VALUE words, values written as JSON.
    std::vector<std::string> requestWords(const std::string& name) const
    {
        pf::ErrorRef error;
        auto request = pf::JSONReader::readFile(pf::String(scenario(name)), &error);
        EXPECT_FALSE(error);
        std::vector<std::string> words;
        for (const auto& [key, value] : request.dictionaryValue()) {
            // Strings go in bare, because the JSON writer would put quotes around them. Other
            // values, such as the list of hashed route UIDs, are written as JSON text.
            std::string text = value.isString() ? value.stringValue().utf8() : pf::JSONWriter::stringFromValue(value);
            words.push_back(key.utf8() + "=" + text);
        }
        return words;
    }

    // The queue travels inside the call's options as base64 text, which is decoded to bytes and
    // then to a queue object. Tests assert that the result is set before they read from it.
    static pf::SystemAppPlaybackQueueRef queueOf(const Dictionary& call)
    {
        auto& options = call["options"].dictionaryValue();
        return pf::SystemAppPlaybackQueue::fromExternalRepresentation(
            pf::Data::fromBase64(options[pf::NowPlayingOptionSystemAppPlaybackQueueData].stringValue()));
    }

    // Keeps the order of the calls, so one comparison covers which calls were made, how many and
    // in what sequence.
    static std::vector<std::string> callNames(const Array& service)
    {
        std::vector<std::string> names;
        for (auto& call : service)
            names.push_back(call.dictionaryValue()["call"].stringValue().utf8());
        return names;
    }

    std::filesystem::path scenarios;
    // Scratch space for one test. Request and scenario files written by tests go directly in here,
    // beside the container and not inside it.
    std::filesystem::path folder;
};

const std::vector<pf::String> playMyPodcastsNewestFirst { "podcasts://playPodcasts?playbackOrder=NewestFirst" };

// Gives the same request in two ways, as KEY=VALUE words and as a request file with refId added on
// the command line, and expects the same calls from both.
TEST_F(HostPlayTest, PlaysOnTheNamedDevice)
{
    auto scenarioFile = scenario("play-on-named-device.json");
    auto requestFile = scenario("play-on-named-device.request.json");
    std::vector<std::string> fromWords { "--scenario", scenarioFile, "POPlayPodcasts", "refId=req-7" };
    for (auto& word : requestWords("play-on-named-device.request.json"))
        fromWords.push_back(word);
    const std::vector<std::string> invocations[] = {
        fromWords,
        { "--scenario", scenarioFile, "--request", requestFile, "POPlayPodcasts", "refId=req-7" },
    };
    for (auto& words : invocations) {
        SCOPED_TRACE(words.back());
        auto output = host(words);
        // The whole dictionary is compared, so an additional key such as errorCode would fail the
        // test.
        EXPECT_EQ(output["result"], Value(Dictionary { { "class", "AssistantCommandSucceeded" } }));

        auto& service = output["service"].arrayValue();
        EXPECT_EQ(callNames(service),
            (std::vector<std::string> {
                "localReceiverPairingIdentity", "reconnaissanceSearch", "groupDevicesAndSendCommand" }));
        // The comparison of names above is non-fatal, so the size is asserted before the calls are
        // indexed.
        ASSERT_EQ(service.size(), 3u);
        // The decoded hashed UID is the kitchen speaker, which gets the set-playback-queue command.
        EXPECT_EQ(service[1].dictionaryValue()["uids"], Value(Array { "KITCHEN-SPEAKER-UID" }));
        auto& send = service[2].dictionaryValue();
        EXPECT_EQ(send["command"], Value(122));
        EXPECT_EQ(send["devices"], Value(Array { "KITCHEN-SPEAKER-UID" }));
        EXPECT_EQ(send["bundle"], Value("com.vornel.podcasts"));
        // The refId word from the command line has to arrive at the device as the context
        // identifier.
        EXPECT_EQ(send["options"].dictionaryValue()[pf::NowPlayingOptionContextIdentifier], Value("req-7"));
        auto queue = queueOf(send);
        ASSERT_TRUE(queue) << send;
        EXPECT_EQ(queue->queueType(), 5);
        EXPECT_EQ(queue->genericTrackIdentifiers(), playMyPodcastsNewestFirst);
        EXPECT_TRUE(queue->isRequestingImmediatePlayback());
        EXPECT_EQ(queue->replaceIntent(), 2);
        EXPECT_EQ(queue->tracklistShuffleMode(), 1);
    }
}

// Uses the same request file with a scenario in which the device does not take the command. After
// the group attempt the host drops the active endpoint, searches again, picks the speaker as the
// route and sends the queue to the local player.
TEST_F(HostPlayTest, RefusingDeviceGetsTheLocalPlayerRoutedToIt)
{
    auto output = host({ "--scenario", scenario("play-on-named-device-fallback.json"), "--request",
        scenario("play-on-named-device.request.json"), "POPlayPodcasts" });
    EXPECT_EQ(output["result"], Value(Dictionary { { "class", "AssistantCommandSucceeded" } }));
    auto& service = output["service"].arrayValue();
    EXPECT_EQ(callNames(service),
        (std::vector<std::string> { "localReceiverPairingIdentity", "reconnaissanceSearch",
            "groupDevicesAndSendCommand", "removeActiveSystemEndpoint", "reconnaissanceSearch", "pickRoute",
            "groupLeaderEndpoint", "localReceiverPairingIdentity", "sendCommand" }));
    ASSERT_EQ(service.size(), 9u);
    // Index 5 is the pickRoute call: playback moves to the local player, but the sound still goes
    // to the speaker that was asked for.
    EXPECT_EQ(service[5].dictionaryValue()["devices"], Value(Array { "KITCHEN-SPEAKER-UID" }));
    auto& local = service[8].dictionaryValue();
    EXPECT_EQ(local["to"], Value("player"));
    EXPECT_EQ(local["command"], Value(122));
    auto queue = queueOf(local);
    ASSERT_TRUE(queue) << local;
    EXPECT_EQ(queue->genericTrackIdentifiers(), playMyPodcastsNewestFirst);
}

// The outcome depends on which app the scenario names as now playing. For the podcast app, a
// second call sends the speed; for another app, the host stops after the first call and fails with
// 1501.
TEST_F(HostPlayTest, SpeedRequestReachesTheNowPlayingApp)
{
    struct Case {
        const char* nowPlaying;
        Dictionary result;
        // Number of service calls expected. It also tells the loop whether there is a send to
        // inspect: 2 means that there is, 1 means that the command was refused before sending.
        size_t calls;
    };
    const Case cases[] = {
        { "com.vornel.podcasts", { { "class", "AssistantCommandSucceeded" } }, 2 },
        { "com.vornel.music", { { "class", "AssistantCommandFailed" }, { "errorCode", 1501 } }, 1 },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.nowPlaying);
        auto file = folder / "speed.json";
        // Builds a one-entry scenario, for example {"nowPlayingClient": {"clientBundle":
        // "com.vornel.podcasts"}}. The file is overwritten for each case. The name is inserted
        // without escaping, so it must not contain quotes or backslashes.
        hostprocess::writeFile(
            file, std::string(R"({"nowPlayingClient": {"clientBundle": ")") + testCase.nowPlaying + "\"}}");
        auto output = host({ "--scenario", file.string(), "POSetPlaybackSpeed", "scalingFactor=1.5" });
        EXPECT_EQ(output["result"], Value(testCase.result));
        auto& service = output["service"].arrayValue();
        ASSERT_EQ(service.size(), testCase.calls) << output["service"];
        if (testCase.calls == 2) {
            // The word scalingFactor=1.5 has to arrive as the number 1.5 under the playback rate
            // option, with no other options beside it.
            auto& send = service[1].dictionaryValue();
            EXPECT_EQ(send["to"], Value("nowPlaying"));
            EXPECT_EQ(send["command"], Value(19));
            EXPECT_EQ(send["options"], Value(Dictionary { { pf::NowPlayingOptionPlaybackRate, 1.5 } }));
        }
    }
}

// The podcast app's library, as podcast-library writes it, under the test's container.
class HostLibraryPlayTest : public HostPlayTest {
protected:
    void SetUp() override
    {
        HostPlayTest::SetUp();
        // An assertion that fails in the base SetUp returns only from that function. Going on with
        // folder unset would make the removal below act on a relative path named container.
        if (HasFatalFailure())
            return;
        // The base class has already created an empty container. It is removed so that the library
        // program creates the folder itself.
        std::filesystem::remove_all(folder / "container");
        auto library = hostprocess::runHost(
            PODCAST_LIBRARY_PATH, { "--out", (folder / "container").string(), "--shows", "6", "--summary" });
        ASSERT_EQ(library.status, 0) << library.err;
        pf::ErrorRef error;
        pf::Value summary = pf::JSONReader::read(library.out, &error);
        pf::Value samples = summary.dictionaryValue()["samples"];
        pf::Value shows = samples.dictionaryValue()["shows"];
        for (const auto& entry : shows.arrayValue()) {
            const auto& candidate = entry.dictionaryValue();
            if (candidate["subscribed"].boolValue() && !candidate["hidden"].boolValue()
                && !candidate["feedDeleted"].boolValue()) {
                // Copied into a plain string, because the parsed summary goes away when SetUp
                // returns.
                show = candidate["uuid"].stringValue().utf8();
                break;
            }
        }
        ASSERT_FALSE(show.empty()) << library.out;
        for (auto& entry : std::filesystem::recursive_directory_iterator(folder / "container")) {
            if (entry.path().filename() == "MTLibrary.sqlite")
                documents = entry.path().parent_path();
        }
        ASSERT_FALSE(documents.empty());
    }

    // Plays the show on the kitchen speaker, which takes the universal identifiers of its episodes.
    Dictionary playShow()
    {
        pf::ErrorRef error;
        auto request = pf::JSONReader::readFile(pf::String(scenario("play-on-named-device.request.json")), &error);
        // Only the device list is taken from the request file; what to play is given by the
        // collection identifier, which ends in the show's uuid. The uuid is pasted into JSON text,
        // so it must need no escaping.
        return host({ "--scenario", scenario("play-on-named-device.json"), "POPlayPodcastCollection",
            "hashedRouteUIDs=" + pf::JSONWriter::stringFromValue(request.dictionaryValue()["hashedRouteUIDs"]),
            "podcastCollection={\"identifier\":\"x-sampcollection-podcast://device/" + show + "\"}" });
    }

    testsupport::FolderListing listing() const { return testsupport::folderListing(documents); }

    std::string show;
    // The folder that holds MTLibrary.sqlite, found by searching the container. The listings
    // compared before and after a request are taken here.
    std::filesystem::path documents;
};

TEST_F(HostLibraryPlayTest, APlayRequestLeavesTheAppsFilesAsTheyWere)
{
    auto before = listing();
    auto output = playShow();
    EXPECT_EQ(output["result"], Value(Dictionary { { "class", "AssistantCommandSucceeded" } }));
    auto& service = output["service"].arrayValue();
    ASSERT_FALSE(service.empty());
    // The queue is expected in the last recorded call, which is why the list is first asserted not
    // to be empty.
    auto queue = queueOf(service.back().dictionaryValue());
    ASSERT_TRUE(queue) << output["service"];
    // Without this check the test could pass with a library that was never opened, since its files
    // would be unchanged in that case too.
    EXPECT_FALSE(queue->genericTrackIdentifiers().empty()) << "the show's episodes were read";
    EXPECT_EQ(listing(), before);
}

// SQLite accepts a file of zero bytes as a database without tables, and creating anything in it
// would make the file grow. The request has to fail and the file has to keep its size.
TEST_F(HostLibraryPlayTest, AnEmptyLibraryFileIsLeftEmpty)
{
    std::filesystem::resize_file(documents / "MTLibrary.sqlite", 0);
    // Taken after the truncation, so the comparison starts from the file that is already empty.
    auto before = listing();
    auto output = playShow();
    // Only the class is compared here, which leaves the rest of the failure result open.
    EXPECT_EQ(output["result"].dictionaryValue()["class"], Value("AssistantCommandFailed")) << output;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(std::filesystem::file_size(documents / "MTLibrary.sqlite"), 0u);
}

// A request naming 100,000 devices: what is not decoded within the wait is dropped, and the answer still comes out
// whole with a clean exit.
TEST_F(HostPlayTest, AHugeListOfRoutesStillEndsWithAnAnswer)
{
    pf::ErrorRef error;
    auto request = pf::JSONReader::readFile(pf::String(scenario("play-on-named-device.request.json")), &error);
    // One valid entry from the sample request is repeated 100,000 times, so the load comes from
    // the number of entries and not from malformed ones.
    auto hashed = request.dictionaryValue()["hashedRouteUIDs"].arrayValue().front();
    pf::Array many(100000, hashed);
    auto file = folder / "many.request.json";
    // The list goes through a request file because, at this length, it would exceed what Linux
    // allows for a single command-line argument.
    hostprocess::writeFile(file, pf::JSONWriter::stringFromValue(Value(Dictionary { { "hashedRouteUIDs", many } })));
    auto output
        = host({ "--scenario", scenario("play-on-named-device.json"), "--request", file.string(), "POPlayPodcasts" });
    // Accepts success as well as failure, since how many entries are decoded in time depends on
    // the speed of the machine. The status and the complete JSON are already checked in host().
    EXPECT_TRUE(output["result"].dictionaryValue().contains("class")) << output;
}

} // namespace
