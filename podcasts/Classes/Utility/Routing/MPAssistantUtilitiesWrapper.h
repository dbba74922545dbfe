#pragma once

#include "platform/nowplaying/SystemAppPlaybackQueue.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantSendCommand.h"

#include <vector>

// The routing module's face toward the plug-in.
class MPAssistantUtilitiesWrapper : public pf::Object {
public:
    // The podcast app's destination routed to the decoded hashed UIDs (none: this device).
    static MTAssistantRemoteControlDestinationRef createRemoteControlDestination(
        const std::vector<pf::String>& hashedUIDs);
    static void sendPlaybackQueueToDestination(pf::SystemAppPlaybackQueueRef&& queue,
        const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context,
        MTAssistantSendCommandCompletion callback);
    static pf::OutputDevices copyOutputDevicesMatchingUIDs(const std::vector<pf::String>& uids, uint32_t features);

    pf::String className() const override { return "MPAssistantUtilitiesWrapper"; }
};
