#pragma once

#include "platform/assistant/AssistantCommandSucceeded.h"
#include "platform/foundation/Dictionary.h"
#include "platform/nowplaying/NowPlayingOrigin.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantSendCommand.h"

#include <functional>
#include <memory>
#include <vector>

// The small command functions of the routing module. Result dictionaries are the assistant result objects'
// dictionary forms.
using MTAssistantResultCompletion = std::function<void(const pf::Dictionary& result)>;

// Calls the completion (required) at once with no origin: this platform has no companion.
void MPAssistantWatchGetCompanionOriginIfAvailable(const std::function<void(pf::NowPlayingOriginRef)>& completion);

// Finds the endpoint of the destination's devices and sends the command to it, without the routed send's
// bookkeeping. Returns at once; the completion gets (status, 0, none) on the search answer's queue.
void MPAssistantSendBarebonesCommandToDestination(uint32_t command, const pf::Dictionary& options,
    const MTAssistantRemoteControlDestinationRef&, MTAssistantSendCommandCompletion completion = nullptr);
// The same for exactly one hashed route UID, to the application now playing there; waits up to 5 s for the
// decoding. The completion (required) gets the succeeded or failed dictionary.
void MPAssistantSendBarebonesCommandToHashedRouteUIDs(uint32_t command, const pf::Dictionary& options,
    const std::vector<pf::String>& hashedUIDs, MTAssistantResultCompletion completion);

// Whether the origin (none: this device) supports the command; the completion (required) runs on the main queue.
void MTAssistantIsCommandSupportedForOrigin(
    uint32_t command, const pf::NowPlayingOriginRef&, std::function<void(bool)> completion);
// Sends a feedback command (like, dislike...) about the item now playing, when the item supports it.
void MTAssistantSendFeedbackCommand(uint32_t command, MTAssistantResultCompletion completion = nullptr);

void MTAssistantSetSystemMediaAppShuffleMode(int32_t mode);
// The service's insertion position for the assistant's up-next insert location; head for anything unknown.
int64_t MTAssistantMRInsertionPositionFromArvoString(const pf::String&);
std::shared_ptr<pf::AssistantCommandSucceeded> MPAssistantCreateSuccessfulDryRunResponse();
