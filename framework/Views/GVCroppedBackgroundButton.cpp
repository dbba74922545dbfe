/*
 * Keeps the source image of the four basic states apart from the backgrounds the base button
 * shows. New images and changes of width or side insets lead to one helper, which rebuilds the
 * source at the present width and hands the result to the base class. Rebuilding starts from the
 * source, not from the previous result, so repeated resizing does not build on cropped images.
 */
#include "framework/Views/GVCroppedBackgroundButton.h"

#include "framework/Utilities/Image+GVAdditions.h"

std::shared_ptr<GVCroppedBackgroundButton> GVCroppedBackgroundButton::create(const pf::Rect& frame)
{
    auto button = std::make_shared<GVCroppedBackgroundButton>();
    // The frame comes before the shared setup so that its rebuild sees the final width.
    button->setFrame(frame);
    button->sharedInit();
    return button;
}

GVCroppedBackgroundButton::GVCroppedBackgroundButton()
    : pf::Button(pf::ButtonType::Custom)
{
}

void GVCroppedBackgroundButton::sharedInit()
{
    m_normalImage = backgroundImageForState(pf::ControlStateNormal);
    // A state that merely answers the normal image is recorded as null. Recording the image would
    // make the next rebuild give that state a background of its own, and it would stop following
    // the normal one.
    auto own = [&](uint64_t state) {
        auto image = backgroundImageForState(state);
        return image == m_normalImage ? nullptr : image;
    };
    m_highlightedImage = own(pf::ControlStateHighlighted);
    m_disabledImage = own(pf::ControlStateDisabled);
    m_selectedImage = own(pf::ControlStateSelected);
    resizeImages();
}

// Calls the base class's setter by name: going through the override would store the rebuilt image
// as the new source and call back into this method.
void GVCroppedBackgroundButton::setRebuiltBackground(const std::shared_ptr<pf::Image>& source, uint64_t state)
{
    auto rebuilt = imageForSelfWidth(source);
    // Losing the background altogether would be worse than a stretched one.
    pf::Button::setBackgroundImage(rebuilt ? rebuilt : source, state);
}

void GVCroppedBackgroundButton::setBackgroundImage(std::shared_ptr<pf::Image> image, uint64_t state)
{
    switch (state) {
    case pf::ControlStateNormal:
        m_normalImage = image;
        break;
    case pf::ControlStateHighlighted:
        m_highlightedImage = image;
        break;
    case pf::ControlStateDisabled:
        m_disabledImage = image;
        break;
    case pf::ControlStateSelected:
        m_selectedImage = image;
        break;
    default:
        break;
    }
    setRebuiltBackground(image, state);
}

void GVCroppedBackgroundButton::setCapInsets(const pf::EdgeInsets& insets)
{
    if (insets.left == m_capInsets.left && insets.right == m_capInsets.right)
        return;
    m_capInsets = insets;
    resizeImages();
}

void GVCroppedBackgroundButton::setFrame(const pf::Rect& frame)
{
    // The width is compared across the base call, so a mere move or a change of height rebuilds
    // nothing.
    double before = bounds().width();
    pf::Button::setFrame(frame);
    if (bounds().width() != before)
        resizeImages();
}

void GVCroppedBackgroundButton::setBounds(const pf::Rect& bounds)
{
    double before = this->bounds().width();
    pf::Button::setBounds(bounds);
    if (this->bounds().width() != before)
        resizeImages();
}

std::shared_ptr<pf::Image> GVCroppedBackgroundButton::imageForSelfWidth(const std::shared_ptr<pf::Image>& image)
{
    return Image_GVAdditions::imageWithWidthLeftCapWidthRightCapWidth(image, bounds().width(),
        pf::clampToInteger(m_capInsets.left, INT32_MIN, INT32_MAX),
        pf::clampToInteger(m_capInsets.right, INT32_MIN, INT32_MAX));
}

void GVCroppedBackgroundButton::resizeImages()
{
    // Without side caps or before the button has a width there is nothing to rebuild for, and the
    // present backgrounds stay.
    if ((m_capInsets.left == 0 && m_capInsets.right == 0) || bounds().width() == 0)
        return;
    const std::pair<const std::shared_ptr<pf::Image>*, uint64_t> states[] = {
        { &m_normalImage, pf::ControlStateNormal },
        { &m_highlightedImage, pf::ControlStateHighlighted },
        { &m_disabledImage, pf::ControlStateDisabled },
        { &m_selectedImage, pf::ControlStateSelected },
    };
    for (const auto& [source, state] : states) {
        // States without a source are skipped and keep falling back to the normal background.
        if (*source)
            setRebuiltBackground(*source, state);
    }
}
