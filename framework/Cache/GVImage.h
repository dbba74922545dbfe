#pragma once

#include "platform/graphics/Image.h"

// An image that, before release 5.0, stretches horizontally as three slices: a left and a right cap drawn at their
// width and a middle tiled between them. From 5.0 on it is the platform image.
class GVImage : public pf::Image {
public:
    // A plain image of the bitmap (scale 1) with slices cut at `capWidth` points of the given scale; the caps are
    // clamped to half the width, and a middle of no width is not made.
    static std::shared_ptr<GVImage> create(
        std::shared_ptr<const pf::BitmapImage>, double capWidth, double scale, pf::ImageOrientation orientation);
    // The named platform image as a GVImage without slices (meant to be made stretchable); null when not found.
    static std::shared_ptr<GVImage> imageNamed(const pf::String& name);

    // The cap width in pixels.
    double capWidth() const { return m_capWidth; }
    const std::shared_ptr<pf::Image>& left() const { return m_left; }
    const std::shared_ptr<pf::Image>& right() const { return m_right; }
    const std::shared_ptr<pf::Image>& middle() const { return m_middle; }

    // Insets top = bottom = topCapHeight, left = right = leftCapWidth.
    std::shared_ptr<pf::Image> stretchableImageWithLeftCapWidth(int64_t leftCapWidth, int64_t topCapHeight) const;
    // From 5.0 the platform's resizable image; before it a GVImage of the same bitmap with the left inset as cap.
    std::shared_ptr<pf::Image> resizableImageWithCapInsets(const pf::EdgeInsets&) const;
    // From 5.0 the platform's drawing. Before it the three slices from the context's origin over the rect's width
    // and height; the rect's origin, the blend mode and the alpha are not applied.
    void drawInRect(const pf::Rect&, pf::BlendMode = pf::BlendMode::Normal, double alpha = 1) const override;

private:
    GVImage() = default;

    double m_capWidth { 0 };
    double m_sliceScale { 1 };
    std::shared_ptr<pf::Image> m_left;
    std::shared_ptr<pf::Image> m_right;
    std::shared_ptr<pf::Image> m_middle;
};
