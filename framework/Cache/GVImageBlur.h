#pragma once

#include "framework/Cache/GVImageModifier.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <optional>

enum GVImageBlurStyle : int64_t {
    GVImageBlurStyleNone = 0,
    GVImageBlurStyleLight = 1,
};

// "none" or "light"; any other style is a contract violation: it is logged as an error to GVLogCategoryDefault and
// raised as an internal-inconsistency exception.
pf::String GVImageBlurStylePersistentKeyComponent(GVImageBlurStyle);

// A light, tinted blur of a given radius in points.
class GVImageBlur : public pf::Object, public GVImageModifier {
public:
    GVImageBlur(GVImageBlurStyle style, double radius);
    static std::shared_ptr<GVImageBlur> create(GVImageBlurStyle style, double radius)
    {
        return std::make_shared<GVImageBlur>(style, radius);
    }

    GVImageBlurStyle style() const { return m_style; }
    double radius() const { return m_radius; }

    // A style other than none and a radius above the single-precision epsilon.
    bool hasModifications() const override;
    // "blur{light,radius-10.000000}@2x" (the main screen's scale, truncated); null without modifications.
    pf::String modificationCacheKey() const override;
    std::shared_ptr<pf::Image> imageFromSourceImage(const std::shared_ptr<pf::Image>&) const override;

    pf::String className() const override { return "GVImageBlur"; }

    // What the backdrop operation is given.
    struct BackdropSettings {
        int64_t privateStyle { 0 };
        double blurRadius { 0 };
        double tintWhite { 1 };
        double tintAlpha { 0 };
    };

private:
    std::shared_ptr<pf::Image> blurredImageFromSourceImage(const std::shared_ptr<pf::Image>&) const;
    std::optional<BackdropSettings> backdropBlurSettings() const;
    std::optional<BackdropSettings> newBackdropSettings() const;
    static BackdropSettings lightBackdropBlurSettings();

    GVImageBlurStyle m_style;
    double m_radius;
};
