/*
 * Builds the module's error objects, pairing each known code with a fixed English description in
 * the user info. One builder accepts any code, and the other fixes the code at 5 and adds the
 * service's own status.
 */
#include "podcasts/Classes/Utility/Routing/MTAssistantErrors.h"

namespace {

const char* descriptionOfCode(uint64_t code)
{
    switch (code) {
    case MTAssistantErrorUnknown:
        return "An unknown error occurred.";
    case MTAssistantErrorOutputDevicesNotDiscovered:
        return "The requested output device(s) were not able to be discovered.";
    case MTAssistantErrorEndpointNotRemoteControllable:
        return "The requested AV endpoint is not remote controllable.";
    case MTAssistantErrorRemoteControlConnectionFailed:
        return "Failed to establish remote control connection to the remote endpoint.";
    case MTAssistantErrorOutputContextNotPrepared:
        return "The output context was unable to be prepared for playback.";
    case MTAssistantErrorSendCommandFailed:
        return "Remlink failed to send the remote control command to the player.";
    case MTAssistantErrorStoppedPlaybackOnPrimary:
        return "Command required stopping playback on a primary device.";
    case MTAssistantErrorStoppedPlaybackOnSilentPrimary:
        return "Command required stopping playback on a silent primary device.";
    // Null tells the caller that there is no text to store.
    default:
        return nullptr;
    }
}

} // namespace

pf::ErrorRef MTAssistantCreateError(uint64_t code)
{
    pf::Dictionary userInfo;
    // A code without a description, such as 8, still yields an error, with empty user info.
    if (auto* description = descriptionOfCode(code))
        userInfo.set(pf::LocalizedDescriptionKey, description);
    return pf::Error::make(MTAssistantErrorDomain, static_cast<int64_t>(code), userInfo);
}

pf::ErrorRef MTAssistantCreateSendCommandError(uint32_t status)
{
    // Code 5 has a description, so the lookup needs no null test. A status of 3 gives an error
    // whose code is still 5, with 3 under the status key.
    return pf::Error::make(MTAssistantErrorDomain, MTAssistantErrorSendCommandFailed,
        { { pf::LocalizedDescriptionKey, descriptionOfCode(MTAssistantErrorSendCommandFailed) },
            { MTAssistantRemlinkSendCommandErrorCodeUserInfoKey, status } });
}
