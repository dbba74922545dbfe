/*
 * Drives the sending of playback queues and commands from end to end and checks what the caller
 * gets and which service calls are made, in order. A scenario is loaded first, a destination is
 * built, and the send runs through runOffMain while its completion fills a Triple of send error,
 * assistant error and statuses. Two tables cover the routes: one crosses route kinds with reply
 * behaviours, the other lists special outcomes. Single tests then look at the options sent, late
 * answers, status mapping, endpoint connections and application sends.
 */
#include "RoutingFixture.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/nowplaying/SystemAppPlaybackQueue.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantUtilities.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <optional>

namespace {

using ::testing::ElementsAreArray;

// A fragment without its outer braces, to be completed by world. Q belongs to no endpoint and
// cannot be remote controlled; L leads the group behind G1, whose external device has the origin
// that shows up as "lounge" in the recorded calls.
constexpr char deviceWorld[] = R"(
  "pairingIdentity": { "value": "LOCAL-PAIR" },
  "devices": [
    { "uid": "A", "name": "Kitchen" },
    { "uid": "B", "name": "Den" },
    { "uid": "Q", "name": "Radio", "remoteControllable": false },
    { "uid": "L", "name": "Lounge", "groupLeader": true }
  ],
  "endpoints": [
    { "identifier": "E1", "name": "Kitchen and Den", "devices": ["A", "B"] },
    { "identifier": "G1", "name": "Lounge", "devices": ["L"], "externalDevice": { "origin": "lounge" } }
  ])";

// Puts the comma in only when there is something to add, since JSON allows no trailing comma. The
// extra text is one or more bare fields, such as "send": { "statuses": [0] }.
std::string world(const std::string& extra)
{
    return std::string("{") + deviceWorld + (extra.empty() ? "" : ",\n" + extra) + "}";
}

// Absent statuses mean that no list came back, which is not the same as an empty list; the
// comparison and the printed form both keep the two apart.
struct Triple {
    uint32_t sendError { 0 };
    int64_t assistantError { 0 };
    std::optional<std::vector<uint32_t>> statuses;
    bool operator==(const Triple&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Triple& triple)
{
    out << "(" << triple.sendError << ", " << triple.assistantError << ", ";
    if (!triple.statuses)
        return out << "none)";
    out << "[";
    for (auto status : *triple.statuses)
        out << status << " ";
    return out << "])";
}

Triple tripleOf(uint32_t sendError, int64_t assistantError, const MTAssistantReturnStatuses& statuses)
{
    Triple triple { sendError, assistantError, std::nullopt };
    if (statuses) {
        // Creates the list before the loop, so a reply with zero statuses becomes an empty list
        // and not an absent one.
        triple.statuses.emplace();
        for (auto& status : *statuses)
            triple.statuses->push_back(status.uint32Value());
    }
    return triple;
}

std::shared_ptr<MTAssistantMutableRemoteControlDestination> podcastsDestination(
    const std::vector<std::string>& uids = {})
{
    auto destination = MTAssistantMutableRemoteControlDestination::systemPodcastsApplicationDestination();
    // Without UIDs the list is left unset instead of set to empty. Such a destination is routed by
    // asking for the group leader, as the expected calls in the tables show.
    if (!uids.empty()) {
        std::vector<pf::String> list(uids.begin(), uids.end());
        destination->setOutputDeviceUIDs(list);
    }
    return destination;
}

// Makes a fresh but equal queue at each call, so a test can give one away and compare the result
// with another.
pf::SystemAppPlaybackQueueRef makeQueue()
{
    auto queue = pf::SystemAppPlaybackQueue::create(5);
    queue->setGenericTrackIdentifiers({ "podcasts://playPodcasts?playbackOrder=NewestFirst" });
    return queue;
}

class RoutedSend : public RoutingFixture {
protected:
    struct Run {
        Triple triple;
        int completions { 0 };
        double elapsed { 0 };
    };

    Run sendQueue(const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context = "ref-1")
    {
        // Shared with the completion, so a callback that comes after this function has returned
        // still writes to live memory. The caller gets a copy, which such a late callback would
        // not change.
        auto run = std::make_shared<Run>();
        run->elapsed = runOffMain([run, destination, context] {
            MTAssistantSendPlaybackQueueToDestination(makeQueue(), destination, context,
                [run](uint32_t sendError, int64_t assistantError, const MTAssistantReturnStatuses& statuses) {
                    run->triple = tripleOf(sendError, assistantError, statuses);
                    ++run->completions;
                });
        });
        return *run;
    }
};

// Where the queue goes, how the service answers, and what the caller and the service see.
enum class Kind { Local, Devices, Group, Endpoint };

// One routed send: the destination's UIDs and the scenario go in, while the triple, the exact
// sequence of calls and the elapsed seconds are what must come out.
struct Row {
    const char* name;
    Kind kind;
    std::vector<std::string> uids;
    std::string scenario;
    Triple expected;
    std::vector<std::string> calls;
    double elapsed;
};

// GoogleTest finds this by its name and parameter type and prints the row's name in messages
// instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// Crosses six reply behaviours with four kinds of route, giving 24 rows. The outcome seen by the
// caller depends on the behaviour alone; the route decides the calls.
std::vector<Row> tableRows()
{
    struct Behaviour {
        const char* name;
        const char* reply; // fields of the send rule
        std::optional<uint32_t> status; // statuses [status], or none when no reply arrives in time
    };
    const Behaviour behaviours[] = {
        { "Answers", R"("statuses": [0])", 0 },
        { "Refuses1", R"("statuses": [1])", 1 },
        { "Refuses2", R"("statuses": [2])", 2 },
        { "Refuses10", R"("statuses": [10])", 10 },
        { "Silent", R"("silent": true)", std::nullopt },
        { "Late", R"("delay": 7, "statuses": [0])", std::nullopt },
    };
    std::vector<Row> rows;
    for (auto& behaviour : behaviours) {
        bool answered = behaviour.status.has_value();
        // Comparing an empty optional with 0 gives false, so a missing reply counts as not
        // succeeded.
        bool succeeded = behaviour.status == 0u;
        // A refusal is still an answer: status 10 gives send error 0 with [10]. Without a reply in
        // time the send error is 2, and the last {} stands for absent statuses.
        Triple outcome = answered ? Triple { 0, 0, std::vector<uint32_t> { *behaviour.status } } : Triple { 2, 0, {} };
        // Silence and the reply delayed by 7 seconds look alike to the caller, because the wait
        // ends after 5.
        double elapsed = answered ? 0 : 5;

        rows.push_back({ behaviour.name, Kind::Local, {},
            std::string(R"("send": { "to": "player", "origin": "local", )") + behaviour.reply + "}", outcome,
            { "groupLeaderEndpoint", "localReceiverPairingIdentity", "sendCommand:player@local" }, elapsed });

        std::vector<std::string> deviceCalls { "localReceiverPairingIdentity", "reconnaissanceSearch",
            "groupDevicesAndSendCommand" };
        // No endpoint has been chosen on the device route, so the removal is recorded with <null>.
        // A successful grouped send records no change of the active endpoint at all.
        if (!succeeded)
            deviceCalls.push_back("removeActiveSystemEndpoint(<null>)");
        rows.push_back({ behaviour.name, Kind::Devices, { "A", "B" },
            std::string(R"("send": { "to": "group", )") + behaviour.reply + "}", outcome, deviceCalls, elapsed });

        // Both kinds end up at G1 and share their expectations. They differ in how G1 is found:
        // the group kind names it as group leader in the scenario, while the endpoint kind has it
        // set as output group by the test body.
        for (Kind kind : { Kind::Group, Kind::Endpoint }) {
            std::vector<std::string> endpointCalls { "groupLeaderEndpoint", "localReceiverPairingIdentity",
                "connectExternalDevice", "sendCommand:player@lounge" };
            // The two conditions overlap on purpose. An answer of 0 sets G1 active, a refusal sets
            // it and then removes it, and silence just removes it.
            if (answered)
                endpointCalls.push_back("setActiveSystemEndpoint(G1)");
            if (!succeeded)
                endpointCalls.push_back("removeActiveSystemEndpoint(G1)");
            std::string scenario = std::string(R"("send": { "to": "player", "origin": "lounge", )") + behaviour.reply
                + "}" + (kind == Kind::Group ? R"(, "groupLeader": { "endpoint": "G1" })" : "");
            rows.push_back({ behaviour.name, kind, {}, scenario, outcome, endpointCalls, elapsed });
        }
    }
    return rows;
}

class RoutedSendTable : public RoutedSend, public ::testing::WithParamInterface<Row> { };

TEST_P(RoutedSendTable, GivesTheTripleAndTheCalls)
{
    auto& row = GetParam();
    // Must come before the lookup of G1 below, since the endpoint comes from the loaded world.
    load(world(row.scenario));
    auto destination = podcastsDestination(row.uids);
    if (row.kind == Kind::Endpoint)
        destination->setOutputGroup(pf::NowPlayingService::shared().endpointWithIdentifier("G1"));

    auto run = sendQueue(destination);

    // The completion must run exactly once, also when the wait runs out.
    EXPECT_EQ(run.completions, 1);
    EXPECT_EQ(run.triple, row.expected);
    // Compares the whole sequence, so an extra, missing or reordered service call fails the row.
    EXPECT_THAT(calls(), ElementsAreArray(row.calls));
    EXPECT_NEAR(run.elapsed, row.elapsed, 0.01);
}

// Supplies the first half of the test name. Behaviour names repeat across the kinds and GoogleTest
// needs unique names, so a new kind needs its own text here.
std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::Local:
        return "Local";
    case Kind::Devices:
        return "Devices";
    case Kind::Group:
        return "Group";
    case Kind::Endpoint:
        return "Endpoint";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(KindByScenario, RoutedSendTable, ::testing::ValuesIn(tableRows()),
    [](const auto& info) { return kindName(info.param.kind) + info.param.name; });

// Outcomes past plain answers and refusals: send errors, grouping codes, missing and uncontrollable devices, the
// local-context path and the waits that have no answer.
const Row specialRows[] = {
    { "GroupSendError7", Kind::Group, {}, R"("groupLeader": { "endpoint": "G1" }, "send": { "sendError": 7 })",
        { 7, 0, {} },
        { "groupLeaderEndpoint", "localReceiverPairingIdentity", "connectExternalDevice", "sendCommand:player@lounge",
            "removeActiveSystemEndpoint(G1)" },
        0 },
    { "GroupLegacyThenHandled", Kind::Group, {},
        R"("groupLeader": { "endpoint": "G1" }, "send": { "statuses": [3, 0] })",
        { 0, 0, std::vector<uint32_t> { 3, 0 } },
        { "groupLeaderEndpoint", "localReceiverPairingIdentity", "connectExternalDevice", "sendCommand:player@lounge",
            "setActiveSystemEndpoint(G1)" },
        0 },
    { "EndpointWithoutOrigin", Kind::Group, {},
        R"("endpoints": [ { "identifier": "G1", "devices": ["L"], "externalDevice": {} } ], "groupLeader": { "endpoint": "G1" })",
        { 6, 0, {} },
        { "groupLeaderEndpoint", "localReceiverPairingIdentity", "connectExternalDevice",
            "removeActiveSystemEndpoint(G1)" },
        0 },
    { "GroupingOneDeviceStopsPrimary", Kind::Devices, { "A" }, R"("send": { "statuses": [0], "error": 0 })",
        { 0, 6, std::vector<uint32_t> { 0 } },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "groupDevicesAndSendCommand" }, 0 },
    { "GroupingTwoDevicesCode0", Kind::Devices, { "A", "B" }, R"("send": { "statuses": [0], "error": 0 })",
        { 0, 0, std::vector<uint32_t> { 0 } },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "groupDevicesAndSendCommand" }, 0 },
    { "GroupingStopsSilentPrimary", Kind::Devices, { "A", "B" }, R"("send": { "statuses": [0], "error": 200 })",
        { 0, 7, std::vector<uint32_t> { 0 } },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "groupDevicesAndSendCommand" }, 0 },
    { "GroupingUnlistedCode", Kind::Devices, { "A", "B" }, R"("send": { "statuses": [0], "error": 5 })",
        { 2, 0, std::vector<uint32_t> { 0 } },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "groupDevicesAndSendCommand",
            "removeActiveSystemEndpoint(<null>)" },
        0 },
    { "GroupingErrorOfAnotherDomain", Kind::Devices, { "A", "B" },
        R"("send": { "statuses": [0], "error": { "domain": "Elsewhere", "code": 5 } })",
        { 0, 0, std::vector<uint32_t> { 0 } },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "groupDevicesAndSendCommand" }, 0 },
    { "TwoOfThreeDevicesFound", Kind::Devices, { "A", "B", "Z" }, "", { 2, 0, {} },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "removeActiveSystemEndpoint(<null>)" }, 0 },
    { "NoControllableDeviceRoutesLocally", Kind::Devices, { "Q" }, "", { 0, 0, std::vector<uint32_t> { 0 } },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "removeActiveSystemEndpoint(<null>)",
            "setAudioSessionCategory", "reconnaissanceSearch", "setSharedAudioPresentationOutputDevices",
            "sendCommand:player@local" },
        0 },
    { "NoControllableDeviceAndNoContext", Kind::Devices, { "Q" }, R"("sharedAudioPresentation": { "error": 3 })",
        { 2, 0, {} },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "removeActiveSystemEndpoint(<null>)",
            "setAudioSessionCategory", "reconnaissanceSearch", "setSharedAudioPresentationOutputDevices" },
        0 },
    { "LocalDeviceRequested", Kind::Devices, { "A", "LOCAL-PAIR" }, "", { 0, 0, std::vector<uint32_t> { 0 } },
        { "localReceiverPairingIdentity", "setAudioSessionCategory", "reconnaissanceSearch",
            "setSharedAudioPresentationOutputDevices", "sendCommand:player@local" },
        0 },
    { "LocalDeviceRequestedAndContextFails", Kind::Devices, { "LOCAL-PAIR" },
        R"("sharedAudioPresentation": { "error": 3 })", { 2, 0, {} },
        { "localReceiverPairingIdentity", "setAudioSessionCategory", "reconnaissanceSearch",
            "setSharedAudioPresentationOutputDevices" },
        0 },
    { "LocalDeviceRequestedAndSearchFails", Kind::Devices, { "LOCAL-PAIR" }, R"("search": { "error": 4 })",
        { 2, 0, {} }, { "localReceiverPairingIdentity", "setAudioSessionCategory", "reconnaissanceSearch" }, 0 },
    { "SilentGroupLeaderMeansNone", Kind::Local, {}, R"("groupLeader": { "silent": true })",
        { 0, 0, std::vector<uint32_t> { 0 } },
        { "groupLeaderEndpoint", "localReceiverPairingIdentity", "sendCommand:player@local" }, 5 },
    { "GroupLeaderErrorMeansNone", Kind::Local, {}, R"("groupLeader": { "error": 9 })",
        { 0, 0, std::vector<uint32_t> { 0 } },
        { "groupLeaderEndpoint", "localReceiverPairingIdentity", "sendCommand:player@local" }, 0 },
    { "SilentPairingIdentity", Kind::Devices, { "A", "LOCAL-PAIR" },
        R"("pairingIdentity": { "silent": true }, "send": { "to": "group", "statuses": [0] })", { 2, 0, {} },
        { "localReceiverPairingIdentity", "reconnaissanceSearch", "removeActiveSystemEndpoint(<null>)" }, 5 },
    { "UnreachableEndpointConnection", Kind::Group, {},
        R"("endpoints": [ { "identifier": "G1", "devices": ["L"], "externalDevice": { "origin": "lounge", "connection": "silent" } } ],
           "groupLeader": { "endpoint": "G1" })",
        { 0, 0, std::vector<uint32_t> { 0 } },
        { "groupLeaderEndpoint", "localReceiverPairingIdentity", "connectExternalDevice", "sendCommand:player@lounge",
            "setActiveSystemEndpoint(G1)" },
        5 },
};

// Runs the special rows. Some turn on the UIDs: with LOCAL-PAIR among them the local pairing
// identity matches, and the send goes through the shared audio context to the local player. If
// that identity stays silent, LOCAL-PAIR is an ordinary UID that is not found, so the send fails
// with 2 after 5 seconds. A, B and Z give 2 as well, with nothing sent to the two devices that do
// exist.
class RoutedSendOutcomes : public RoutedSend, public ::testing::WithParamInterface<Row> { };

// Grouping codes change the triple and not the statuses: code 0 gives assistant error 6 for one
// device but 0 for two, 200 gives 7, and 5 gives send error 2 beside a status of [0]. An error
// from another domain is ignored. An endpoint connection that never answers costs 5 seconds, yet
// the command is still sent and may succeed.
TEST_P(RoutedSendOutcomes, GivesTheTripleAndTheCalls)
{
    auto& row = GetParam();
    std::string scenario = row.scenario;
    // A row may replace the endpoints of the shared world.
    if (scenario.find("\"endpoints\"") != std::string::npos) {
        // Adding these rows to the shared world would put the key "endpoints" in one object twice,
        // so a smaller world with just L is built around them.
        load(std::string(R"({ "pairingIdentity": { "value": "LOCAL-PAIR" },
            "devices": [ { "uid": "L", "name": "Lounge", "groupLeader": true } ], )")
            + scenario + "}");
    } else {
        load(world(scenario));
    }
    // The row's kind is not read here. A group row reaches G1 through the "groupLeader" field of
    // its scenario.
    auto destination = podcastsDestination(row.uids);
    auto run = sendQueue(destination);

    EXPECT_EQ(run.completions, 1);
    EXPECT_EQ(run.triple, row.expected);
    EXPECT_THAT(calls(), ElementsAreArray(row.calls));
    EXPECT_NEAR(run.elapsed, row.elapsed, 0.01);
}

// The row name alone is the test name, so each special row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Outcomes, RoutedSendOutcomes, ::testing::ValuesIn(specialRows),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutedSend, OptionsCarryTheQueueTheContextAndTheInterfaceIdentifier)
{
    load(world(""));
    pf::Dictionary callerOptions { { "Mine", 1 } };
    // Watches the queue without keeping it alive.
    std::weak_ptr<pf::SystemAppPlaybackQueue> watched;
    bool queueGoneAtCompletion = false;
    runOffMain([&] {
        auto queue = makeQueue();
        watched = queue;
        // The queue is moved in, so the test holds no reference of its own and the weak pointer
        // expires once the sender lets go, which has to happen before the completion runs.
        MTAssistantSendPlaybackQueueToDestination(std::move(queue), podcastsDestination(), "ref-7",
            [&](uint32_t, int64_t, const MTAssistantReturnStatuses&) { queueGoneAtCompletion = watched.expired(); });
        MTAssistantSendCommandToDestination(pf::NowPlayingCommandPause, callerOptions, podcastsDestination());
    });
    EXPECT_TRUE(queueGoneAtCompletion);
    // The interface identifier is added to what is sent and not to the caller's dictionary, which
    // still has its single entry.
    EXPECT_EQ(callerOptions.size(), 1u);

    auto record = pf::NowPlayingService::shared().record();
    std::vector<pf::Dictionary> sends;
    // The record mixes sends with other calls such as the group leader lookup, so the sends are
    // picked out first, in their order.
    for (auto& entry : record) {
        if (entry.dictionaryValue()["call"].stringValue() == "sendCommand")
            sends.push_back(entry.dictionaryValue());
    }
    ASSERT_EQ(sends.size(), 2u);
    auto& setQueue = sends[0]["options"].dictionaryValue();
    EXPECT_EQ(sends[0]["command"].uint32Value(), 122u);
    // The queue goes out with send option 1, the plain pause further down with 0.
    EXPECT_EQ(sends[0]["sendOptions"].uint32Value(), 1u);
    EXPECT_EQ(setQueue[pf::NowPlayingOptionRemoteControlInterfaceIdentifier].stringValue(),
        MPAssistantRemoteControlInterfaceIdentifier);
    EXPECT_EQ(setQueue[pf::NowPlayingOptionContextIdentifier].stringValue(), "ref-7");
    // Reads the queue back from the bytes that were sent and compares it with a fresh one, as the
    // original is gone by now.
    auto sent = pf::SystemAppPlaybackQueue::fromExternalRepresentation(
        setQueue[pf::NowPlayingOptionSystemAppPlaybackQueueData].dataValue());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->queueType(), 5);
    EXPECT_EQ(sent->genericTrackIdentifiers(), makeQueue()->genericTrackIdentifiers());

    auto& pause = sends[1]["options"].dictionaryValue();
    EXPECT_EQ(sends[1]["sendOptions"].uint32Value(), 0u);
    // The caller's own entry is sent along, next to the identifier that was added.
    EXPECT_EQ(pause["Mine"].int64Value(), 1);
    EXPECT_TRUE(pause.contains(pf::NowPlayingOptionRemoteControlInterfaceIdentifier));
}

TEST_F(RoutedSend, EmptyContextAndUnencodableQueueAddNoOptions)
{
    // With encoding turned off there are no queue bytes to attach, and the empty context adds
    // nothing either. The command is still sent and answered with [0], carrying the interface
    // identifier as its one option.
    load(world(R"("encodesPlaybackQueues": false)"));
    auto run = sendQueue(podcastsDestination(), "");
    EXPECT_EQ(run.triple, (Triple { 0, 0, std::vector<uint32_t> { 0 } }));
    auto options = firstCall("sendCommand")["options"].dictionaryValue();
    EXPECT_EQ(options.keys(), std::vector<pf::String> { pf::NowPlayingOptionRemoteControlInterfaceIdentifier });
}

TEST_F(RoutedSend, AudioAccessoryPausesTheGivenDestinationFirst)
{
    // Making G1 the group leader gives the queue another target than the pause, so the recorded
    // origin tells the two sends apart.
    load(world(R"("audioAccessory": true, "groupLeader": { "endpoint": "G1" })"));
    auto run = sendQueue(podcastsDestination());
    EXPECT_EQ(run.triple, (Triple { 0, 0, std::vector<uint32_t> { 0 } }));
    // Pairs of origin and command in recorded order, which also proves that the pause went first.
    std::vector<std::pair<std::string, uint32_t>> sends;
    for (auto& entry : pf::NowPlayingService::shared().record()) {
        auto& fields = entry.dictionaryValue();
        if (fields["call"].stringValue() == "sendCommand")
            sends.emplace_back(fields["origin"].stringValue().utf8(), fields["command"].uint32Value());
    }
    // The pause goes to the podcast app here, the queue to the group leader.
    EXPECT_EQ(sends, (std::vector<std::pair<std::string, uint32_t>> { { "local", 1 }, { "lounge", 122 } }));
}

TEST_F(RoutedSend, LateContextAnswerStartsNoSendAfterTheCallerWasAnswered)
{
    // The context answers at 6 seconds, one second after the caller has been given send error 2.
    load(world(R"("sharedAudioPresentation": { "delay": 6 })"));
    auto run = sendQueue(podcastsDestination({ "LOCAL-PAIR" }));
    EXPECT_EQ(run.triple, (Triple { 2, 0, {} }));
    EXPECT_NEAR(run.elapsed, 5, 0.01);
    // Runs on well past the late answer. Without this the check below would pass simply because
    // the answer had not come yet.
    pf::testing::runMainUntil([] { return false; }, 10);
    for (auto& call : calls())
        EXPECT_NE(call, "sendCommand:player@local");
}

TEST_F(RoutedSend, LocalSendHelperReportsSendErrorsAndTimeOuts)
{
    // The rules are used in turn: the first serves one send and is spent, so the second, identical
    // command meets silence.
    load(world(R"("send": [ { "times": 1, "sendError": 4 }, { "silent": true } ])"));
    MPAssistantSendCommandResultRef refused, unanswered;
    runOffMain([&] {
        refused = MPAssistantSendCommandToLocalDestination(1, {}, podcastsDestination());
        unanswered = MPAssistantSendCommandToLocalDestination(1, {}, podcastsDestination());
    });
    // A refused send gives code 5 with the service's own error, here 4, in the user info. Running
    // out of time gives code 0 and no statuses.
    EXPECT_EQ(refused->error()->code(), 5);
    EXPECT_EQ(refused->error()->userInfo()[MTAssistantRemlinkSendCommandErrorCodeUserInfoKey].uint32Value(), 4u);
    EXPECT_EQ(unanswered->error()->code(), 0);
    EXPECT_FALSE(unanswered->returnStatuses());
}

TEST(MTAssistantStatusReaders, ReadStatusArrays)
{
    using Statuses = std::vector<uint32_t>;
    // The result is a present list even when it has no entries; the absent case is tested
    // separately with nullopt.
    auto array = [](const Statuses& statuses) {
        pf::Array list;
        for (auto status : statuses)
            list.push_back(status);
        return MTAssistantReturnStatuses(list);
    };
    struct Case {
        Statuses statuses;
        bool containsSuccess;
        uint32_t firstNonLegacy;
    };
    // Status 3 is the legacy one that is passed over. In { 3, 5, 0 } the first other status is 5,
    // while the 0 at the end still counts as a success. An empty list and one of just 3s both give
    // 0.
    const Case cases[] = { { {}, false, 0 }, { { 3, 3 }, false, 0 }, { { 3, 5, 0 }, true, 5 }, { { 7 }, false, 7 } };
    for (auto& item : cases) {
        EXPECT_EQ(MTAssistantRemlinkContainsSuccessfulStatus(array(item.statuses)), item.containsSuccess);
        EXPECT_EQ(MTAssistantGetFirstNonLegacyStatus(array(item.statuses)), item.firstNonLegacy);
    }
    EXPECT_FALSE(MTAssistantRemlinkContainsSuccessfulStatus(std::nullopt));

    struct Mapping {
        Statuses statuses;
        int64_t assistantError;
        int64_t code;
    };
    // A failing status outranks the assistant error: { 1 } with 7 gives the code for the missing
    // item. With no failing status the assistant error decides, so { 0, 3 } with 7 and an empty
    // list with 6 give the two stopped-playback codes, while 5 has none and gives 0. Statuses
    // without a code of their own give -1, as in the first row.
    const Mapping mappings[] = {
        { { 7, 102, 1 }, 0, -1 },
        { { 1 }, 7, pf::AssistantItemDoesNotExistInLibraryErrorCode },
        { { 5, 20 }, 0, pf::AssistantAudioPlaybackDeviceNotFoundErrorCode },
        { { 100 }, 0, pf::AssistantAdvertisementSkipErrorCode },
        { { 101, 2 }, 0, pf::AssistantCannotSetQueueManuallyCuratedUpNextErrorCode },
        { { 0, 3 }, 7, pf::AssistantRemoteCommandCausedSilentPrimaryToStopPlaybackErrorCode },
        { {}, 6, pf::AssistantRemoteCommandCausedPrimaryToStopPlaybackErrorCode },
        { { 0 }, 5, 0 },
    };
    for (auto& item : mappings)
        EXPECT_EQ(MTAssistantSAMPErrorCodeFromReturnStatuses(array(item.statuses), item.assistantError), item.code);
}

class EndpointConnection : public RoutingFixture { };

TEST_F(EndpointConnection, ConnectsOnlyWhenTheDeviceSaysSo)
{
    // Four endpoints, each with a different way to answer a connection: one accepts, one reports
    // failure, one never replies and one has no external device.
    load(R"({ "devices": [ { "uid": "A" }, { "uid": "L", "groupLeader": true } ],
      "endpoints": [
        { "identifier": "ok", "devices": ["A", "L"], "externalDevice": { "origin": "o" } },
        { "identifier": "refuses", "devices": ["L"], "externalDevice": { "origin": "o", "connection": "failed" } },
        { "identifier": "silent", "devices": ["A", "L"], "proxyGroupPlayer": true,
          "externalDevice": { "origin": "o", "connection": "silent" } },
        { "identifier": "bare", "devices": ["A", "L"] } ] })");
    auto& service = pf::NowPlayingService::shared();
    std::vector<bool> connected;
    double elapsed = runOffMain([&] {
        for (auto* name : { "ok", "refuses", "silent", "bare" })
            connected.push_back(MTAssistantConnectToEndpoint(service.endpointWithIdentifier(name)));
    });
    EXPECT_EQ(connected, (std::vector<bool> { true, false, false, false }));
    // The 5 seconds come from the silent endpoint alone; the other three are settled without a
    // wait.
    EXPECT_NEAR(elapsed, 5, 0.01);

    struct Case {
        const char* endpoint;
        std::vector<pf::String> uids;
        int arrangement;
    };
    // Asking for both devices gives 0, and for the one that is not the leader 1. Asking for the
    // leader L alone depends on the endpoint: 3 for "ok", but 2 for the silent proxy group player
    // and for the endpoint without an external device.
    const Case cases[] = {
        { "ok", { "A", "L" }, 0 },
        { "ok", { "A" }, 1 },
        { "ok", { "L" }, 3 },
        { "silent", { "L" }, 2 },
        { "bare", { "L" }, 2 },
    };
    std::vector<int> arrangements;
    runOffMain([&] {
        for (auto& item : cases)
            arrangements.push_back(
                _MPAssistantDetermineEndpointArrangement(service.endpointWithIdentifier(item.endpoint), item.uids));
    });
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(arrangements[i], cases[i].arrangement) << cases[i].endpoint;
    // L is the sole device here and leads a group; that the endpoint refuses connections does not
    // matter to this question.
    EXPECT_TRUE(_MPAssistantIsAnyDeviceAGroupLeader(service.endpointWithIdentifier("refuses")));
}

class ApplicationSends : public RoutingFixture { };

TEST_F(ApplicationSends, ReachTheSystemMediaAndNowPlayingApplications)
{
    load(R"({ "systemMediaApplication": "com.vornel.Tunes",
      "send": [ { "to": "application", "sendError": 3 }, { "to": "nowPlaying", "statuses": [0, 3] } ] })");
    // Atomic because nothing here ties the media callback to the main thread. It is set after
    // mediaError, so once the main thread sees it as true the error can be read as well.
    std::atomic<bool> mediaDone { false };
    uint32_t mediaError = 0;
    bool nowPlayingOnMain = false;
    size_t nowPlayingStatuses = 0;
    MTAssistantSendCommandToSystemMediaApp(19, {}, [&](uint32_t sendError, const pf::Array&) {
        mediaError = sendError;
        mediaDone = true;
    });
    MTAssistantSendCommandToNowPlayingApp(1, {}, [&](uint32_t, const pf::Array& statuses) {
        // Records the thread of the callback. The plain variables beside it rely on that being the
        // main thread, which also polls them below.
        nowPlayingOnMain = pf::dispatch::Queue::isMainThread();
        nowPlayingStatuses = statuses.size();
    });
    // Waits for both callbacks, which write to locals of this test by reference, and gives up
    // after 5 seconds.
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return mediaDone && nowPlayingStatuses; }, 5));
    EXPECT_EQ(mediaError, 3u);
    EXPECT_TRUE(nowPlayingOnMain);
    EXPECT_EQ(nowPlayingStatuses, 2u);
    auto media = firstCall("sendCommand");
    EXPECT_EQ(media["bundle"].stringValue(), "com.vornel.Tunes");
    EXPECT_EQ(media["flags"].uint32Value(), 1u);

    // Starts a new scenario without a named application; the older music application now stands in
    // as the system media application, and the first send recorded after this load shows its
    // bundle.
    load(R"({ "olderMusicApplicationIsSystemMediaApplication": true })");
    MTAssistantSendCommandToSystemMediaApp(1, {});
    // The call above has no completion to wait for, so the main queue is run until idle before the
    // record is read.
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(firstCall("sendCommand")["bundle"].stringValue(), "com.vornel.mobileipod");
}

} // namespace

namespace {

// The host's demo scenario: the request's hashed route UID names the kitchen speaker, which gets the queue.
TEST_F(RoutedSend, HostScenarioSendsTheQueueToTheNamedDevice)
{
    // The scenario files are found through this variable. If it is not set the test fails here
    // instead of being skipped.
    const char* sourceDir = std::getenv("VOXLET_SOURCE_DIR");
    ASSERT_TRUE(sourceDir);
    std::string folder = std::string(sourceDir) + "/tools/voxlet-host/scenarios/";
    pf::ErrorRef error;
    pf::Value scenario = pf::JSONReader::readFile(pf::String(folder + "play-on-named-device.json"), &error);
    ASSERT_FALSE(error);
    ASSERT_TRUE(pf::NowPlayingService::shared().load(scenario, &error));
    // The scenario file also sets up the security connection. This must be in place before the
    // request's tokens are decoded below.
    ASSERT_TRUE(pf::SecurityConnection::configure(scenario.dictionaryValue()["securityConnection"], &error));
    pf::Value request = pf::JSONReader::readFile(pf::String(folder + "play-on-named-device.request.json"), &error);
    ASSERT_FALSE(error);
    std::vector<pf::String> hashed;
    for (auto& token : request.dictionaryValue()["hashedRouteUIDs"].arrayValue())
        hashed.push_back(token.stringValue());

    MTAssistantRemoteControlDestinationRef destination;
    // Decodes the tokens and puts the plain UIDs into a podcasts destination, as the host does
    // with a request.
    runOffMain([&] { destination = MPAssistantUtilitiesWrapper::createRemoteControlDestination(hashed); });
    ASSERT_TRUE(destination->outputDeviceUIDs());
    EXPECT_EQ(*destination->outputDeviceUIDs(), std::vector<pf::String> { "KITCHEN-SPEAKER-UID" });

    auto run = sendQueue(destination);
    EXPECT_EQ(run.triple, (Triple { 0, 0, std::vector<uint32_t> { 0 } }));
    // The decoded UID must be the one device in the grouping call, and the command the same 122
    // that the other queue sends use.
    auto grouped = firstCall("groupDevicesAndSendCommand");
    EXPECT_EQ(grouped["devices"], pf::Value(pf::Array { "KITCHEN-SPEAKER-UID" }));
    EXPECT_EQ(grouped["command"].uint32Value(), 122u);
}

} // namespace
