/*
 * Ties a slider to the system volume and to the volume indicator. A new slider starts at the
 * system volume, and each later setValue stores the value in the slider and then sends it to
 * VolumeController. Marking it as on screen adds one to the count in VolumeHUDController, and
 * unmarking or destroying it takes that one away.
 */
#include "platform/av/VolumeSlider.h"

#include "platform/av/VolumeController.h"
#include "platform/av/VolumeHUDController.h"

namespace pf {

namespace {

    std::shared_ptr<Image> imageForState(const std::map<uint64_t, std::shared_ptr<Image>>& images, uint64_t state)
    {
        // A null image stored for the exact state is returned as it is; only a state without an
        // entry falls back to the normal one.
        auto found = images.find(state);
        if (found == images.end())
            found = images.find(ControlStateNormal);
        return found == images.end() ? nullptr : found->second;
    }

} // namespace

VolumeSlider::VolumeSlider(const Rect& frame, int64_t style)
    : Slider(frame)
    , m_style(style)
{
    // The base setter is named outright so that taking over the system volume doesn't also set it.
    Slider::setValue(static_cast<float>(VolumeController::systemVolume()));
}

VolumeSlider::~VolumeSlider()
{
    // Gives back this slider's count if it is still marked; otherwise the indicator would stay
    // hidden for good.
    setOnScreenForVolumeDisplay(false);
}

void VolumeSlider::setOnScreenForVolumeDisplay(bool onScreen)
{
    // Repeated calls with the same value must not count twice, or the count would never return to
    // zero.
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    VolumeHUDController::shared().noteOnScreenSlider(onScreen ? 1 : -1);
}

void VolumeSlider::setValue(float value)
{
    Slider::setValue(value);
    // Reads the value back from the slider, so the system gets what the slider kept and not the
    // raw argument.
    VolumeController::setSystemVolume(this->value());
}

} // namespace pf

namespace pf {

void VolumeSlider::setMinimumTrackImage(std::shared_ptr<Image> image, uint64_t state)
{
    m_minimumTrackImages[state] = std::move(image);
}

std::shared_ptr<Image> VolumeSlider::minimumTrackImageForState(uint64_t state) const
{
    return imageForState(m_minimumTrackImages, state);
}

void VolumeSlider::setMaximumTrackImage(std::shared_ptr<Image> image, uint64_t state)
{
    m_maximumTrackImages[state] = std::move(image);
}

std::shared_ptr<Image> VolumeSlider::maximumTrackImageForState(uint64_t state) const
{
    return imageForState(m_maximumTrackImages, state);
}

} // namespace pf
