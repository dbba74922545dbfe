#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/nowplaying/NowPlayingEndpoint.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantRemoteControlDestination.h"

#include <vector>

// Finding output devices and endpoints, hashed route identifiers and destination resolution.

// The output devices a reconnaissance search finds for the UIDs. When outEndpoint is given it receives the endpoint
// the search answered (the caller then holds it).
pf::OutputDevices MTAssistantCopyOutputDevicesMatchingUIDs(const std::vector<pf::String>& uids, uint32_t features,
    bool waitForUnanimous, pf::NowPlayingEndpointRef* outEndpoint = nullptr);
// The requested devices among the endpoints' devices, in walking order, each UID once; asks the service nothing.
pf::OutputDevices MTAssistantCopyOutputDevicesMatchingUIDsFromEndpoints(
    const pf::NowPlayingEndpoints&, const std::vector<pf::String>& uids);
// The endpoints a discovery session reports as holding requested devices (an endpoint may appear more than once);
// outGroupEndpoint receives the endpoint that alone holds every requested device with a group leader among them.
pf::NowPlayingEndpoints MTAssistantCopyEndpointsMatchingUIDs(
    const std::vector<pf::String>& uids, uint32_t features, pf::NowPlayingEndpointRef* outGroupEndpoint = nullptr);

// Base64 tokens of the UIDs made by the assistant's security connection, in the order the answers came; what was
// answered within 5 s.
std::vector<pf::String> MTAssistantEncodeHashedRouteUIDs(const std::vector<pf::String>& uids);
// Decoded UID -> the token it came from, for the tokens answered within 5 s; undecodable tokens are left out.
pf::Dictionary MTAssistantDecodeHashedRouteUIDs(const std::vector<pf::String>& hashedUIDs);

// Base64 of the data, percent-encoded for a URL path.
pf::String MTAssistantEncodeURLData(const pf::Data&);
// Null when the percent encoding or the base64 is malformed.
pf::Data MTAssistantDecodeURLData(const pf::String&);

// The given destination, or else the podcast app's mutable destination routed to the decoded hashed UIDs. The first
// and third arguments are not used.
MTAssistantRemoteControlDestinationRef MPAssistantCreateResolvedDestination(const pf::ObjectRef& unused,
    const std::vector<pf::String>& hashedUIDs, int64_t unusedFlag, MTAssistantRemoteControlDestinationRef destination);
MTAssistantRemoteControlDestinationRef MTAssistantCreateRemoteControlDestination(
    const std::vector<pf::String>& hashedUIDs);
// A destination of the given application routed to the decoded hashed UIDs; the podcast app's when the identifier
// is empty.
MTAssistantRemoteControlDestinationRef MPAssistantCreateRemoteControlDestinationForBundleIdentifier(
    const std::vector<pf::String>& hashedUIDs, const pf::String& bundleIdentifier);

// Wi-Fi, or a cellular network over which music may stream.
bool MTAssistantIsWiFiOrCellularDataAvailable();
