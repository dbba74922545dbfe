#pragma once

#include "platform/nowplaying/SystemAppPlaybackQueue.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantSendCommand.h"

// Delivers a playback queue (command 122) to the destination; with no devices asked for, to this device's group
// leader when it has one. Takes the queue over and lets it go before the completion runs; the completion has run
// when the function returns. Blocks its caller for the routed sends.
void MTAssistantSendPlaybackQueueToDestination(pf::SystemAppPlaybackQueueRef&& queue,
    const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context,
    MTAssistantSendCommandCompletion completion = nullptr);
