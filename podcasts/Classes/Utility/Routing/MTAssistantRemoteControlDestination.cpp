/*
 * Describes where a command should go: an application, a player, an origin and optionally output
 * devices or a group. The plain class and its mutable subclass share the same fields, and their
 * factories differ just in the class they create. Copying can keep the kind or turn a plain
 * destination into a mutable one, which is how callers adjust a destination they do not own. The
 * player path is built on request from the current fields and is not stored here.
 */
#include "podcasts/Classes/Utility/Routing/MTAssistantRemoteControlDestination.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Format.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantErrors.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantMutableRemoteControlDestination.h"

namespace {

// The podcast app's bundle identifier.
constexpr char podcastsApplicationBundleIdentifier[] = "com.vornel.podcasts";

} // namespace

// Both shorter constructors delegate to the full one, so the fields are initialized in one place.
MTAssistantRemoteControlDestination::MTAssistantRemoteControlDestination()
    : MTAssistantRemoteControlDestination(pf::String(), pf::String(), nullptr)
{
}

MTAssistantRemoteControlDestination::MTAssistantRemoteControlDestination(const pf::String& appBundleID)
    : MTAssistantRemoteControlDestination(appBundleID, pf::String(), nullptr)
{
}

// Takes no output devices or group; those are set through the mutable subclass.
MTAssistantRemoteControlDestination::MTAssistantRemoteControlDestination(
    const pf::String& appBundleID, const pf::String& playerID, pf::NowPlayingOriginRef origin)
    : m_appBundleID(appBundleID)
    , m_playerID(playerID)
    , m_origin(std::move(origin))
{
}

std::shared_ptr<MTAssistantRemoteControlDestination>
MTAssistantRemoteControlDestination::systemMediaApplicationDestination()
{
    // The identifier is asked of the service on each call, unlike the podcast and radio factories,
    // which use constants.
    return makeForBundleID<MTAssistantRemoteControlDestination>(
        pf::NowPlayingService::shared().systemMediaApplicationDisplayID());
}

std::shared_ptr<MTAssistantRemoteControlDestination>
MTAssistantRemoteControlDestination::systemPodcastsApplicationDestination()
{
    return makeForBundleID<MTAssistantRemoteControlDestination>(podcastsApplicationBundleIdentifier);
}

std::shared_ptr<MTAssistantRemoteControlDestination>
MTAssistantRemoteControlDestination::watchRadioApplicationDestination()
{
    return makeForBundleID<MTAssistantRemoteControlDestination>(MPAssistantWatchRadioApplicationIdentifier);
}

pf::NowPlayingPlayerPathRef MTAssistantRemoteControlDestination::createPlayerPath() const
{
    // A missing origin stands for this device and is looked up when the path is made. The field
    // itself stays null, so description() still shows that none was given.
    auto origin = m_origin ? m_origin : pf::NowPlayingService::shared().localOrigin();
    // The path carries the origin, application and player; the output devices and group are not
    // part of it.
    return pf::NowPlayingPlayerPath::create(
        std::move(origin), pf::NowPlayingClient::create(m_appBundleID, 0), pf::NowPlayingPlayer::create(m_playerID));
}

std::shared_ptr<MTAssistantRemoteControlDestination> MTAssistantRemoteControlDestination::copy() const
{
    // The virtual isMutable() decides, so a mutable destination held through a base pointer still
    // yields a mutable copy.
    if (isMutable())
        return copyUsingConcreteClass<MTAssistantMutableRemoteControlDestination>();
    return copyUsingConcreteClass<MTAssistantRemoteControlDestination>();
}

std::shared_ptr<MTAssistantMutableRemoteControlDestination> MTAssistantRemoteControlDestination::mutableCopy() const
{
    // Mutable whatever the receiver is, so the result can be changed without touching the
    // original.
    return copyUsingConcreteClass<MTAssistantMutableRemoteControlDestination>();
}

pf::String MTAssistantRemoteControlDestination::description() const
{
    pf::Value uids;
    // An unset list leaves the value null, while an empty one becomes an empty array, so the text
    // tells the two apart.
    if (m_outputDeviceUIDs) {
        pf::Array list;
        for (auto& uid : *m_outputDeviceUIDs)
            list.push_back(uid);
        uids = std::move(list);
    }
    // The class name comes from a virtual call, so the subclass prints its own name here.
    return pf::format("<%@ %p bundleID = \"%@\", playerID = \"%@\", origin = \"%@\", outputDeviceUIDs = %@, "
                      "outputGroupLeaderUID = %@>",
        className(), static_cast<const void*>(this), m_appBundleID, m_playerID, m_origin, uids, m_outputGroup);
}

std::shared_ptr<MTAssistantMutableRemoteControlDestination>
MTAssistantMutableRemoteControlDestination::systemMediaApplicationDestination()
{
    // Same lookup as the base factory, but the result is the mutable class.
    return makeForBundleID<MTAssistantMutableRemoteControlDestination>(
        pf::NowPlayingService::shared().systemMediaApplicationDisplayID());
}

std::shared_ptr<MTAssistantMutableRemoteControlDestination>
MTAssistantMutableRemoteControlDestination::systemPodcastsApplicationDestination()
{
    return makeForBundleID<MTAssistantMutableRemoteControlDestination>(podcastsApplicationBundleIdentifier);
}

std::shared_ptr<MTAssistantMutableRemoteControlDestination>
MTAssistantMutableRemoteControlDestination::watchRadioApplicationDestination()
{
    return makeForBundleID<MTAssistantMutableRemoteControlDestination>(MPAssistantWatchRadioApplicationIdentifier);
}

void MTAssistantMutableRemoteControlDestination::setAppBundleID(const pf::String& appBundleID)
{
    // Each setter compares first and leaves the field alone when the new value is equal.
    if (m_appBundleID != appBundleID)
        m_appBundleID = appBundleID;
}

void MTAssistantMutableRemoteControlDestination::setPlayerID(const pf::String& playerID)
{
    if (m_playerID != playerID)
        m_playerID = playerID;
}

void MTAssistantMutableRemoteControlDestination::setOrigin(const pf::NowPlayingOriginRef& origin)
{
    if (m_origin != origin)
        m_origin = origin;
}

void MTAssistantMutableRemoteControlDestination::setOutputDeviceUIDs(const std::optional<std::vector<pf::String>>& uids)
{
    // The comparison covers presence, content and order: an unset list differs from an empty one,
    // and A, B differs from B, A, so each of these replaces the stored list.
    if (m_outputDeviceUIDs != uids)
        m_outputDeviceUIDs = uids;
}

void MTAssistantMutableRemoteControlDestination::setOutputGroup(const pf::NowPlayingEndpointRef& outputGroup)
{
    // Setting a group does not clear the device UIDs, and setting UIDs does not clear the group; a
    // destination can hold both.
    if (m_outputGroup != outputGroup)
        m_outputGroup = outputGroup;
}
