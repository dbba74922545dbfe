#pragma once

#include "platform/nowplaying/ExternalDevice.h"
#include "platform/nowplaying/OutputDevice.h"

#include <memory>
#include <vector>

namespace pf {

// A set of output devices that plays as one (an output group, named by its group leader), possibly reached through
// an external device.
class NowPlayingEndpoint : public Object {
public:
    static std::shared_ptr<NowPlayingEndpoint> create(const String& identifier, const String& name, OutputDevices,
        ExternalDeviceRef externalDevice, bool isProxyGroupPlayer);

    const String& identifier() const { return m_identifier; }
    const String& name() const { return m_name; }
    const OutputDevices& outputDevices() const { return m_outputDevices; }
    // Null for an endpoint that cannot be controlled remotely.
    const ExternalDeviceRef& externalDevice() const { return m_externalDevice; }
    bool isProxyGroupPlayer() const { return m_isProxyGroupPlayer; }

    String className() const override { return "NowPlayingEndpoint"; }
    // "<NowPlayingEndpoint identifier (name)>"
    String description() const override;

private:
    String m_identifier;
    String m_name;
    OutputDevices m_outputDevices;
    ExternalDeviceRef m_externalDevice;
    bool m_isProxyGroupPlayer { false };
};

using NowPlayingEndpointRef = std::shared_ptr<NowPlayingEndpoint>;
using NowPlayingEndpoints = std::vector<NowPlayingEndpointRef>;

} // namespace pf
