/*
 * Chooses between handing the shown image's bitmap straight to the layer and drawing it into a
 * backing store. The setters store their value and mark the view for display; when the layer
 * displays, drawLayer first runs updateContents to prepare the layer, then returns whether any
 * pixels were drawn. drawsImage makes the choice for drawLayer, drawRect and updateContents alike,
 * so the three must keep asking it or they will disagree.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/Screen.h"

namespace pf {

namespace {

    ContentsGravity gravityOf(ViewContentMode mode)
    {
        switch (mode) {
        case ViewContentMode::ScaleAspectFit:
            return ContentsGravity::ResizeAspect;
        case ViewContentMode::ScaleAspectFill:
            return ContentsGravity::ResizeAspectFill;
        case ViewContentMode::Center:
            return ContentsGravity::Center;
        case ViewContentMode::Top:
            return ContentsGravity::Top;
        case ViewContentMode::Bottom:
            return ContentsGravity::Bottom;
        case ViewContentMode::Left:
            return ContentsGravity::Left;
        case ViewContentMode::Right:
            return ContentsGravity::Right;
        case ViewContentMode::ScaleToFill:
        case ViewContentMode::Redraw:
            break;
        }
        return ContentsGravity::Resize;
    }

} // namespace

ImageView::ImageView(std::shared_ptr<Image> image)
    : View(image ? Rect(Point {}, image->size()) : Rect())
{
    // The move has to wait for the body, because the View initialiser above still reads the
    // image's size.
    setImage(std::move(image));
}

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    // Asked once, so that the will and did calls stay paired even if the observers change in
    // between. The new image is stored between the two calls.
    bool observed = isObserved(*this, "image");
    if (observed)
        willChangeValueForKey(*this, "image");
    m_image = std::move(image);
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
    if (observed)
        didChangeValueForKey(*this, "image");
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image)
{
    m_highlightedImage = std::move(image);
    // The intrinsic size stays valid: both size methods measure m_image, even while the
    // highlighted image is shown.
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

const std::shared_ptr<Image>& ImageView::displayedImage() const
{
    return m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
}

Size ImageView::intrinsicContentSize()
{
    // Without an image there is no size to offer to layout, whereas sizeThatFits answers zero.
    return m_image ? m_image->size() : Size { NoIntrinsicMetric, NoIntrinsicMetric };
}

bool ImageView::drawsImage() const
{
    const auto& image = displayedImage();
    return image
        && (image->capInsets() != EdgeInsets() || image->renderingMode() == ImageRenderingMode::AlwaysTemplate);
}

Size ImageView::sizeThatFits(Size)
{
    return m_image ? m_image->size() : Size {};
}

bool ImageView::drawLayer(Layer& layer, GraphicsContext& context)
{
    updateContents();
    // Plain images need no backing store, only the contents.
    return drawsImage() && View::drawLayer(layer, context);
}

void ImageView::drawRect(const Rect&)
{
    if (!drawsImage())
        return;
    auto* context = GraphicsContext::current();
    Rect area = bounds();
    const auto& image = displayedImage();
    if (image->renderingMode() == ImageRenderingMode::AlwaysTemplate) {
        // For an area from y 10 to 30 the shift is 40, so 10 lands on 30 and 30 on 10. Restoring
        // the state also drops the clip and the fill colour.
        context->saveGState();
        // The mask is y-up like drawImage; flipping about the area keeps the image upright.
        context->translate(0, area.minY() + area.maxY());
        context->scale(1, -1);
        context->clipToMask(area, *image->bitmap());
        context->setFillColor(tintColor().value_or(Color::black()));
        context->fillRect(area);
        context->restoreGState();
        return;
    }
    image->drawInRect(area);
}

void ImageView::updateContents()
{
    const auto& image = displayedImage();
    if (!image) {
        layer().setContents(nullptr);
        return;
    }
    if (drawsImage()) {
        // The backing store covers the whole bounds, so the content mode must not place it a
        // second time. The contents are left alone here, as the layer installs the backing store
        // itself once drawLayer returns true.
        layer().setContentsGravity(ContentsGravity::Resize);
        layer().setContentsScale(Screen::mainScreen()->scale());
        return;
    }
    layer().setContentsGravity(gravityOf(contentMode()));
    layer().setContentsScale(image->scale());
    layer().setContents(image->bitmap());
}

} // namespace pf
