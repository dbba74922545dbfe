/*
 * Answers whether the picked audio route is wireless, counting each question and creating its
 * route controller on the first.
 */
#include "platform/av/AudioDeviceController.h"

#include "platform/av/MediaRouteController.h"

namespace pf {

bool AudioDeviceController::isWirelessRoutePicked()
{
    ++m_queries;
    if (!m_routes)
        m_routes = MediaRouteController::create("AudioDeviceController");
    return m_routes->pickedRoute().type == MediaRouteType::Wireless;
}

} // namespace pf
