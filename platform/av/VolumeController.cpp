/*
 * Holds one system volume for the process and passes changes of it on to the live controllers. A
 * controller's setter goes through setSystemVolume, which clamps the value, stores it and walks a
 * list of weak pointers, so each controller updates its own copy before its delegate hears.
 */
#include "platform/av/VolumeController.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pf {

namespace {

    double s_systemVolume = 0.5;

    std::vector<std::weak_ptr<VolumeController>>& liveControllers()
    {
        static std::vector<std::weak_ptr<VolumeController>> controllers;
        return controllers;
    }

    double clampedVolume(double volume)
    {
        // 1.5 becomes 1 and -0.2 becomes 0; NaN and infinities become 0 too, as std::clamp can't
        // put NaN in range.
        return std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0;
    }

} // namespace

std::shared_ptr<VolumeController> VolumeController::create()
{
    // The constructor is private, so std::make_shared can't reach it.
    std::shared_ptr<VolumeController> controller(new VolumeController);
    controller->m_volumeValue = s_systemVolume;
    liveControllers().push_back(controller);
    return controller;
}

VolumeController::~VolumeController()
{
    auto& controllers = liveControllers();
    // This controller's own entry has already expired when its destructor runs, so it goes as
    // well.
    controllers.erase(std::remove_if(controllers.begin(), controllers.end(), [](const auto& c) { return c.expired(); }),
        controllers.end());
}

void VolumeController::updateVolumeValue()
{
    m_volumeValue = s_systemVolume;
    if (auto delegate = m_delegate.lock())
        delegate->volumeControllerVolumeValueDidChange(*this, m_volumeValue);
}

void VolumeController::setVolumeValue(double volume)
{
    setSystemVolume(volume);
}

double VolumeController::systemVolume()
{
    return s_systemVolume;
}

void VolumeController::setSystemVolume(double volume)
{
    volume = clampedVolume(volume);
    // Compared after clamping: setting 2 when the volume is 1 tells nobody.
    if (volume == s_systemVolume)
        return;
    s_systemVolume = volume;
    // A copy: a delegate may make or drop controllers.
    auto controllers = liveControllers();
    for (const auto& weak : controllers) {
        if (auto controller = weak.lock())
            controller->volumeDidChange(volume);
    }
}

void VolumeController::volumeDidChange(double volume)
{
    m_volumeValue = volume;
    if (auto delegate = m_delegate.lock())
        delegate->volumeControllerVolumeValueDidChange(*this, volume);
}

} // namespace pf
