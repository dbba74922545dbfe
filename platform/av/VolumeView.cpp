/*
 * Puts a volume slider and a route button side by side and forwards the look setters and getters
 * to them. The forwarding methods, the rectangle queries and the overlay calls first note their
 * selector, so the record shows what callers asked for. Layout takes its frames from two free
 * functions that the public rectangle methods share, which keeps the view's own layout out of the
 * record. installParts must run before anything that reaches the slider or the button, as both
 * pointers are null until then.
 */
#include "platform/av/VolumeView.h"

#include <algorithm>

namespace pf {

namespace {

    constexpr double sliderHeight = 34;

    Rect sliderFrame(const Rect& bounds)
    {
        // Bounds 320 wide and 40 high give a slider 282 wide at y 3. Under 38 wide the difference
        // would be negative, so the width stops at 0.
        double width = std::max(0.0, bounds.size.width - VolumeView::routeButtonSize - VolumeView::routeButtonGap);
        return Rect(bounds.minX(), bounds.midY() - sliderHeight / 2, width, sliderHeight);
    }

    Rect routeButtonFrame(const Rect& bounds)
    {
        double side = VolumeView::routeButtonSize;
        // In the same 320 by 40 bounds the button sits at x 290 and y 5, 8 points past the
        // slider's end at 282.
        return Rect(bounds.maxX() - side, bounds.midY() - side / 2, side, side);
    }

} // namespace

VolumeView::VolumeView(const Rect& frame)
    : View(frame)
{
}

// Called by create once a shared pointer owns the view, not from the constructor, where no such
// pointer exists yet.
void VolumeView::installParts()
{
    // The empty frame is only a start; the layout asked for below gives both parts their real
    // ones.
    m_slider = std::make_shared<VolumeSlider>(Rect(), 0);
    m_routeButton = Button::buttonWithType(ButtonType::Custom);
    addSubview(m_slider);
    addSubview(m_routeButton);
    setNeedsLayout();
}

void VolumeView::setMinimumVolumeSliderImage(std::shared_ptr<Image> image, uint64_t state)
{
    note("setMinimumVolumeSliderImage:forState:");
    m_slider->setMinimumTrackImage(std::move(image), state);
}

void VolumeView::setMaximumVolumeSliderImage(std::shared_ptr<Image> image, uint64_t state)
{
    note("setMaximumVolumeSliderImage:forState:");
    m_slider->setMaximumTrackImage(std::move(image), state);
}

void VolumeView::setVolumeThumbImage(std::shared_ptr<Image> image, uint64_t state)
{
    note("setVolumeThumbImage:forState:");
    m_slider->setThumbImage(std::move(image), state);
}

std::shared_ptr<Image> VolumeView::minimumVolumeSliderImageForState(uint64_t state)
{
    note("minimumVolumeSliderImageForState:");
    return m_slider->minimumTrackImageForState(state);
}

std::shared_ptr<Image> VolumeView::maximumVolumeSliderImageForState(uint64_t state)
{
    note("maximumVolumeSliderImageForState:");
    return m_slider->maximumTrackImageForState(state);
}

std::shared_ptr<Image> VolumeView::volumeThumbImageForState(uint64_t state)
{
    note("volumeThumbImageForState:");
    return m_slider->thumbImageForState(state);
}

void VolumeView::setRouteButtonShowsTouchWhenHighlighted(bool shows)
{
    note("setRouteButtonShowsTouchWhenHighlighted:");
    m_routeButton->setShowsTouchWhenHighlighted(shows);
}

bool VolumeView::routeButtonShowsTouchWhenHighlighted()
{
    note("routeButtonShowsTouchWhenHighlighted");
    return m_routeButton->showsTouchWhenHighlighted();
}

Rect VolumeView::volumeSliderRectForBounds(const Rect& bounds)
{
    note("volumeSliderRectForBounds:");
    return sliderFrame(bounds);
}

// The bounds aren't used: the slider's rectangle alone decides where the thumb lies.
Rect VolumeView::volumeThumbRectForBounds(const Rect&, const Rect& sliderRect, float value)
{
    note("volumeThumbRectForBounds:volumeSliderRect:value:");
    // The slider works out its thumb in its own space, with the origin at zero, so the result is
    // shifted by the slider's origin afterwards. A thumb at x 100 in a slider at x 20 comes out at
    // 120.
    Rect local({ 0, 0 }, sliderRect.size);
    Rect thumb = m_slider->thumbRectForBounds(local, m_slider->trackRectForBounds(local), value);
    return thumb.offsetBy(sliderRect.minX(), sliderRect.minY());
}

Rect VolumeView::routeButtonRectForBounds(const Rect& bounds)
{
    note("routeButtonRectForBounds:");
    return routeButtonFrame(bounds);
}

void VolumeView::setRouteButtonImage(std::shared_ptr<Image> image, uint64_t state)
{
    note("setRouteButtonImage:forState:");
    m_routeButton->setImage(std::move(image), state);
}

std::shared_ptr<Image> VolumeView::routeButtonImageForState(uint64_t state)
{
    note("routeButtonImageForState:");
    return m_routeButton->imageForState(state);
}

void VolumeView::dismissActiveOverlaysAnimated(bool)
{
    note("dismissActiveOverlaysAnimated:");
    // Clears the flag at once, whether or not animation was asked for.
    m_showingOverlays = false;
}

bool VolumeView::isShowingActiveOverlays()
{
    note("isShowingActiveOverlays");
    return m_showingOverlays;
}

void VolumeView::layoutSubviews()
{
    // The same rules as the face's rectangles, which would record themselves.
    m_slider->setFrame(sliderFrame(bounds()));
    m_routeButton->setFrame(routeButtonFrame(bounds()));
    // Asked on each layout pass, so a subclass whose picture has changed needs a new layout to
    // show it. A picture replaces the button's image for the normal state; null leaves that image
    // alone.
    if (auto picture = _routeButtonImage())
        m_routeButton->setImage(picture, ControlStateNormal);
}

} // namespace pf
