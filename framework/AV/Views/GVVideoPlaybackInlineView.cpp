/*
 * Builds two round buttons on demand and pins them to the lower right corner. The work is a lazy
 * chain: layout asks for a backdrop, the backdrop asks for its button, and the button asks for its
 * image, with backdrops and buttons cached in members. A backdrop takes in the button that is
 * current when it is built, so a replacement button has to be set before the first layout or
 * backdrop request.
 */
#include "framework/AV/Views/GVVideoPlaybackInlineView.h"

#include "framework/AV/Views/GVVideoImages.h"
#include "framework/Utilities/Image+GVAdditions.h"

namespace {

constexpr double backdropSide = 40;
constexpr int64_t backdropStyle = 2020;

} // namespace

std::shared_ptr<pf::Image> GVVideoPlaybackInlineView::_imageNamed(const pf::String& name) const
{
    return GVVideoImageNamed(name);
}

// The same artwork is tinted twice, black at rest and white while pressed. Sizing comes last
// because the fitted size depends on the image, and makeBackdrop later centers the button by that
// size.
std::shared_ptr<GVKnockoutButton> GVVideoPlaybackInlineView::makeButton(const char* imageName) const
{
    auto button = GVKnockoutButton::easyTouchButtonWithType(pf::ButtonType::Custom);
    pf::BackdropView::setDrawsAsBackdropOverlay(*button);
    auto image = _imageNamed(imageName);
    button->setImage(Image_GVAdditions::gv_flatImageWithColor(image, pf::Color::black()), pf::ControlStateNormal);
    button->setImage(Image_GVAdditions::gv_flatImageWithColor(image, pf::Color::white()), pf::ControlStateHighlighted);
    button->sizeToFit();
    return button;
}

std::shared_ptr<pf::BackdropView> GVVideoPlaybackInlineView::makeBackdrop(
    const std::shared_ptr<GVKnockoutButton>& button)
{
    auto backdrop = std::make_shared<pf::BackdropView>(pf::Rect(0, 0, backdropSide, backdropSide), backdropStyle);
    backdrop->inputSettings().setRenderingHint(1);
    // Half the side as radius turns the 40 point square into a circle, and clipping trims the
    // content to it.
    backdrop->layer().setCornerRadius(backdropSide / 2);
    backdrop->setClipsToBounds(true);
    backdrop->setUserInteractionEnabled(true);
    // Keeps the button's fitted size and centers it: a 24 by 20 button in the 40 point backdrop
    // lands at (8, 10).
    pf::Size size = button->frame().size;
    button->setFrame(
        pf::Rect((backdropSide - size.width) / 2, (backdropSide - size.height) / 2, size.width, size.height));
    backdrop->contentView()->addSubview(button);
    return backdrop;
}

const std::shared_ptr<GVKnockoutButton>& GVVideoPlaybackInlineView::pipButton()
{
    if (!m_pipButton)
        m_pipButton = makeButton("VideoPlayer_PictureInPicture");
    return m_pipButton;
}

const std::shared_ptr<GVKnockoutButton>& GVVideoPlaybackInlineView::fullScreenButton()
{
    if (!m_fullScreenButton)
        m_fullScreenButton = makeButton("VideoPlayer_EnterFullscreen");
    return m_fullScreenButton;
}

const std::shared_ptr<pf::BackdropView>& GVVideoPlaybackInlineView::pipBackdrop()
{
    if (!m_pipBackdrop)
        m_pipBackdrop = makeBackdrop(pipButton());
    return m_pipBackdrop;
}

const std::shared_ptr<pf::BackdropView>& GVVideoPlaybackInlineView::fullScreenBackdrop()
{
    if (!m_fullScreenBackdrop)
        m_fullScreenBackdrop = makeBackdrop(fullScreenButton());
    return m_fullScreenBackdrop;
}

void GVVideoPlaybackInlineView::layoutSubviews()
{
    pf::Rect area = bounds();
    // Only the origin changes, so a replaced backdrop keeps its own size, although the offsets
    // below reckon with 40 points.
    auto place = [this](const std::shared_ptr<pf::BackdropView>& backdrop, double x, double y) {
        pf::Rect frame = backdrop->frame();
        frame.origin = { x, y };
        backdrop->setFrame(frame);
        addSubview(backdrop);
    };
    // Measured back from the far edges. In a 320 by 180 view y is 120, full screen sits at x 250
    // and picture in picture at x 195, which leaves 15 points between them.
    double y = area.size.height - 20 - backdropSide;
    double fullScreenX = area.size.width - 30 - backdropSide;
    place(fullScreenBackdrop(), fullScreenX, y);
    place(pipBackdrop(), fullScreenX - 15 - backdropSide, y);
}
