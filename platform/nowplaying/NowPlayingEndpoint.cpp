/*
 * Assembles an endpoint from parts its caller has already resolved and renders it as text. The
 * device list and the external device are moved in, so the endpoint shares ownership of those
 * devices with whoever else holds them.
 */
#include "platform/nowplaying/NowPlayingEndpoint.h"

#include "platform/foundation/Format.h"

namespace pf {

std::shared_ptr<NowPlayingEndpoint> NowPlayingEndpoint::create(const String& identifier, const String& name,
    OutputDevices devices, ExternalDeviceRef externalDevice, bool isProxyGroupPlayer)
{
    auto endpoint = std::make_shared<NowPlayingEndpoint>();
    endpoint->m_identifier = identifier;
    endpoint->m_name = name;
    endpoint->m_outputDevices = std::move(devices);
    endpoint->m_externalDevice = std::move(externalDevice);
    endpoint->m_isProxyGroupPlayer = isProxyGroupPlayer;
    return endpoint;
}

String NowPlayingEndpoint::description() const
{
    return format("<NowPlayingEndpoint %@ (%@)>", m_identifier, m_name);
}

} // namespace pf
