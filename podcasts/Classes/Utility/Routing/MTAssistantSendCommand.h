#pragma once

#include "platform/dispatch/Group.h"
#include "platform/foundation/Dictionary.h"
#include "platform/nowplaying/NowPlayingEndpoint.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantExternalDestinationResult.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantRemoteControlDestination.h"

#include <functional>

// Sending commands of the now-playing service to players, endpoints and device groups.

// (sendError: the service's send status or 2 for another routing failure, assistantError: 0, 6 or 7, statuses)
using MTAssistantSendCommandCompletion
    = std::function<void(uint32_t sendError, int64_t assistantError, const MTAssistantReturnStatuses& returnStatuses)>;
using MTAssistantApplicationSendCompletion = std::function<void(uint32_t sendError, const pf::Array& statuses)>;

// Status readers.
bool MTAssistantRemlinkContainsSuccessfulStatus(const MTAssistantReturnStatuses&);
uint32_t MTAssistantGetFirstNonLegacyStatus(const MTAssistantReturnStatuses&);
int64_t MTAssistantSAMPErrorCodeFromReturnStatuses(const MTAssistantReturnStatuses&, int64_t assistantError);

// The caller's options (or none) with the remote-control interface identifier set.
pf::Dictionary MTAssistantRoutedOptions(const pf::Dictionary& options);

// Sends to an application; they return at once. The system media application answers on a global queue, the
// now-playing application on the main queue. A null origin means this device.
void MTAssistantSendCommandToSystemMediaAppForOrigin(const pf::NowPlayingOriginRef&, uint32_t command,
    const pf::Dictionary& options, MTAssistantApplicationSendCompletion = nullptr);
void MTAssistantSendCommandToSystemMediaApp(
    uint32_t command, const pf::Dictionary& options, MTAssistantApplicationSendCompletion = nullptr);
void MTAssistantSendCommandToNowPlayingAppForOrigin(uint32_t command, const pf::Dictionary& options,
    const pf::NowPlayingOriginRef&, MTAssistantApplicationSendCompletion = nullptr);
void MTAssistantSendCommandToNowPlayingApp(
    uint32_t command, const pf::Dictionary& options, MTAssistantApplicationSendCompletion = nullptr);

// The routed send: blocks the calling thread until the exchange is over (every wait bounded at 5 s), then calls the
// completion on it. Its answers come on global queues.
void MTAssistantSendCommandToDestination(uint32_t command, const pf::Dictionary& options,
    const MTAssistantRemoteControlDestinationRef&, MTAssistantSendCommandCompletion = nullptr);
MPAssistantSendCommandResultRef MPAssistantSendCommandToLocalDestination(
    uint32_t command, const pf::Dictionary& options, const MTAssistantRemoteControlDestinationRef&);
// This device's receiver pairing identity; null when the service did not answer within 5 s.
pf::String MPAssistantGetLocalPairingIdentity();

// Endpoints and devices.
bool MTAssistantConnectToEndpoint(const pf::NowPlayingEndpointRef&);
bool _MPAssistantIsAnyDeviceControllable(const pf::OutputDevices&);
bool _MPAssistantIsAnyDeviceAGroupLeader(const pf::NowPlayingEndpointRef&);
// 0: the endpoint holds only requested devices; 1: others too and no requested group leader; 2: a requested group
// leader whose endpoint is a proxy group player or cannot be connected; 3: a connected requested group leader.
int _MPAssistantDetermineEndpointArrangement(const pf::NowPlayingEndpointRef&, const std::vector<pf::String>& uids);
// Groups the devices into an endpoint and sends the command to the destination's player on it. Bounded at 5 s; a
// reply that does not come in time is a time-out error of the service's domain.
MTAssistantReturnStatuses _MPAssistantGroupDevicesAndSendCommand(const pf::OutputDevices&, uint32_t command,
    const pf::Dictionary& options, uint32_t sendOptions, const MTAssistantRemoteControlDestinationRef&,
    pf::ErrorRef* outError = nullptr);
// Sends to the destination's player on the endpoint's external device. outStatus: 0 sent, 2 no external device (or
// no reply in time), 6 no origin, else the service's send error.
MTAssistantReturnStatuses _MPAssistantSendCommandToEndpoint(const pf::NowPlayingEndpointRef&, uint32_t command,
    const pf::Dictionary& options, uint32_t sendOptions, const MTAssistantRemoteControlDestinationRef&,
    uint32_t* outStatus);
MPAssistantExternalDestinationResultRef _MPAssistantSendCommandToExternalDestination(
    uint32_t command, const pf::Dictionary& options, const MTAssistantRemoteControlDestinationRef&);
// Routes this device's audio to the devices; the completion gets the failure, or none. Runs on a global queue.
void _MPAssistantModifyLocalSystemMusicContext(
    const std::vector<pf::String>& uids, std::function<void(pf::ErrorRef)> completion);

// One dispatch group shared by the whole process.
pf::dispatch::Group MPAssistantGetCommandGroup();
