/*
 * Runs the assistant command helpers against a now-playing service scripted with JSON scenarios.
 * load() supplies devices, endpoints and replies, a command then runs, and the tests check both
 * the result handed to its completion and the calls recorded on the way, looked up with
 * firstCall(). Commands that may complete on another queue go through await(), while the rest are
 * checked as soon as they return. SetUp loads a default scenario, and some tests replace it with
 * their own.
 */
#include "RoutingFixture.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantUtilities.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

class SmallCommands : public RoutingFixture {
protected:
    void SetUp() override
    {
        RoutingFixture::SetUp();
        // Each device leads to a different outcome: A's endpoint has an external device with an
        // origin, B's external device lacks the origin, and C's endpoint has no external device.
        load(R"({
          "devices": [ { "uid": "A" }, { "uid": "B" }, { "uid": "C" } ],
          "endpoints": [
            { "identifier": "withOrigin", "devices": ["A"], "externalDevice": { "origin": "kitchen" } },
            { "identifier": "noOrigin", "devices": ["B"], "externalDevice": {} },
            { "identifier": "noDevice", "devices": ["C"] } ],
          "nowPlayingClient": { "origin": "kitchen", "clientBundle": "com.example.radio" } })");
    }

    // Builds the hashed form of a device UID that the hashed-route command takes: the transformed
    // bytes as base64 text.
    static pf::String token(const char* uid)
    {
        return pf::SecurityConnection::transform(pf::Data::fromBytes(uid), pf::SecurityConnection::Encode)
            .base64EncodedString();
    }

    // Runs a function whose completion comes on some queue; answers what the completion got.
    template <typename Result> static Result await(std::function<void(std::function<void(Result)>)> start)
    {
        // Shared ownership keeps the box alive for a completion that arrives after the wait has
        // given up. The parentheses value-initialise it, so the flag starts out false.
        auto box = std::make_shared<std::pair<std::atomic<bool>, Result>>();
        runOffMain([box, start] {
            start([box](Result result) {
                // The result must be stored before the flag is set: the waiting side reads it as
                // soon as it sees true.
                box->second = std::move(result);
                box->first = true;
            });
        });
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. If the wait runs out, the test fails and a default result is returned.
        EXPECT_TRUE(pf::testing::runMainUntil([box] { return box->first.load(); }, 60));
        return box->second;
    }

    static std::string className(const pf::Dictionary& result) { return result["class"].stringValue().utf8(); }
};

TEST_F(SmallCommands, BarebonesSendReportsTheEndpointStatus)
{
    struct Case {
        const char* uid;
        uint32_t status;
    };
    // A gives 0, B with no origin gives 6, and C with no external device gives 2.
    for (auto [uid, status] : { Case { "A", 0 }, Case { "B", 6 }, Case { "C", 2 } }) {
        auto destination = MTAssistantMutableRemoteControlDestination::systemPodcastsApplicationDestination();
        destination->setOutputDeviceUIDs(std::vector<pf::String> { uid });
        auto got = await<uint32_t>([destination](auto done) {
            MPAssistantSendBarebonesCommandToDestination(122, {}, destination,
                [done](uint32_t status, int64_t assistantError, const MTAssistantReturnStatuses& statuses) {
                    // These hold for the failing cases too, so the status alone carries the
                    // outcome.
                    EXPECT_EQ(assistantError, 0);
                    EXPECT_FALSE(statuses);
                    done(status);
                });
        });
        EXPECT_EQ(got, status) << uid;
    }
    // The loop starts with A, so the first recorded send should carry the origin of A's endpoint,
    // "kitchen".
    auto sent = firstCall("sendCommand");
    EXPECT_EQ(sent["origin"].stringValue(), "kitchen");
    EXPECT_EQ(sent["sendOptions"].uint32Value(), 1u);
    EXPECT_EQ(firstCall("reconnaissanceSearch")["features"].uint32Value(), 0u);
}

TEST_F(SmallCommands, BarebonesSendToOneHashedUIDUsesTheAppPlayingThere)
{
    auto result = await<pf::Dictionary>(
        [](auto done) { MPAssistantSendBarebonesCommandToHashedRouteUIDs(1, {}, { token("A") }, done); });
    EXPECT_EQ(className(result), "AssistantCommandSucceeded");
    EXPECT_EQ(firstCall("nowPlayingClient")["origin"].stringValue(), "kitchen");
    // The bundle comes from the nowPlayingClient reply in the scenario, not from the caller, who
    // passes only a token.
    EXPECT_EQ(firstCall("sendCommand")["bundle"].stringValue(), "com.example.radio");

    // Same route, but the now-playing client lookup now answers with an error, and the command
    // must report failure.
    load(R"({ "devices": [ { "uid": "A" } ], "endpoints": [ { "identifier": "E", "devices": ["A"],
        "externalDevice": { "origin": "kitchen" } } ], "nowPlayingClient": { "error": 3 } })");
    result = await<pf::Dictionary>(
        [](auto done) { MPAssistantSendBarebonesCommandToHashedRouteUIDs(1, {}, { token("A") }, done); });
    EXPECT_EQ(className(result), "AssistantCommandFailed");
}

TEST_F(SmallCommands, BarebonesSendNeedsExactlyOneHashedUID)
{
    for (auto& uids : { std::vector<pf::String> {}, std::vector<pf::String> { token("A"), token("B") } }) {
        pf::Dictionary result;
        // Called without await, so the completion has to run before the call returns; otherwise
        // result would still be empty at the check below.
        MPAssistantSendBarebonesCommandToHashedRouteUIDs(
            1, {}, uids, [&](const pf::Dictionary& dictionary) { result = dictionary; });
        EXPECT_EQ(className(result), "AssistantCommandFailed");
    }
    // Neither the service nor the security connection was used, so a wrong number of UIDs is
    // turned down before any lookup.
    EXPECT_TRUE(pf::NowPlayingService::shared().record().empty());
    EXPECT_TRUE(pf::SecurityConnection::record().empty());
}

TEST_F(SmallCommands, FeedbackGoesToTheNowPlayingAppWhenSupported)
{
    struct Case {
        const char* scenario;
        std::string resultClass;
        int64_t errorCode;
        bool sent;
        bool withItemOption;
    };
    // Statuses [1] end in an error, but [3, 0] still count as success. In the last row command 21
    // is not supported, so nothing is sent and the now-playing info decides the error code. The
    // item option is expected only in the row that supplies an ItemIdentifier.
    const Case cases[] = {
        { R"({ "supportedCommands": { "commands": [21] }, "send": { "statuses": [1] } })", "AssistantCommandFailed",
            pf::AssistantCannotLikeLocalMediaEntityErrorCode, true, false },
        { R"({ "supportedCommands": { "commands": [19, 21] }, "send": { "statuses": [3, 0] },
              "nowPlayingInfo": { "info": { "IsMusicApplication": true, "ItemIdentifier": "song-1" } } })",
            "AssistantCommandSucceeded", 0, true, true },
        { R"({ "supportedCommands": { "commands": [] },
              "nowPlayingInfo": { "info": { "IsMusicApplication": true, "IsSharedRadioStation": true } } })",
            "AssistantCommandFailed", pf::AssistantCannotLikeSharedRadioStationErrorCode, false, false },
    };
    for (auto& item : cases) {
        SCOPED_TRACE(item.scenario);
        load(item.scenario);
        auto result = await<pf::Dictionary>([](auto done) { MTAssistantSendFeedbackCommand(21, done); });
        EXPECT_EQ(className(result), item.resultClass);
        EXPECT_EQ(result["errorCode"].int64Value(), item.errorCode);
        auto sent = firstCall("sendCommand");
        // An empty dictionary from firstCall means that no send was recorded.
        EXPECT_EQ(!sent.isEmpty(), item.sent);
        if (item.sent) {
            EXPECT_EQ(sent["to"].stringValue(), "nowPlaying");
            auto& options = sent["options"].dictionaryValue();
            EXPECT_EQ(options.contains(pf::NowPlayingOptionFeedbackItemIdentifier), item.withItemOption);
            // Counting the options catches extra ones: one is sent in any case, and the item
            // identifier makes it two.
            EXPECT_EQ(options.size(), item.withItemOption ? 2u : 1u);
        }
        EXPECT_FALSE(firstCall("nowPlayingInfo")["artwork"].boolValue());
    }
}

TEST_F(SmallCommands, ShuffleGoesToTheSystemMediaApplication)
{
    MTAssistantSetSystemMediaAppShuffleMode(1);
    // The send is looked up right after the call, so it must be recorded by the time the setter
    // returns.
    auto sent = firstCall("sendCommand");
    EXPECT_EQ(sent["to"].stringValue(), "application");
    EXPECT_EQ(sent["command"].uint32Value(), 26u);
    EXPECT_EQ(sent["origin"].stringValue(), "local");
    EXPECT_EQ(sent["options"].dictionaryValue()[pf::NowPlayingOptionShuffleMode].int64Value(), 1);
}

TEST_F(SmallCommands, InsertionPositionsAndDryRun)
{
    EXPECT_EQ(MTAssistantMRInsertionPositionFromArvoString("Head"), 0);
    EXPECT_EQ(MTAssistantMRInsertionPositionFromArvoString("Tail"), 1);
    EXPECT_EQ(MTAssistantMRInsertionPositionFromArvoString("Later"), 2);
    // Matching is case-sensitive, and unknown or null text falls back to 0, the same position as
    // "Head".
    EXPECT_EQ(MTAssistantMRInsertionPositionFromArvoString("tail"), 0);
    EXPECT_EQ(MTAssistantMRInsertionPositionFromArvoString(pf::String()), 0);
    EXPECT_EQ(
        MPAssistantCreateSuccessfulDryRunResponse()->dictionary()["class"].stringValue(), "AssistantCommandSucceeded");

    // Without this flag the test would pass even if the callback never ran, because the check
    // inside it would be skipped.
    bool called = false;
    MPAssistantWatchGetCompanionOriginIfAvailable([&](pf::NowPlayingOriginRef origin) {
        called = true;
        EXPECT_FALSE(origin);
    });
    EXPECT_TRUE(called);
}

} // namespace
