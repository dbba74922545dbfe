/*
 * Forwards the plug-in's calls to the routing functions and fills in the arguments the plug-in
 * does not choose. It keeps no state and reports nothing itself; results come from the functions
 * it calls.
 */
#include "podcasts/Classes/Utility/Routing/MPAssistantUtilitiesWrapper.h"

#include "podcasts/Classes/Utility/Routing/MTAssistantDiscovery.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantPlaybackQueue.h"

MTAssistantRemoteControlDestinationRef MPAssistantUtilitiesWrapper::createRemoteControlDestination(
    const std::vector<pf::String>& hashedUIDs)
{
    return MPAssistantCreateResolvedDestination(nullptr, hashedUIDs, 0, nullptr);
}

// The queue is moved on to the send, so the caller must not rely on its reference afterwards.
void MPAssistantUtilitiesWrapper::sendPlaybackQueueToDestination(pf::SystemAppPlaybackQueueRef&& queue,
    const MTAssistantRemoteControlDestinationRef& destination, const pf::String& context,
    MTAssistantSendCommandCompletion callback)
{
    MTAssistantSendPlaybackQueueToDestination(std::move(queue), destination, context, std::move(callback));
}

pf::OutputDevices MPAssistantUtilitiesWrapper::copyOutputDevicesMatchingUIDs(
    const std::vector<pf::String>& uids, uint32_t features)
{
    return MTAssistantCopyOutputDevicesMatchingUIDs(uids, features, false, nullptr);
}
