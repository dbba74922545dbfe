/*
 * Paints a translucent light fill where a blur would be, makes its content view on first request,
 * and marks other views as overlays. A mark lives wholly on the marked view's layer, and no
 * backdrop instance takes part in it. It has two parts that are set and cleared together: the mode
 * under a key, which is what gets read back, and a filter name, which the layer composites with.
 */
#include "platform/ui/BackdropView.h"

#include <utility>

namespace pf {

namespace {

    constexpr const char* overlayBlendModeKey = "backdropOverlayBlendMode";

    // The compositor's names for the modes it blends with; the others composite as normal.
    const char* compositingFilterName(BlendMode mode)
    {
        static const std::pair<BlendMode, const char*> names[] = {
            { BlendMode::Multiply, "multiplyBlendMode" },
            { BlendMode::Screen, "screenBlendMode" },
            { BlendMode::Overlay, "overlayBlendMode" },
            { BlendMode::Darken, "darkenBlendMode" },
            { BlendMode::Lighten, "lightenBlendMode" },
            { BlendMode::ColorDodge, "colorDodgeBlendMode" },
            { BlendMode::ColorBurn, "colorBurnBlendMode" },
            { BlendMode::SoftLight, "softLightBlendMode" },
            { BlendMode::HardLight, "hardLightBlendMode" },
            { BlendMode::Difference, "differenceBlendMode" },
            { BlendMode::Exclusion, "exclusionBlendMode" },
        };
        for (const auto& [known, name] : names) {
            if (known == mode)
                return name;
        }
        return "";
    }

} // namespace

BackdropView::BackdropView(const Rect& frame, int64_t privateStyle)
    : View(frame)
    , m_inputSettings(privateStyle)
{
    setOpaque(false);
    setBackgroundColor(frostColor());
}

const std::shared_ptr<View>& BackdropView::contentView()
{
    if (!m_contentView) {
        // The masks only keep the view filling the backdrop through later resizes, so it has to
        // start at the full current size.
        m_contentView = View::create(Rect(Point {}, bounds().size));
        m_contentView->setOpaque(false);
        m_contentView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        addSubview(m_contentView);
    }
    return m_contentView;
}

Color BackdropView::frostColor()
{
    // Over black this shows as grey 0.92 * 0.78, about 0.72; over white as 0.72 + 0.22, about
    // 0.94.
    return Color::grey(0.92).withAlpha(0.78);
}

void BackdropView::setDrawsAsBackdropOverlay(View& view, BlendMode mode)
{
    view.layer().setValueForKey(Value(static_cast<int64_t>(mode)), overlayBlendModeKey);
    view.layer().setCompositingFilter(compositingFilterName(mode));
}

void BackdropView::clearDrawsAsBackdropOverlay(View& view)
{
    view.layer().setValueForKey(Value(), overlayBlendModeKey);
    view.layer().setCompositingFilter("");
}

std::optional<BlendMode> BackdropView::backdropOverlayBlendMode(View& view)
{
    Value mode = view.layer().valueForKey(overlayBlendModeKey);
    // Tested by type, not by value, so a recorded mode whose number is 0 still counts as a mark.
    if (!mode.isInteger())
        return std::nullopt;
    return static_cast<BlendMode>(mode.int32Value());
}

} // namespace pf
