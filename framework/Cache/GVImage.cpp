/*
 * Cuts a bitmap into a left cap, a middle and a right cap, and draws them side by side to fill a
 * wider rect. Before release 5.0 the resizing methods build such an image through create, and
 * drawInRect paints its slices; from 5.0 on both hand over to the platform image. An image from
 * imageNamed has no slices, so before 5.0 it must go through a resizing method before drawInRect
 * paints anything.
 */
#include "framework/Cache/GVImage.h"

#include "framework/Utilities/GVPlatform.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<GVImage> GVImage::create(
    std::shared_ptr<const pf::BitmapImage> bitmap, double capWidth, double scale, pf::ImageOrientation orientation)
{
    if (!bitmap)
        return nullptr;
    auto image = std::shared_ptr<GVImage>(new GVImage());
    // The whole image keeps scale 1 and Up; the requested scale and orientation go to the slices
    // alone.
    image->setBitmap(bitmap, 1, pf::ImageOrientation::Up);
    double width = double(bitmap->width()), height = double(bitmap->height());
    // Points to pixels: a cap of 8 at scale 2 is 16, so a bitmap 40 wide is cut at 16 and 24.
    double cap = capWidth * scale;
    // Caps wider than half the bitmap would make the slices overlap and the middle negative.
    cap = std::isfinite(cap) ? std::clamp(cap, 0.0, width / 2) : 0;
    image->m_capWidth = cap;
    image->m_sliceScale = scale > 0 ? scale : 1;
    auto slice = [&](double x, double w) -> std::shared_ptr<pf::Image> {
        auto part = bitmap->crop(pf::Rect(x, 0, w, height));
        return part ? pf::Image::create(part, image->m_sliceScale, orientation) : nullptr;
    };
    if (width - 2 * cap > 0)
        image->m_middle = slice(cap, width - 2 * cap);
    if (cap > 0) {
        image->m_left = slice(0, cap);
        image->m_right = slice(width - cap, cap);
    }
    return image;
}

std::shared_ptr<GVImage> GVImage::imageNamed(const pf::String& name)
{
    auto named = pf::Image::named(name);
    if (!named)
        return nullptr;
    auto image = std::shared_ptr<GVImage>(new GVImage());
    image->setBitmap(named->bitmap(), named->scale(), named->orientation());
    return image;
}

std::shared_ptr<pf::Image> GVImage::stretchableImageWithLeftCapWidth(int64_t leftCapWidth, int64_t topCapHeight) const
{
    return resizableImageWithCapInsets(
        pf::EdgeInsets { double(topCapHeight), double(leftCapWidth), double(topCapHeight), double(leftCapWidth) });
}

std::shared_ptr<pf::Image> GVImage::resizableImageWithCapInsets(const pf::EdgeInsets& insets) const
{
    if (isRel0500OrLater())
        return resizable(insets);
    // Only the left inset counts here: it sets both caps, and the slices keep the full height.
    return create(bitmap(), insets.left, scale(), orientation());
}

void GVImage::drawInRect(const pf::Rect& rect, pf::BlendMode mode, double alpha) const
{
    if (isRel0500OrLater()) {
        pf::Image::drawInRect(rect, mode, alpha);
        return;
    }
    // The middle is missing when the caps take up the whole bitmap, hence the stored scale.
    double sliceScale = m_middle ? m_middle->scale() : m_sliceScale;
    // Back to whole points, rounded down: 15 pixels at scale 2 give 7.
    double h = double(pf::clampToInteger(std::trunc(m_capWidth / sliceScale), 0, INT32_MAX));
    double width = rect.size.width, height = rect.size.height;
    if (m_capWidth > 0) {
        if (m_left)
            m_left->drawInRect(pf::Rect(0, 0, h, height));
        if (m_right)
            m_right->drawInRect(pf::Rect(width - h, 0, h, height));
    }
    // A rect narrower than both caps leaves no room to tile.
    if (m_middle && width - 2 * h > 0)
        m_middle->drawAsPattern(pf::Rect(h, 0, width - 2 * h, height), { h, 0 }); // tiles start at the cap's edge
}
