/*
 * Counts the volume sliders marked as on screen and allows the indicator only while there are
 * none.
 */
#include "platform/av/VolumeHUDController.h"

namespace pf {

VolumeHUDController& VolumeHUDController::shared()
{
    static VolumeHUDController controller;
    return controller;
}

void VolumeHUDController::update()
{
    ++m_updates;
}

bool VolumeHUDController::showsIndicator() const
{
    return m_onScreenSliders <= 0;
}

} // namespace pf
