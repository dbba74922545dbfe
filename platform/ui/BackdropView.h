#pragma once

#include "platform/graphics/BlendMode.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pf {

// What a backdrop is asked to render with. The rendering hint, the blur radius and the colour tint are kept for
// whoever reads them; the headless renderer draws them all alike.
class BackdropViewSettings {
public:
    explicit BackdropViewSettings(int64_t style)
        : m_style(style)
    {
    }
    int64_t style() const { return m_style; }
    int64_t renderingHint() const { return m_renderingHint; }
    void setRenderingHint(int64_t hint) { m_renderingHint = hint; }
    double blurRadius() const { return m_blurRadius; }
    void setBlurRadius(double radius) { m_blurRadius = radius; }
    // None: untinted.
    const std::optional<Color>& colorTint() const { return m_colorTint; }
    void setColorTint(std::optional<Color> tint) { m_colorTint = std::move(tint); }
    double colorTintAlpha() const { return m_colorTintAlpha; }
    void setColorTintAlpha(double alpha) { m_colorTintAlpha = alpha; }

private:
    int64_t m_style;
    int64_t m_renderingHint { 0 };
    double m_blurRadius { 0 };
    std::optional<Color> m_colorTint;
    double m_colorTintAlpha { 0 };
};

// A blurring backdrop of a private style, with a content view (filling it) for what sits on it. There is nothing to
// blur headless, so every style shows as the same light frosted fill over whatever lies behind.
class BackdropView : public View {
public:
    BackdropView(const Rect& frame, int64_t privateStyle);

    int64_t style() const { return m_inputSettings.style(); }
    // Takes on another private style, with that style's fresh settings. Headless every style looks alike, so
    // there is nothing to animate.
    void transitionToPrivateStyle(int64_t style) { m_inputSettings = BackdropViewSettings(style); }
    BackdropViewSettings& inputSettings() { return m_inputSettings; }
    const std::shared_ptr<View>& contentView();
    // Backdrops of one group name blur what lies behind them together, as one surface; null: no group.
    const String& groupName() const { return m_groupName; }
    void setGroupName(const String& name) { m_groupName = name; }

    // The fill that stands for the blur.
    static Color frostColor();

    // Marks a view as drawn over the backdrop behind it, knocked out of it, blended with the mode. The mode is
    // recorded on the view's layer, which composites with it.
    static void setDrawsAsBackdropOverlay(View&, BlendMode = BlendMode::Normal);
    // Draws the view as usual again.
    static void clearDrawsAsBackdropOverlay(View&);
    // The mode a view was marked with; none for a view drawn as usual.
    static std::optional<BlendMode> backdropOverlayBlendMode(View&);

    String className() const override { return "BackdropView"; }

private:
    BackdropViewSettings m_inputSettings;
    std::shared_ptr<View> m_contentView;
    String m_groupName;
};

} // namespace pf
