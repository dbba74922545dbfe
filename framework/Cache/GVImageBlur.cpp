/*
 * Turns a source image into a blurred, lightly tinted copy and builds the cache key that names
 * this copy. hasModifications gates both jobs: while it is false, the key and the image are both
 * null. Otherwise the style picks the tint, the radius is filled in, and applyBackdrop blurs the
 * pixels and paints the tint over them. A style outside the enum raises as soon as one of the
 * switches meets it.
 */
#include "framework/Cache/GVImageBlur.h"

#include "framework/Utilities/GVFrameworksOSLog.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <vector>

using pf::Color;

namespace {

constexpr double singlePrecisionEpsilon = 1.1920928955078125e-7;

// The switches below end in this call with no value left to return, which is why it must never
// come back.
[[noreturn]] void invalidStyle(GVImageBlurStyle style)
{
    // The style is 64 bits wide and %d takes 32, so it is clamped first: 5000000000 is reported as
    // 2147483647.
    pf::String message = pf::format("Invalid or unimplemented blurStyle encountered (%d)",
        int32_t(pf::clampToInteger(double(style), INT32_MIN, INT32_MAX)));
    GVLogCategoryDefault.error("%@", message);
    pf::Exception::raise(pf::InternalInconsistencyException, message);
}

// The backdrop operation: a blur of every channel of the premultiplied pixels (the edge pixels extended outwards),
// then the tint laid over the result.
// Nothing is resized: the answer has the source's pixels, scale and orientation.
std::shared_ptr<pf::Image> applyBackdrop(const pf::Image& source, const GVImageBlur::BackdropSettings& settings)
{
    const auto& bitmap = source.bitmap();
    if (!bitmap)
        return nullptr;
    auto context = pf::BitmapContext::create(
        bitmap->width(), bitmap->height(), pf::BitmapContext::Layout::AlphaFirstLittleEndian);
    if (!context)
        return nullptr;
    int width = static_cast<int>(context->width()), height = static_cast<int>(context->height());
    pf::Rect all(0, 0, width, height);
    context->context().drawImage(all, *bitmap);
    uint8_t* data = context->data();
    int stride = static_cast<int>(context->bytesPerRow());
    // Points to pixels: a radius of 10 on an image of scale 2 blurs over 20 pixels.
    double radius = settings.blurRadius * source.scale();
    // Holds one channel, tightly packed: its rows are width bytes apart, while the context's rows
    // are stride bytes apart and may carry padding. The size_t casts keep the offsets of large
    // pictures from overflowing int.
    std::vector<uint8_t> plane(static_cast<size_t>(width) * height);
    // Alpha is blurred along with the colours; premultiplied colours blurred alone would no longer
    // match their alpha.
    for (int channel = 0; channel < 4; ++channel) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                plane[static_cast<size_t>(y) * width + x] = data[static_cast<size_t>(y) * stride + x * 4 + channel];
        // Beyond the picture lies more of it, not a clear border: opaque artwork keeps opaque edges.
        pf::boxBlurAlpha(plane.data(), width, height, width, radius, pf::BlurEdges::Extend);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                data[static_cast<size_t>(y) * stride + x * 4 + channel] = plane[static_cast<size_t>(y) * width + x];
    }
    // The tint lightens only where there is something to see.
    context->context().setBlendMode(pf::BlendMode::SourceAtop);
    // In an opaque pixel a channel of 0.5 under white 0.97 and alpha 0.3 becomes 0.3 * 0.97 + 0.7
    // * 0.5 = 0.641; a clear pixel stays clear.
    context->context().setFillColor(Color::grey(settings.tintWhite, settings.tintAlpha));
    context->context().fillRect(all);
    auto blurred = context->makeImage();
    return blurred ? pf::Image::create(blurred, source.scale(), source.orientation()) : nullptr;
}

} // namespace

pf::String GVImageBlurStylePersistentKeyComponent(GVImageBlurStyle style)
{
    // No default case, so the compiler can warn when a new enumerator has no name here.
    switch (style) {
    case GVImageBlurStyleNone:
        return "none";
    case GVImageBlurStyleLight:
        return "light";
    }
    invalidStyle(style);
}

GVImageBlur::GVImageBlur(GVImageBlurStyle style, double radius)
    : m_style(style)
    , m_radius(radius)
{
}

bool GVImageBlur::hasModifications() const
{
    // A negative or NaN radius fails this comparison too and counts as no modification.
    return m_style != GVImageBlurStyleNone && m_radius > singlePrecisionEpsilon;
}

pf::String GVImageBlur::modificationCacheKey() const
{
    if (!hasModifications())
        return pf::String();
    pf::String component = GVImageBlurStylePersistentKeyComponent(m_style);
    if (component.isNull())
        return pf::String();
    auto scale
        = static_cast<int32_t>(pf::clampToInteger(std::trunc(pf::Screen::mainScreen()->scale()), INT32_MIN, INT32_MAX));
    return pf::format("blur{%@,radius-%f}@%dx", component, m_radius, scale);
}

std::shared_ptr<pf::Image> GVImageBlur::imageFromSourceImage(const std::shared_ptr<pf::Image>& source) const
{
    return blurredImageFromSourceImage(source);
}

std::shared_ptr<pf::Image> GVImageBlur::blurredImageFromSourceImage(const std::shared_ptr<pf::Image>& source) const
{
    auto settings = backdropBlurSettings();
    // Null here means "nothing was made", also when there is no blur to apply; the source is not
    // handed back in its place.
    if (!settings || !source)
        return nullptr;
    return applyBackdrop(*source, *settings);
}

std::optional<GVImageBlur::BackdropSettings> GVImageBlur::backdropBlurSettings() const
{
    // Checked before the style is looked up, so an unknown style raises only with a radius above
    // the epsilon; with radius 0 it quietly gives no settings.
    if (!hasModifications())
        return std::nullopt;
    auto settings = newBackdropSettings();
    if (settings)
        settings->blurRadius = m_radius;
    return settings;
}

std::optional<GVImageBlur::BackdropSettings> GVImageBlur::newBackdropSettings() const
{
    switch (m_style) {
    case GVImageBlurStyleNone:
        return std::nullopt;
    case GVImageBlurStyleLight:
        return lightBackdropBlurSettings();
    }
    invalidStyle(m_style);
}

GVImageBlur::BackdropSettings GVImageBlur::lightBackdropBlurSettings()
{
    // blurRadius stays 0 here; backdropBlurSettings fills in the instance's radius afterwards.
    BackdropSettings settings;
    settings.privateStyle = 2020;
    settings.tintWhite = 0.97;
    settings.tintAlpha = 0.3;
    return settings;
}
