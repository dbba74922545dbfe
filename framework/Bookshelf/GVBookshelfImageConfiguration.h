#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <optional>

// The shelf artwork, the gradient colours of the modern flat look and the shelf metrics a host hands to the
// bookshelf screen. A passive bag: everything starts empty, NO or 0.
class GVBookshelfImageConfiguration : public pf::Object {
public:
    using ImageRef = std::shared_ptr<pf::Image>;
    pf::String className() const override { return "GVBookshelfImageConfiguration"; }

    // Classic look: the wood texture, drawn as a pattern.
    const ImageRef& shelfBackgroundImage() const { return m_shelfBackgroundImage; }
    void setShelfBackgroundImage(const ImageRef& image) { m_shelfBackgroundImage = image; }
    // Classic look: the shading of the top area (mirrored and stretched).
    const ImageRef& topShelfShadingImage() const { return m_topShelfShadingImage; }
    void setTopShelfShadingImage(const ImageRef& image) { m_topShelfShadingImage = image; }
    // Classic look: the maker's logo in the top area.
    const ImageRef& vornelLogoImage() const { return m_vornelLogoImage; }
    void setVornelLogoImage(const ImageRef& image) { m_vornelLogoImage = image; }
    const ImageRef& shelfImage() const { return m_shelfImage; }
    void setShelfImage(const ImageRef& image) { m_shelfImage = image; }
    const ImageRef& landscapeShelfImage() const { return m_landscapeShelfImage; }
    void setLandscapeShelfImage(const ImageRef& image) { m_landscapeShelfImage = image; }
    // Classic look: the shading behind each shelf (mirrored and stretched).
    const ImageRef& shelfShadingImage() const { return m_shelfShadingImage; }
    void setShelfShadingImage(const ImageRef& image) { m_shelfShadingImage = image; }
    const ImageRef& alternateLandscapeShelfImage() const { return m_alternateLandscapeShelfImage; }
    void setAlternateLandscapeShelfImage(const ImageRef& image) { m_alternateLandscapeShelfImage = image; }
    bool usesModernUI() const { return m_usesModernUI; }
    void setUsesModernUI(bool modern) { m_usesModernUI = modern; }
    // Modern look: the gradient's top, also the fill of the top image.
    const std::optional<pf::Color>& shelfGradientTopColor() const { return m_shelfGradientTopColor; }
    void setShelfGradientTopColor(std::optional<pf::Color> color) { m_shelfGradientTopColor = std::move(color); }
    // Modern look: an optional middle stop at shelfGradientMidY (0 to 1 within one shelf).
    const std::optional<pf::Color>& shelfGradientMidColor() const { return m_shelfGradientMidColor; }
    void setShelfGradientMidColor(std::optional<pf::Color> color) { m_shelfGradientMidColor = std::move(color); }
    double shelfGradientMidY() const { return m_shelfGradientMidY; }
    void setShelfGradientMidY(double y) { m_shelfGradientMidY = y; }
    const std::optional<pf::Color>& shelfGradientBottomColor() const { return m_shelfGradientBottomColor; }
    void setShelfGradientBottomColor(std::optional<pf::Color> color) { m_shelfGradientBottomColor = std::move(color); }
    int64_t numberOfShelves() const { return m_numberOfShelves; }
    void setNumberOfShelves(int64_t count) { m_numberOfShelves = count; }
    // Points: the area above the first shelf, and one shelf (modern look).
    double topShelfHeight() const { return m_topShelfHeight; }
    void setTopShelfHeight(double height) { m_topShelfHeight = height; }
    double shelfHeight() const { return m_shelfHeight; }
    void setShelfHeight(double height) { m_shelfHeight = height; }

private:
    ImageRef m_shelfBackgroundImage;
    ImageRef m_topShelfShadingImage;
    ImageRef m_vornelLogoImage;
    ImageRef m_shelfImage;
    ImageRef m_landscapeShelfImage;
    ImageRef m_shelfShadingImage;
    ImageRef m_alternateLandscapeShelfImage;
    bool m_usesModernUI { false };
    std::optional<pf::Color> m_shelfGradientTopColor;
    std::optional<pf::Color> m_shelfGradientMidColor;
    double m_shelfGradientMidY { 0 };
    std::optional<pf::Color> m_shelfGradientBottomColor;
    int64_t m_numberOfShelves { 0 };
    double m_topShelfHeight { 0 };
    double m_shelfHeight { 0 };
};
