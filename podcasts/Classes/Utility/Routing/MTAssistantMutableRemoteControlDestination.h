/*
 * Adds setters to the destination class while the values stay in the base class's fields, so code
 * that takes a plain destination accepts this one as well.
 */
#pragma once

#include "podcasts/Classes/Utility/Routing/MTAssistantRemoteControlDestination.h"

// A destination whose five properties can be set.
class MTAssistantMutableRemoteControlDestination : public MTAssistantRemoteControlDestination {
public:
    using MTAssistantRemoteControlDestination::MTAssistantRemoteControlDestination;

    // These hide the base factories of the same names, so the class named at the call decides
    // whether the result can be changed.
    static std::shared_ptr<MTAssistantMutableRemoteControlDestination> systemMediaApplicationDestination();
    static std::shared_ptr<MTAssistantMutableRemoteControlDestination> systemPodcastsApplicationDestination();
    static std::shared_ptr<MTAssistantMutableRemoteControlDestination> watchRadioApplicationDestination();

    void setAppBundleID(const pf::String&);
    void setPlayerID(const pf::String&);
    void setOrigin(const pf::NowPlayingOriginRef&);
    void setOutputDeviceUIDs(const std::optional<std::vector<pf::String>>&);
    void setOutputGroup(const pf::NowPlayingEndpointRef&);

    pf::String className() const override { return "MTAssistantMutableRemoteControlDestination"; }

protected:
    // The base's copy() asks this to pick the class of the copy, so copying a mutable destination
    // gives a mutable one.
    bool isMutable() const override { return true; }
};

using MTAssistantMutableRemoteControlDestinationRef = std::shared_ptr<MTAssistantMutableRemoteControlDestination>;
