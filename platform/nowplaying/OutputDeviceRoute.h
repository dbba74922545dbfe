#pragma once

#include "platform/nowplaying/OutputDevice.h"

#include <memory>

namespace pf {

// A route of the route picker that sends this device's audio to a set of output devices.
class OutputDeviceRoute : public Object {
public:
    static std::shared_ptr<OutputDeviceRoute> create(OutputDevices);

    const OutputDevices& outputDevices() const { return m_outputDevices; }

    String className() const override { return "OutputDeviceRoute"; }

private:
    OutputDevices m_outputDevices;
};

using OutputDeviceRouteRef = std::shared_ptr<OutputDeviceRoute>;

} // namespace pf
