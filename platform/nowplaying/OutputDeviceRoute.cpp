/*
 * Wraps a list of output devices, moved in whole, as one pickable route.
 */
#include "platform/nowplaying/OutputDeviceRoute.h"

namespace pf {

std::shared_ptr<OutputDeviceRoute> OutputDeviceRoute::create(OutputDevices devices)
{
    auto route = std::make_shared<OutputDeviceRoute>();
    route->m_outputDevices = std::move(devices);
    return route;
}

} // namespace pf
