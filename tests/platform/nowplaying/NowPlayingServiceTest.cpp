/*
 * Drives a now-playing service that answers according to JSON scenarios, and checks what its
 * callers receive. A test loads a scenario, calls the service directly or through session, device
 * and controller objects, then runs the main queue until an answer arrives or a span of virtual
 * time has passed. The service and the clock are process-wide, so the fixture resets both around
 * each test. The service also records calls, which some tests read back. The last two tests are
 * mainly about the encoded form of the playback queue.
 */
#include "platform/nowplaying/NowPlayingService.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/JSONReader.h"
#include "platform/nowplaying/AuxiliaryAudioSession.h"
#include "platform/nowplaying/ReconnaissanceSession.h"
#include "platform/nowplaying/RoutingController.h"
#include "platform/nowplaying/RoutingDiscoverySession.h"
#include "platform/nowplaying/SystemAppPlaybackQueue.h"
#include "platform/plist/PropertyList.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

using pf::NowPlayingService;
using ::testing::ElementsAre;

class NowPlayingStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Virtual time lets the tests wait out long delays and compare arrival times almost
        // exactly.
        pf::Clock::setVirtual();
        service().reset();
    }
    void TearDown() override
    {
        // The condition never holds, so this runs the main queue for the full 30 units of virtual
        // time. Answers still pending can then fire before the scenario is cleared and the clock
        // turns real again.
        pf::testing::runMainUntil([] { return false; }, 30);
        service().reset();
        pf::Clock::setReal();
    }

    static NowPlayingService& service() { return NowPlayingService::shared(); }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test body
    // carries on after a scenario was refused.
    static void load(const char* json)
    {
        pf::ErrorRef error;
        ASSERT_TRUE(service().load(pf::JSONReader::read(json), &error))
            << (error ? error->localizedDescription().utf8() : "");
    }

    // Reduces the record to the "call" value of each entry, keeping the record's order so that
    // tests can check sequences.
    static std::vector<std::string> callNames()
    {
        std::vector<std::string> names;
        for (auto& entry : service().record())
            names.push_back(entry.dictionaryValue()["call"].stringValue().utf8());
        return names;
    }

    // Sends one command to the podcast player here; answers (arrived, virtual time of arrival, send error, statuses).
    struct Answer {
        bool arrived { false };
        double at { 0 };
        uint32_t sendError { 0 };
        pf::Array statuses;
    };
    // Sends to a path with a null origin and a null player name, which the record shows as "local"
    // and as a null player. If the wait runs out, the result keeps its defaults and arrived stays
    // false.
    static std::shared_ptr<Answer> sendToPlayer(uint32_t command, double wait = 10)
    {
        // Shared with the callback, which may still run after the wait has given up and this
        // function has returned, for instance while TearDown runs the queue.
        auto answer = std::make_shared<Answer>();
        auto path = pf::NowPlayingPlayerPath::create(
            nullptr, pf::NowPlayingClient::create("com.vornel.podcasts"), pf::NowPlayingPlayer::create(pf::String()));
        double start = pf::Clock::monotonic();
        service().sendCommandToPlayer(command, {}, path, 0, pf::dispatch::Queue::main(),
            [answer, start](uint32_t sendError, const pf::Array& statuses) {
                *answer = { true, pf::Clock::monotonic() - start, sendError, statuses };
            });
        pf::testing::runMainUntil([answer] { return answer->arrived; }, wait);
        return answer;
    }
};

TEST_F(NowPlayingStandIn, RefusesMalformedScenariosAndBehavesAsEmpty)
{
    // Each text is valid JSON that breaks a rule of the scenario format: a top level that is not
    // an object, a device without a uid, an endpoint naming an unlisted device, an unknown
    // connection word, and a rule that is not an object.
    const char* malformed[] = {
        "[1, 2]",
        R"({ "devices": [ { "name": "no uid" } ] })",
        R"({ "devices": [ { "uid": "A" } ], "endpoints": [ { "identifier": "E", "devices": ["B"] } ] })",
        R"({ "endpoints": [ { "identifier": "E", "externalDevice": { "connection": "maybe" } } ] })",
        R"({ "send": [ 7 ] })",
    };
    for (auto* json : malformed) {
        pf::ErrorRef error;
        EXPECT_FALSE(service().load(pf::JSONReader::read(json), &error)) << json;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NowPlayingService::errorDomain);
        EXPECT_TRUE(service().endpoints().empty());
        // The third scenario lists a valid device "A" and fails only at its endpoint, so this
        // shows that a refused load leaves no part of itself behind.
        EXPECT_FALSE(service().outputDeviceWithUID("A"));
    }
}

TEST_F(NowPlayingStandIn, RulesApplyByFactsAndCountAndAnswerOnTheClock)
{
    // The first matching rule with uses left decides. Sends one and two of command 1 take the rule
    // limited to 2 times, the third falls through to the sendError rule, and 122 matches none, so
    // it gets status 0 at once.
    load(R"({ "send": [
        { "command": 1, "times": 2, "statuses": [2], "delay": 1.5 },
        { "command": 1, "sendError": 9 },
        { "command": 19, "silent": true } ] })");
    auto first = sendToPlayer(1);
    auto second = sendToPlayer(1);
    auto third = sendToPlayer(1);
    auto unmatched = sendToPlayer(122);
    auto silent = sendToPlayer(19, 60);

    EXPECT_NEAR(first->at, 1.5, 1e-9);
    EXPECT_EQ(first->statuses, pf::Array { 2 });
    EXPECT_EQ(second->statuses, pf::Array { 2 });
    EXPECT_EQ(third->sendError, 9u);
    EXPECT_TRUE(third->statuses.empty());
    EXPECT_EQ(unmatched->statuses, pf::Array { 0 });
    EXPECT_EQ(unmatched->at, 0);
    // A silent rule never answers, even with a wait of 60.
    EXPECT_FALSE(silent->arrived);

    // Kept in a local because the entry below is a reference into it.
    auto record = service().record();
    // The unanswered send is recorded as well, so all five appear; index 3 is the unmatched send
    // of 122.
    ASSERT_EQ(record.size(), 5u);
    auto& entry = record[3].dictionaryValue();
    EXPECT_EQ(entry.keys().front(), "call");
    EXPECT_EQ(entry["to"].stringValue(), "player");
    EXPECT_EQ(entry["name"].stringValue(), "SetPlaybackQueue");
    EXPECT_EQ(entry["origin"].stringValue(), "local");
    EXPECT_EQ(entry["bundle"].stringValue(), "com.vornel.podcasts");
    EXPECT_TRUE(entry["player"].isNull());
}

// A target may answer a send error and statuses at once; a rule that lists statuses gives them with its error.
TEST_F(NowPlayingStandIn, SendErrorComesWithTheStatusesTheRuleLists)
{
    load(R"({ "send": [
        { "command": 1, "sendError": 7, "statuses": [4, 0] },
        { "command": 2, "sendError": 7, "statuses": [] },
        { "command": 3, "sendError": 7 } ] })");
    auto listed = sendToPlayer(1);
    auto emptyList = sendToPlayer(2);
    auto unlisted = sendToPlayer(3);
    EXPECT_EQ(listed->sendError, 7u);
    EXPECT_EQ(listed->statuses, (pf::Array { 4, 0 }));
    EXPECT_EQ(emptyList->sendError, 7u);
    EXPECT_TRUE(emptyList->statuses.empty());
    EXPECT_EQ(unlisted->sendError, 7u);
    EXPECT_TRUE(unlisted->statuses.empty());

    // The same for a send to an application.
    std::optional<std::pair<uint32_t, pf::Array>> answer;
    // The rules name a command but no target, so the first one applies here too and gives 7 with
    // the statuses 4 and 0.
    service().sendCommandToApplication(1, {}, nullptr, "com.vornel.podcasts", 0, pf::dispatch::Queue::main(),
        [&](uint32_t sendError, const pf::Array& statuses) { answer.emplace(sendError, statuses); });
    pf::testing::runMainUntil([&] { return answer.has_value(); }, 10);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, 7u);
    EXPECT_EQ(answer->second, (pf::Array { 4, 0 }));
}

TEST_F(NowPlayingStandIn, AnswersScheduledBeforeAReloadAreDropped)
{
    // A single rule may stand without an array, and one that names no command matches any.
    load(R"({ "send": { "delay": 3 } })");
    bool answered = false;
    service().sendCommandToNowPlayingApplication(
        1, {}, nullptr, pf::dispatch::Queue::main(), [&](const pf::Array&) { answered = true; });
    // Even an empty scenario replaces the old one and cancels its pending answers. The delay of 3
    // lies well inside the wait of 10, so a surviving answer would be noticed.
    load("{}");
    pf::testing::runMainUntil([&] { return answered; }, 10);
    EXPECT_FALSE(answered);
}

TEST_F(NowPlayingStandIn, GroupLeaderAnswersOnTheGivenQueueOrTimesOut)
{
    // Each of the first two rules serves one request, so the three calls below meet them in turn:
    // an immediate answer, one delayed by 8 against a timeout of 5, and silence.
    load(R"({ "endpoints": [ { "identifier": "G" } ], "groupLeader": [
        { "times": 1, "endpoint": "G" }, { "times": 1, "endpoint": "G", "delay": 8 }, { "silent": true } ] })");
    struct Result {
        bool arrived { false };
        bool onMain { false };
        double at { 0 };
        pf::NowPlayingEndpointRef endpoint;
        pf::ErrorRef error;
    };
    auto ask = [] {
        auto result = std::make_shared<Result>();
        double start = pf::Clock::monotonic();
        service().groupLeaderEndpoint(
            5.0, pf::dispatch::Queue::main(), [result, start](pf::NowPlayingEndpointRef endpoint, pf::ErrorRef error) {
                *result
                    = { true, pf::dispatch::Queue::isMainThread(), pf::Clock::monotonic() - start, endpoint, error };
            });
        // The wait of 20 exceeds both the timeout and the longest delay, so a missing answer
        // really means that none was sent.
        pf::testing::runMainUntil([result] { return result->arrived; }, 20);
        return result;
    };
    auto answered = ask();
    auto late = ask();
    auto silent = ask();
    EXPECT_TRUE(answered->onMain);
    EXPECT_EQ(answered->endpoint, service().endpointWithIdentifier("G"));
    EXPECT_FALSE(late->endpoint);
    ASSERT_TRUE(late->error);
    EXPECT_EQ(late->error->code(), NowPlayingService::TimedOut);
    EXPECT_NEAR(late->at, 5, 1e-9);
    // Silence suppresses the timeout error too, unlike the delayed rule, which is reported as
    // timed out at 5.
    EXPECT_FALSE(silent->arrived);
}

TEST_F(NowPlayingStandIn, SearchFindsListedDevicesInRequestOrder)
{
    load(R"({ "devices": [ { "uid": "A" }, { "uid": "B" }, { "uid": "C" } ],
        "endpoints": [ { "identifier": "E1", "devices": ["A"] }, { "identifier": "E2", "devices": ["B", "C"] } ],
        "search": [ { "features": 1, "error": 7 }, { "features": 2, "delay": 6 } ] })");
    struct Result {
        // Atomic because the search is given no queue for its callback, so the callback may run on
        // a thread other than the one polling this flag.
        std::atomic<bool> arrived { false };
        std::vector<std::string> uids;
        std::string endpoint;
        int64_t errorCode { 0 };
        double at { 0 };
    };
    auto search = [](std::vector<pf::String> uids, uint32_t features) {
        auto result = std::make_shared<Result>();
        auto session = pf::ReconnaissanceSession::create(std::move(uids), features);
        double start = pf::Clock::monotonic();
        session->beginSearch(5.0,
            [result, start](const pf::OutputDevices& devices, pf::NowPlayingEndpointRef endpoint, pf::ErrorRef error) {
                for (auto& device : devices)
                    result->uids.push_back(device->uid().utf8());
                result->endpoint = endpoint ? endpoint->identifier().utf8() : "";
                result->errorCode = error ? error->code() : 0;
                result->at = pf::Clock::monotonic() - start;
                // Set last, so that a poller that sees true can also read the plain fields written
                // before it.
                result->arrived = true;
            });
        pf::testing::runMainUntil([result] { return result->arrived.load(); }, 20);
        return result;
    };
    // "Z" is not in the scenario and is left out without an error. The others keep the order of
    // the request, C before A, not that of the device list. The reported endpoint is E1, the one
    // holding A.
    auto found = search({ "C", "Z", "A" }, 8);
    EXPECT_THAT(found->uids, ElementsAre("C", "A"));
    EXPECT_EQ(found->endpoint, "E1");
    auto refused = search({ "A" }, 1);
    EXPECT_EQ(refused->errorCode, 7);
    EXPECT_TRUE(refused->uids.empty());
    // The rule's delay of 6 exceeds the search timeout of 5, so the error comes at 5 and the late
    // result is not delivered.
    auto late = search({ "A" }, 2);
    EXPECT_EQ(late->errorCode, NowPlayingService::TimedOut);
    EXPECT_NEAR(late->at, 5, 1e-9);
}

TEST_F(NowPlayingStandIn, ExternalDevicesConnectAsScripted)
{
    load(R"({ "endpoints": [
        { "identifier": "ok", "externalDevice": { "origin": "o", "delay": 2 } },
        { "identifier": "fails", "externalDevice": { "connection": "failed" } },
        { "identifier": "mute", "externalDevice": { "connection": "silent" } } ] })");
    // Callbacks run on a global queue, possibly at the same time, so the list needs a lock. Their
    // order across devices is not fixed either, hence the unordered comparison below.
    std::mutex mutex;
    std::vector<std::pair<std::string, uint32_t>> reports;
    for (auto* name : { "ok", "fails", "mute" }) {
        auto device = service().endpointWithIdentifier(name)->externalDevice();
        // Set before connect, so that no state change can be missed. The name is captured by value
        // because the loop variable changes while callbacks are still to come.
        device->setConnectionStateCallback(
            pf::dispatch::Queue::global(), [&, name](pf::ExternalDevice::ConnectionState state, pf::ErrorRef) {
                std::lock_guard lock(mutex);
                reports.emplace_back(name, state);
            });
        device->connect();
    }
    // Runs the whole span instead of stopping at the second report, so that an unexpected report
    // from "mute" or a repeated one would be caught.
    pf::testing::runMainUntil([] { return false; }, 10);
    std::lock_guard lock(mutex);
    EXPECT_THAT(reports,
        ::testing::UnorderedElementsAre(
            std::pair<std::string, uint32_t> { "ok", 2 }, std::pair<std::string, uint32_t> { "fails", 3 }));
    EXPECT_EQ(service().endpointWithIdentifier("ok")->externalDevice()->customOrigin()->identifier(), "o");
    // Only the device that connected is expected to have a custom origin; the silent one simply
    // stays in Connecting.
    EXPECT_FALSE(service().endpointWithIdentifier("fails")->externalDevice()->customOrigin());
    EXPECT_EQ(
        service().endpointWithIdentifier("mute")->externalDevice()->connectionState(), pf::ExternalDevice::Connecting);
}

TEST_F(NowPlayingStandIn, DiscoveryReportsBatchesWhileRunning)
{
    load(R"({ "endpoints": [ { "identifier": "E1" }, { "identifier": "E2" } ],
        "discovery": [ { "delay": 1, "endpoints": ["E2"] }, { "delay": 3, "endpoints": ["E1", "E2"] } ] })");
    auto session = pf::RoutingDiscoverySession::create(8);
    std::mutex mutex;
    std::vector<size_t> sizes;
    session->addEndpointsChangedCallback([&](const pf::NowPlayingEndpoints& endpoints) {
        std::lock_guard lock(mutex);
        sizes.push_back(endpoints.size());
    });
    session->setDiscoveryMode(2);
    // Stops at time 2, between the batches due at 1 and 3, so only the batch holding "E2" alone
    // has been reported.
    pf::testing::runMainUntil([] { return false; }, 2);
    // Turning the mode off must hold back the batch due at 3, although the next run goes well past
    // that time. The sizes therefore stay at a single 1.
    session->setDiscoveryMode(0);
    pf::testing::runMainUntil([] { return false; }, 5);
    session->end();
    std::lock_guard lock(mutex);
    EXPECT_EQ(sizes, std::vector<size_t> { 1 });
}

TEST_F(NowPlayingStandIn, RoutePickerAudioSessionAndContextAnswerAsScripted)
{
    load(R"({ "devices": [ { "uid": "A" } ], "routePicker": { "error": 12 }, "audioSessionCategory": { "error": 4 },
        "sharedAudioPresentation": { "delay": 1 } })");
    pf::ErrorRef categoryError;
    EXPECT_FALSE(pf::AuxiliaryAudioSession::shared().setCategoryPlayback(&categoryError));
    EXPECT_EQ(categoryError->code(), 4);

    std::atomic<int> answers { 0 };
    int64_t pickCode = 0;
    auto route = pf::OutputDeviceRoute::create({ service().outputDeviceWithUID("A") });
    pf::RoutingController::create("voxlet")->pickRoute(route, pf::String(), [&](pf::ErrorRef error) {
        // Written before the counter goes up, so that it can be read once both answers have been
        // counted. The counter is atomic because the two callbacks may run on different threads.
        pickCode = error ? error->code() : 0;
        ++answers;
    });
    service().setSharedAudioPresentationOutputDevices(
        route->outputDevices(), pf::dispatch::Queue::global(), [&](pf::ErrorRef error) {
            EXPECT_FALSE(error);
            ++answers;
        });
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return answers == 2; }, 5));
    EXPECT_EQ(pickCode, 12);
    // The record follows the order in which calls were made, not the order of their answers. The
    // refused category change is in it as well.
    EXPECT_THAT(
        callNames(), ElementsAre("setAudioSessionCategory", "pickRoute", "setSharedAudioPresentationOutputDevices"));
    auto pick = service().record()[1].dictionaryValue();
    EXPECT_EQ(pick["controller"].stringValue(), "voxlet");
    EXPECT_EQ(pick["devices"], pf::Value(pf::Array { "A" }));
}

TEST_F(NowPlayingStandIn, LoadsTheScenarioFileTheEnvironmentNames)
{
    // A writable array, because mkstemp replaces the X characters in place and creates the file.
    // The descriptor is closed at once, since the content is written through a stream.
    char path[] = "/tmp/nowplaying-scenario-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before it is loaded.
    std::ofstream(path) << R"({ "audioAccessory": true, "systemMediaApplication": "com.example.media" })";
    setenv(NowPlayingService::environmentVariable, path, 1);
    EXPECT_TRUE(service().loadFromEnvironment());
    // Cleared right after use, so that later tests in the process do not inherit the path.
    unsetenv(NowPlayingService::environmentVariable);
    EXPECT_TRUE(service().isAudioAccessory());
    EXPECT_EQ(service().systemMediaApplicationDisplayID(), "com.example.media");

    std::ofstream(path) << "{ not json";
    pf::ErrorRef error;
    EXPECT_FALSE(service().loadFile(path, &error));
    EXPECT_TRUE(error);
    // The good scenario had set this to true; a failed load must drop the earlier settings, not
    // keep them.
    EXPECT_FALSE(service().isAudioAccessory());
    unlink(path);
}

TEST_F(NowPlayingStandIn, PlaybackQueueTravelsAsItsExternalRepresentation)
{
    auto queue = pf::SystemAppPlaybackQueue::create(5);
    queue->setGenericTrackIdentifiers({ "podcasts://playPodcast?uuid=1", "podcasts://playPodcast?uuid=2" });
    queue->setTracklistShuffleMode(1);
    queue->setRequestingImmediatePlayback(true);
    queue->setReplaceIntent(2);
    queue->setAssistantAssetInfo("asset");
    auto back = pf::SystemAppPlaybackQueue::fromExternalRepresentation(queue->externalRepresentation());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->genericTrackIdentifiers(), queue->genericTrackIdentifiers());
    EXPECT_EQ(back->tracklistShuffleMode(), 1);
    EXPECT_TRUE(back->isRequestingImmediatePlayback());
    EXPECT_EQ(back->replaceIntent(), 2);
    EXPECT_EQ(back->assistantAssetInfo(), "asset");
    // Bytes that cannot be parsed give a null result, not a partly filled queue.
    EXPECT_FALSE(pf::SystemAppPlaybackQueue::fromExternalRepresentation(pf::Data::fromBytes("junk")));

    load(R"({ "encodesPlaybackQueues": false })");
    // The queue was created before this scenario was loaded, so the setting has to be consulted at
    // the time of encoding.
    EXPECT_TRUE(queue->externalRepresentation().isNull());
}

// The queue writes its XML itself; the bytes must be those of the generic writer given the queue's dictionary.
TEST_F(NowPlayingStandIn, PlaybackQueueRepresentationIsTheGenericWritersBytes)
{
    // Builds the expected bytes from the queue's own getters, so both sides start from the same
    // stored values.
    auto generic = [](const pf::SystemAppPlaybackQueue& queue) {
        pf::Array identifiers;
        for (auto& identifier : queue.genericTrackIdentifiers())
            identifiers.push_back(identifier);
        pf::Dictionary representation {
            { "queueType", queue.queueType() },
            { "genericTrackIdentifiers", std::move(identifiers) },
            { "tracklistShuffleMode", queue.tracklistShuffleMode() },
            { "requestingImmediatePlayback", queue.isRequestingImmediatePlayback() },
            { "replaceIntent", queue.replaceIntent() },
        };
        // Null leaves the key out, whereas an empty string is written under it; the cases below
        // contain both.
        if (!queue.assistantAssetInfo().isNull())
            representation.set("assistantAssetInfo", queue.assistantAssetInfo());
        return pf::PropertyList::dataFromValue(pf::Value(std::move(representation)), pf::PropertyList::Format::XML);
    };
    // The explicit length keeps the text after the embedded NUL; built from the bare literal, the
    // string would stop at "a".
    const std::u16string nul(u"a\0b", 3);
    // Surrogates without their partner: a high one inside a text, a low one at the start, and a
    // high one as the last unit, with nothing after it to look at.
    const std::u16string loneHigh(u"x\xD83Dy"), loneLow(u"\xDE00z"), highAtEnd(u"end\xD83D");
    struct Case {
        std::vector<pf::String> identifiers;
        pf::String assetInfo;
        bool immediate;
        int32_t type;
    };
    std::vector<Case> cases {
        { {}, pf::String(), false, 0 },
        { { "podcasts://playItem?a=1&b=<2>" }, "asset & <info>", true, 5 },
        { { pf::String(u"caf\u00E9 \u65E5\u672C \U0001F600"), pf::String(loneHigh.data(), loneHigh.size()),
              pf::String(loneLow.data(), loneLow.size()), pf::String(highAtEnd.data(), highAtEnd.size()), "" },
            "", false, -7 },
        { { "fine", pf::String(nul.data(), nul.size()) }, pf::String(), true, 5 },
        { { "fine" }, pf::String(nul.data(), nul.size()), true, 5 },
    };
    // Long texts are written in blocks of plain ASCII: put every kind of unit the writer treats on its own at every
    // place of a block, and a NUL at every place too.
    const std::u16string plain(u"podcasts://playItem?storeTrackId=1000000123");
    const std::u16string oddUnits[]
        = { u"&", u"<", u">", u"\u00E9", u"\u65E5", u"\U0001F600", u"\xD83D", u"\xDE00", u"\x7F", u"\x80" };
    std::vector<pf::String> blockTexts;
    for (auto& odd : oddUnits) {
        // The end position is included, so the odd unit also comes last. The plain text has 43
        // units, giving 44 places; ten odd units, each in single and doubled form, make 880 texts.
        for (size_t at = 0; at <= plain.size(); ++at) {
            std::u16string text = plain.substr(0, at) + odd + plain.substr(at);
            blockTexts.emplace_back(text);
            // Doubling gives a longer text whose second odd unit lies 44 units after the first, or
            // 45 for the emoji, which takes two units. It thus meets the writer's blocks at
            // another offset.
            blockTexts.emplace_back(text + text);
        }
    }
    // None of these texts contains a NUL, so they can all share one queue.
    cases.push_back({ blockTexts, pf::String(plain + u"<&>" + plain), true, 5 });
    // Each NUL position gets queues of its own, one with the NUL in an identifier and one with it
    // in the asset info. In a shared queue one NUL could hide how the others are treated.
    for (size_t at = 0; at <= plain.size(); ++at) {
        std::u16string text = plain.substr(0, at) + u'\0' + plain.substr(at);
        cases.push_back({ { pf::String(plain), pf::String(text) }, pf::String(), true, 5 });
        cases.push_back({ { pf::String(plain) }, pf::String(text), false, 5 });
    }
    for (auto& testCase : cases) {
        auto queue = pf::SystemAppPlaybackQueue::create(testCase.type);
        queue->setGenericTrackIdentifiers(testCase.identifiers);
        queue->setTracklistShuffleMode(1);
        queue->setRequestingImmediatePlayback(testCase.immediate);
        queue->setReplaceIntent(2);
        queue->setAssistantAssetInfo(testCase.assetInfo);
        auto expected = generic(*queue);
        auto written = queue->externalRepresentation();
        // Nullness is compared apart from the bytes, so that a missing result cannot pass for an
        // empty one.
        EXPECT_EQ(written.isNull(), expected.isNull());
        EXPECT_EQ(std::string(written.view()), std::string(expected.view()));
    }
}

} // namespace
