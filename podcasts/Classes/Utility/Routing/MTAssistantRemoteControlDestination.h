#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/nowplaying/NowPlayingEndpoint.h"
#include "platform/nowplaying/NowPlayingPlayerPath.h"

#include <memory>
#include <optional>
#include <vector>

class MTAssistantMutableRemoteControlDestination;

// Where a routed command goes: an application's player, on an origin, possibly routed to output devices or sent to
// an output group. Immutable; MTAssistantMutableRemoteControlDestination is the editable variant.
class MTAssistantRemoteControlDestination : public pf::Object {
public:
    MTAssistantRemoteControlDestination();
    explicit MTAssistantRemoteControlDestination(const pf::String& appBundleID);
    MTAssistantRemoteControlDestination(
        const pf::String& appBundleID, const pf::String& playerID, pf::NowPlayingOriginRef origin);

    static std::shared_ptr<MTAssistantRemoteControlDestination> systemMediaApplicationDestination();
    static std::shared_ptr<MTAssistantRemoteControlDestination> systemPodcastsApplicationDestination();
    static std::shared_ptr<MTAssistantRemoteControlDestination> watchRadioApplicationDestination();

    const pf::String& appBundleID() const { return m_appBundleID; }
    // Null: the application's default player.
    const pf::String& playerID() const { return m_playerID; }
    // Null: this device.
    const pf::NowPlayingOriginRef& origin() const { return m_origin; }
    const std::optional<std::vector<pf::String>>& outputDeviceUIDs() const { return m_outputDeviceUIDs; }
    const pf::NowPlayingEndpointRef& outputGroup() const { return m_outputGroup; }

    // A new player path: a client of appBundleID (any process), the player playerID, on origin (or this device).
    pf::NowPlayingPlayerPathRef createPlayerPath() const;

    // Copies of the receiver's class and of the mutable class. Neither carries the output group over.
    std::shared_ptr<MTAssistantRemoteControlDestination> copy() const;
    std::shared_ptr<MTAssistantMutableRemoteControlDestination> mutableCopy() const;

    pf::String className() const override { return "MTAssistantRemoteControlDestination"; }
    pf::String description() const override;

protected:
    template <typename T> static std::shared_ptr<T> makeForBundleID(const pf::String& bundleID)
    {
        return std::make_shared<T>(bundleID);
    }
    template <typename T> std::shared_ptr<T> copyUsingConcreteClass() const
    {
        auto copy = std::make_shared<T>();
        copy->m_appBundleID = m_appBundleID;
        copy->m_playerID = m_playerID;
        copy->m_origin = m_origin;
        copy->m_outputDeviceUIDs = m_outputDeviceUIDs;
        return copy;
    }
    virtual bool isMutable() const { return false; }

    pf::String m_appBundleID;
    pf::String m_playerID;
    pf::NowPlayingOriginRef m_origin;
    std::optional<std::vector<pf::String>> m_outputDeviceUIDs;
    pf::NowPlayingEndpointRef m_outputGroup;
};

using MTAssistantRemoteControlDestinationRef = std::shared_ptr<MTAssistantRemoteControlDestination>;
