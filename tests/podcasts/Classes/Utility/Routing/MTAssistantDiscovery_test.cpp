/*
 * Checks how hashed route tokens turn into device UIDs and destinations, how devices and endpoints
 * are searched for, how URL data is encoded and when the network counts as available. Calls that
 * may wait run through runOffMain, whose returned duration is compared with the expected wait.
 * Scenarios are JSON: load feeds the now-playing service and configure the security connection,
 * and both must come before the call under test. What the service was asked is then read back from
 * its record, so a test can check the request as well as the result.
 */
#include "RoutingFixture.h"
#include "platform/device/CellularDataSettings.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantUtilities.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

std::vector<pf::String> keys(const pf::Dictionary& dictionary)
{
    return dictionary.keys();
}

// Keeps order and repeats, so a test can see an endpoint that was found twice.
std::vector<std::string> identifiers(const pf::NowPlayingEndpoints& endpoints)
{
    std::vector<std::string> list;
    for (auto& endpoint : endpoints)
        list.push_back(endpoint->identifier().utf8());
    return list;
}

class RouteIdentifiers : public RoutingFixture {
protected:
    // Builds the expected token straight from the connection's transform plus base64, so
    // expectations do not rest on MTAssistantEncodeHashedRouteUIDs.
    static pf::String token(const char* uid)
    {
        return pf::SecurityConnection::transform(pf::Data::fromBytes(uid), pf::SecurityConnection::Encode)
            .base64EncodedString();
    }
    // A failed assertion here leaves just this helper; the calling test is marked failed but runs
    // on.
    void configure(const char* scenario) { ASSERT_TRUE(pf::SecurityConnection::configure(json(scenario))); }
};

TEST_F(RouteIdentifiers, EncodeAndDecodeRoundTrip)
{
    std::vector<pf::String> hashed;
    pf::Dictionary decoded;
    runOffMain([&] {
        hashed = MTAssistantEncodeHashedRouteUIDs({ "kitchen-uid", "den-uid" });
        decoded = MTAssistantDecodeHashedRouteUIDs(hashed);
    });
    ASSERT_EQ(hashed.size(), 2u);
    EXPECT_NE(hashed[0], "kitchen-uid");
    EXPECT_EQ(hashed[0], token("kitchen-uid"));
    // The decoded dictionary maps each plain UID to the token it came from, in the order of the
    // tokens.
    EXPECT_THAT(keys(decoded), ElementsAre("kitchen-uid", "den-uid"));
    EXPECT_EQ(decoded["den-uid"].stringValue(), hashed[1]);
}

TEST_F(RouteIdentifiers, UndecodableTokensAreLeftOut)
{
    pf::String good = token("kitchen-uid");
    std::string tampered = good.utf8();
    // Swapping one base64 letter for another keeps the text valid base64 but changes the bytes, so
    // this token gets past base64 decoding and has to be turned down later.
    tampered[3] = tampered[3] == 'A' ? 'B' : 'A';
    pf::Dictionary decoded;
    // The good token comes last, which shows that a bad one does not end the decoding of those
    // after it.
    runOffMain([&] { decoded = MTAssistantDecodeHashedRouteUIDs({ "not base64!", pf::String(tampered), good }); });
    EXPECT_THAT(keys(decoded), ElementsAre("kitchen-uid"));
}

TEST_F(RouteIdentifiers, ConnectionThatIsAbsentSilentLateOrFailingGivesWhatCameInTime)
{
    struct Case {
        const char* scenario;
        double elapsed;
    };
    // The elapsed value is for one call. A delay of 6 outlasts the 5 second wait and so counts as
    // silence, while an outright failure ends the wait at once.
    const Case cases[] = {
        { R"({ "present": false })", 5 },
        { R"({ "answers": "silent" })", 5 },
        { R"({ "delay": 6 })", 5 },
        { R"({ "answers": "fail" })", 0 },
    };
    for (auto& item : cases) {
        SCOPED_TRACE(item.scenario);
        // Made before configure, so the token does not depend on the connection behaviour of the
        // case.
        pf::String hashed = token("kitchen-uid");
        configure(item.scenario);
        pf::Dictionary decoded;
        std::vector<pf::String> encoded;
        double elapsed = runOffMain([&] { decoded = MTAssistantDecodeHashedRouteUIDs({ hashed }); });
        elapsed += runOffMain([&] { encoded = MTAssistantEncodeHashedRouteUIDs({ "kitchen-uid" }); });
        EXPECT_TRUE(decoded.isEmpty());
        EXPECT_TRUE(encoded.empty());
        // Decoding and encoding each wait for themselves: a silent connection costs 5 + 5 = 10
        // seconds.
        EXPECT_NEAR(elapsed, 2 * item.elapsed, 0.01);
        // The condition never holds, so the main queue runs for 10 more seconds and the answer
        // delayed by 6 can arrive after its caller has given up, while this case's variables still
        // exist.
        pf::testing::runMainUntil([] { return false; }, 10);
    }
}

TEST_F(RouteIdentifiers, EmptyInputDecodesAtOnceToThePodcastsDestination)
{
    MTAssistantRemoteControlDestinationRef destination;
    double elapsed = runOffMain([&] { destination = MPAssistantUtilitiesWrapper::createRemoteControlDestination({}); });
    // No wait at all, and the empty record below confirms that the connection was not asked.
    EXPECT_EQ(elapsed, 0);
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->appBundleID(), "com.vornel.podcasts");
    ASSERT_TRUE(destination->outputDeviceUIDs());
    // The list is present but empty, which differs from a destination that has no list.
    EXPECT_TRUE(destination->outputDeviceUIDs()->empty());
    EXPECT_TRUE(pf::SecurityConnection::record().empty());
}

TEST_F(RouteIdentifiers, DestinationsResolveFromTokens)
{
    auto given = MTAssistantRemoteControlDestination::watchRadioApplicationDestination();
    MTAssistantRemoteControlDestinationRef resolved, forOther, forEmpty, passedThrough;
    runOffMain([&] {
        resolved = MTAssistantCreateRemoteControlDestination({ token("A") });
        forOther = MPAssistantCreateRemoteControlDestinationForBundleIdentifier({ token("B") }, "com.example.other");
        // An empty bundle identifier falls back to the podcasts application, unlike the named one
        // above.
        forEmpty = MPAssistantCreateRemoteControlDestinationForBundleIdentifier({ token("B") }, "");
        // A destination that is already given comes back as the same object, and the token beside
        // it is not used.
        passedThrough = MPAssistantCreateResolvedDestination(nullptr, { token("C") }, 0, given);
    });
    EXPECT_THAT(*resolved->outputDeviceUIDs(), ElementsAre("A"));
    EXPECT_EQ(forOther->appBundleID(), "com.example.other");
    EXPECT_THAT(*forOther->outputDeviceUIDs(), ElementsAre("B"));
    EXPECT_EQ(forEmpty->appBundleID(), "com.vornel.podcasts");
    EXPECT_THAT(*forEmpty->outputDeviceUIDs(), ElementsAre("B"));
    EXPECT_EQ(passedThrough, given);
}

TEST(MTAssistantURLData, RoundTripsAndRefusesMalformedText)
{
    // In standard base64 these bytes read "+/8APj8=", so they bring in the plus, slash and equals
    // signs that have a meaning of their own in URLs. The zero byte shows that data is not cut
    // short there.
    pf::Data bytes(std::vector<uint8_t> { 0xfb, 0xff, 0x00, 0x3e, 0x3f });
    pf::String encoded = MTAssistantEncodeURLData(bytes);
    EXPECT_EQ(MTAssistantDecodeURLData(encoded), bytes);
    EXPECT_TRUE(MTAssistantDecodeURLData("not*base64").isNull());
    // Broken percent escapes give null data, just like characters outside the base64 alphabet.
    EXPECT_TRUE(MTAssistantDecodeURLData("%zz").isNull());
}

// A is in both E1 and E2, and the group leader C is in E2 alone. Discovery reports E1 after 1
// second and three endpoints at 2 seconds, both counted from the start of the session.
class Discovery : public RoutingFixture {
protected:
    void SetUp() override
    {
        RoutingFixture::SetUp();
        load(R"({
          "devices": [ { "uid": "A" }, { "uid": "B" }, { "uid": "C", "groupLeader": true }, { "uid": "D" } ],
          "endpoints": [
            { "identifier": "E1", "devices": ["A", "B"] },
            { "identifier": "E2", "devices": ["A", "C"] },
            { "identifier": "E3", "devices": ["D"] } ],
          "discovery": [ { "delay": 1, "endpoints": ["E1"] }, { "delay": 2, "endpoints": ["E2", "E1", "E3"] } ] })");
    }
};

TEST_F(Discovery, DevicesFromEndpointsTakeEachUIDOnce)
{
    auto& service = pf::NowPlayingService::shared();
    auto devices = MTAssistantCopyOutputDevicesMatchingUIDsFromEndpoints(
        { service.endpointWithIdentifier("E1"), service.endpointWithIdentifier("E2") }, { "A", "C" });
    ASSERT_EQ(devices.size(), 2u);
    // A is also in E2, but the first endpoint that holds it supplies the device, so the result has
    // two entries and not three.
    EXPECT_EQ(devices[0], service.endpointWithIdentifier("E1")->outputDevices()[0]);
    EXPECT_EQ(devices[1]->uid(), "C");
    EXPECT_TRUE(pf::NowPlayingService::shared().record().empty());
}

TEST_F(Discovery, SearchHandsBackDevicesAndEndpoint)
{
    pf::OutputDevices devices, missing;
    pf::NowPlayingEndpointRef endpoint;
    runOffMain([&] {
        devices = MPAssistantUtilitiesWrapper::copyOutputDevicesMatchingUIDs({ "D", "Z" }, 1);
        missing = MTAssistantCopyOutputDevicesMatchingUIDs({ "B" }, 8, true, &endpoint);
    });
    // Z is unknown to the scenario and is dropped without failing the search for D.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->uid(), "D");
    EXPECT_EQ(endpoint->identifier(), "E1");
    auto search = firstCall("reconnaissanceSearch");
    EXPECT_EQ(search["features"].uint32Value(), 1u);
    EXPECT_EQ(search["timeout"].doubleValue(), 5.0);
    EXPECT_FALSE(search["waitForUnanimousEndpoints"].boolValue());

    // Loading again replaces the world. The endpoint variable still holds E1 from the earlier
    // search, so the check below shows that a search without an answer clears it.
    load(R"({ "devices": [ { "uid": "A" } ], "search": { "silent": true } })");
    double elapsed
        = runOffMain([&] { devices = MTAssistantCopyOutputDevicesMatchingUIDs({ "A" }, 8, false, &endpoint); });
    EXPECT_TRUE(devices.empty());
    EXPECT_FALSE(endpoint);
    EXPECT_NEAR(elapsed, 5, 0.01);
}

TEST_F(Discovery, EndpointsAccumulateAcrossCallbacksAndNameTheGroup)
{
    pf::NowPlayingEndpoints found;
    pf::NowPlayingEndpointRef group;
    double elapsed = runOffMain([&] { found = MTAssistantCopyEndpointsMatchingUIDs({ "A", "C" }, 8, &group); });
    // E1 matches A in the first callback; in the second E2 alone holds A and the group leader C.
    EXPECT_EQ(identifiers(found), (std::vector<std::string> { "E1", "E2" }));
    EXPECT_EQ(group, pf::NowPlayingService::shared().endpointWithIdentifier("E2"));
    // The search ends at the second callback, once the group is known, instead of using up its 5
    // seconds.
    EXPECT_NEAR(elapsed, 2, 0.01);
    EXPECT_FALSE(firstCall("endDiscoverySession").isEmpty());
}

TEST_F(Discovery, EndpointSearchTimesOutWithWhatItFound)
{
    pf::NowPlayingEndpoints found;
    pf::NowPlayingEndpointRef group;
    double elapsed = runOffMain([&] { found = MTAssistantCopyEndpointsMatchingUIDs({ "B", "D", "Z" }, 1, &group); });
    // B matches E1 in both callbacks and repeats are kept; D adds E3, and E2 holds neither. Z
    // never turns up, so the search runs its full 5 seconds.
    EXPECT_EQ(identifiers(found), (std::vector<std::string> { "E1", "E1", "E3" }));
    EXPECT_FALSE(group);
    EXPECT_NEAR(elapsed, 5, 0.01);
    EXPECT_EQ(firstCall("setDiscoveryMode")["targetAudioSession"].uint32Value(),
        pf::AuxiliaryAudioSession::shared().opaqueSessionID());
}

TEST(MTAssistantNetwork, WiFiOrCellularWithStreamingAllowed)
{
    auto& settings = pf::CellularDataSettings::shared();
    struct Case {
        int64_t networkType;
        bool streamingAllowed;
        bool available;
    };
    // WiFi is enough even with streaming disallowed, type 3 follows the streaming setting, and
    // having no network wins over a setting that allows streaming.
    const Case cases[] = {
        { pf::CellularDataSettings::NetworkTypeWiFi, false, true },
        { 3, true, true },
        { 3, false, false },
        { pf::CellularDataSettings::NetworkTypeNone, true, false },
    };
    for (auto& item : cases) {
        settings.setNetworkType(item.networkType);
        settings.setMusicStreamingOverCellularAllowed(item.streamingAllowed);
        EXPECT_EQ(MTAssistantIsWiFiOrCellularDataAvailable(), item.available) << item.networkType;
    }
    // The settings object is shared by the whole process, so the values set here must not reach
    // later tests.
    settings.reset();
}

} // namespace
