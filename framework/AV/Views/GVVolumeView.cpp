/*
 * Chooses at each call between the platform's own behaviour and a fallback, depending on
 * isRel0600OrLater. The base methods are called with their class name because a plain call would
 * come back to the override and recurse without end. The route button's image takes another path:
 * it depends on the route the audio device controller reports at the moment of asking.
 */
#include "framework/AV/Views/GVVolumeView.h"

#include "framework/Utilities/GVPlatform.h"

// On the older path the image is set on the slider, yet minimumVolumeSliderImageForState still
// answers null, so it cannot be read back through this class. The maximum and thumb images behave
// the same way.
void GVVolumeView::setMinimumVolumeSliderImage(std::shared_ptr<pf::Image> image, uint64_t state)
{
    if (isRel0600OrLater())
        pf::VolumeView::setMinimumVolumeSliderImage(std::move(image), state);
    else
        volumeSlider()->setMinimumTrackImage(std::move(image), state);
}

void GVVolumeView::setMaximumVolumeSliderImage(std::shared_ptr<pf::Image> image, uint64_t state)
{
    if (isRel0600OrLater())
        pf::VolumeView::setMaximumVolumeSliderImage(std::move(image), state);
    else
        volumeSlider()->setMaximumTrackImage(std::move(image), state);
}

void GVVolumeView::setVolumeThumbImage(std::shared_ptr<pf::Image> image, uint64_t state)
{
    if (isRel0600OrLater())
        pf::VolumeView::setVolumeThumbImage(std::move(image), state);
    else
        volumeSlider()->setThumbImage(std::move(image), state);
}

std::shared_ptr<pf::Image> GVVolumeView::minimumVolumeSliderImageForState(uint64_t state)
{
    return isRel0600OrLater() ? pf::VolumeView::minimumVolumeSliderImageForState(state) : nullptr;
}

std::shared_ptr<pf::Image> GVVolumeView::maximumVolumeSliderImageForState(uint64_t state)
{
    return isRel0600OrLater() ? pf::VolumeView::maximumVolumeSliderImageForState(state) : nullptr;
}

std::shared_ptr<pf::Image> GVVolumeView::volumeThumbImageForState(uint64_t state)
{
    return isRel0600OrLater() ? pf::VolumeView::volumeThumbImageForState(state) : nullptr;
}

void GVVolumeView::setRouteButtonShowsTouchWhenHighlighted(bool shows)
{
    if (isRel0600OrLater())
        pf::VolumeView::setRouteButtonShowsTouchWhenHighlighted(shows);
}

bool GVVolumeView::routeButtonShowsTouchWhenHighlighted()
{
    // Before 6.0 this is true whatever was passed to the setter, which drops its argument there.
    return isRel0600OrLater() ? pf::VolumeView::routeButtonShowsTouchWhenHighlighted() : true;
}

pf::Rect GVVolumeView::volumeSliderRectForBounds(const pf::Rect& bounds)
{
    return isRel0600OrLater() ? pf::VolumeView::volumeSliderRectForBounds(bounds) : pf::Rect();
}

pf::Rect GVVolumeView::volumeThumbRectForBounds(const pf::Rect& bounds, const pf::Rect& sliderRect, float value)
{
    return isRel0600OrLater() ? pf::VolumeView::volumeThumbRectForBounds(bounds, sliderRect, value) : pf::Rect();
}

pf::Rect GVVolumeView::routeButtonRectForBounds(const pf::Rect& bounds)
{
    return isRel0600OrLater() ? pf::VolumeView::routeButtonRectForBounds(bounds) : pf::Rect();
}

void GVVolumeView::setRouteButtonImage(std::shared_ptr<pf::Image> image, uint64_t state)
{
    if (!isRel0600OrLater())
        return;
    pf::VolumeView::setRouteButtonImage(std::move(image), state);
    // This overwrites an earlier choice, so a caller that wants no touch shown must say so after
    // setting the image.
    pf::VolumeView::setRouteButtonShowsTouchWhenHighlighted(true);
}

std::shared_ptr<pf::Image> GVVolumeView::routeButtonImageForState(uint64_t state)
{
    return isRel0600OrLater() ? pf::VolumeView::routeButtonImageForState(state) : nullptr;
}

// With the hooks as this class defines them the answer is null for either route.
std::shared_ptr<pf::Image> GVVolumeView::_routeButtonImage()
{
    return wavryActive() ? routeButtonImageSelected() : routeButtonImageNormal();
}

const std::shared_ptr<pf::AudioDeviceController>& GVVolumeView::audioDeviceController()
{
    // Passing null to setAudioDeviceController therefore makes the next call create a new
    // controller.
    if (!m_audioDeviceController)
        m_audioDeviceController = pf::AudioDeviceController::create();
    return m_audioDeviceController;
}

bool GVVolumeView::wavryActive()
{
    // Asking for the route creates the controller if there is none yet.
    return audioDeviceController()->isWirelessRoutePicked();
}
