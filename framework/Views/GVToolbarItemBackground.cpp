/*
 * Reloads a button background's artwork whenever the mini state is reported and fits the view's
 * height to it.
 */
#include "framework/Views/GVToolbarItemBackground.h"

std::shared_ptr<GVToolbarItemBackground> GVToolbarItemBackground::create(std::shared_ptr<pf::Image> image)
{
    return std::make_shared<GVToolbarItemBackground>(std::move(image));
}

GVToolbarItemBackground::GVToolbarItemBackground(std::shared_ptr<pf::Image> image)
    : pf::ImageView(std::move(image))
{
}

void GVToolbarItemBackground::GVToolbarUpdateForMiniBarState(bool mini)
{
    auto artwork = pf::Image::named(mini ? "nav-button-Handra-Landscape.png" : "nav-button.png");
    if (artwork)
        artwork = artwork->stretchable(5, 5);
    pf::Rect frame = this->frame();
    // Read before the artwork is moved into setImage below. Artwork that fails to load leaves
    // height 0 and no image.
    frame.size.height = artwork ? artwork->size().height : 0;
    setFrame(frame);
    setImage(std::move(artwork));
}
