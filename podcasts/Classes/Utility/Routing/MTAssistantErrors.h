#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>

// The routing module's error domain and its codes.
inline constexpr char MTAssistantErrorDomain[] = "MPAssistantErrorDomain";
// User-info key under which a code-5 error carries the service's send status.
inline constexpr char MTAssistantRemlinkSendCommandErrorCodeUserInfoKey[] = "RemlinkSendCommandErrorCode";

// Bundle identifiers of the platform's media assistant (the remote-control interface every routed command names),
// its watch radio application and the Pagrin application.
inline constexpr char MPAssistantRemoteControlInterfaceIdentifier[] = "com.vornel.MediaAssistant";
inline constexpr char MPAssistantWatchRadioApplicationIdentifier[] = "com.vornel.NanoRadio";
inline constexpr char MPAssistantPagrinApplicationIdentifier[] = "com.vornel.Pagrin";

enum MTAssistantErrorCode : uint64_t {
    MTAssistantErrorUnknown = 0,
    MTAssistantErrorOutputDevicesNotDiscovered = 1,
    MTAssistantErrorEndpointNotRemoteControllable = 2,
    MTAssistantErrorRemoteControlConnectionFailed = 3,
    MTAssistantErrorOutputContextNotPrepared = 4,
    MTAssistantErrorSendCommandFailed = 5,
    MTAssistantErrorStoppedPlaybackOnPrimary = 6,
    MTAssistantErrorStoppedPlaybackOnSilentPrimary = 7,
};

// An error of the domain with the code's description; a code above 7 gets none.
pf::ErrorRef MTAssistantCreateError(uint64_t code);
// Code 5 carrying the send status under MTAssistantRemlinkSendCommandErrorCodeUserInfoKey.
pf::ErrorRef MTAssistantCreateSendCommandError(uint32_t status);
