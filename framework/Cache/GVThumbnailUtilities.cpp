/*
 * Works out a thumbnail's size and draws the source image into a bitmap of that size. scaleImage
 * chains the steps: choose the proportional size, make a context for it, draw, and wrap the pixels
 * as an image. No state is kept between calls.
 */
#include "framework/Cache/GVThumbnailUtilities.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace {

double truncatedSide(double side)
{
    return double(pf::clampToInteger(std::trunc(side), INT32_MIN, INT32_MAX));
}

} // namespace

pf::Size GVThumbnailUtilities::proportionalScaleSize(pf::Size source, pf::Size destination, int64_t options)
{
    double sourceWidth = truncatedSide(source.width), sourceHeight = truncatedSide(source.height);
    // The smaller ratio lets both sides fit: 400x300 into 100x100 gives min(0.25, 0.33), so
    // 100x75. If just one source side is 0, fmin takes the finite ratio of the other.
    double ratio = std::fmin(destination.width / sourceWidth, destination.height / sourceHeight);
    if (!std::isfinite(ratio))
        return pf::Size {};
    double width = ratio * sourceWidth, height = ratio * sourceHeight;
    if (options & GVThumbnailOptionSnapToTwoThirds) {
        double aspect = width / height;
        // Accepts aspects from 0.595 to 0.739 and changes only the width: 70x100 becomes 66.7x100
        // before snapping.
        if (std::isfinite(aspect) && aspect >= 0.667 - 0.072 && aspect <= 0.667 + 0.072)
            width = height * 0.667;
    }
    double scale = pf::Screen::mainScreen()->scale();
    // Rounds to the nearest multiple, so a side can end slightly above the destination: at scale
    // 2, 75 becomes 76. A side below half the scale becomes 0.
    auto snap = [scale](double side) { return std::round(side / scale) * scale; };
    return pf::Size { snap(width), snap(height) };
}

std::unique_ptr<pf::BitmapContext> GVThumbnailUtilities::newBitmapContextForSize(pf::Size size)
{
    auto context = pf::BitmapContext::create(pf::clampToInteger(std::trunc(size.width), 0, INT32_MAX),
        pf::clampToInteger(std::trunc(size.height), 0, INT32_MAX),
        pf::BitmapContext::Layout::NoneSkipFirstLittleEndian);
    if (context)
        context->context().setInterpolationQuality(pf::InterpolationQuality::High);
    return context;
}

std::shared_ptr<pf::Image> GVThumbnailUtilities::finalizeBitmap(pf::BitmapContext& context)
{
    auto bitmap = context.makeImage();
    return bitmap ? pf::Image::create(bitmap, 1) : nullptr;
}

std::shared_ptr<pf::Image> GVThumbnailUtilities::scaleImage(
    const std::shared_ptr<pf::Image>& image, pf::Size size, int64_t options)
{
    // Returns the same shared object, not a copy, and does so before checking for a bitmap.
    if (image && image->size() == size && options == 0)
        return image;
    if (!image || !image->bitmap())
        return nullptr;
    pf::Size scaled = proportionalScaleSize(image->size(), size, options);
    auto context = newBitmapContextForSize(scaled);
    if (!context)
        return nullptr;
    // Truncated just as the context's sides are, so the drawing covers exactly its pixels.
    pf::Rect rect(0, 0, double(pf::clampToInteger(std::trunc(scaled.width), 0, INT32_MAX)),
        double(pf::clampToInteger(std::trunc(scaled.height), 0, INT32_MAX)));
    // A y-up context: the bitmap comes out upright.
    context->context().drawImage(rect, *image->bitmap());
    return finalizeBitmap(*context);
}
