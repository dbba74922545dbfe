#include "platform/av/VolumeSlider.h"

#include "platform/av/VolumeController.h"
#include "platform/av/VolumeHUDController.h"

namespace pf {

VolumeSlider::VolumeSlider(const Rect& frame, int64_t style)
    : Slider(frame)
    , m_style(style)
{
    Slider::setValue(static_cast<float>(VolumeController::systemVolume()));
}

VolumeSlider::~VolumeSlider()
{
    setOnScreenForVolumeDisplay(false);
}

void VolumeSlider::setOnScreenForVolumeDisplay(bool onScreen)
{
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    VolumeHUDController::shared().noteOnScreenSlider(onScreen ? 1 : -1);
}

void VolumeSlider::setValue(float value)
{
    Slider::setValue(value);
    VolumeController::setSystemVolume(this->value());
}

} // namespace pf
