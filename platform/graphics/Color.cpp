/*
 * Holds a colour either as numeric components with alpha last or as a repeating bitmap without
 * components, and installs it as a cairo source. The factories set the component count that
 * m_space implies, and getRed() and description() index by it without checking. setAsSource()
 * tries getRed() first and turns to the bitmap when that answers false. The blend-mode functions
 * at the end use no Color state; they turn numbers into modes and modes into cairo operators.
 */
#include "platform/graphics/Color.h"

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/BlendMode.h"
#include "platform/graphics/GraphicsLog.h"

#include <cairo.h>
#include <mutex>

namespace pf {

// Leaves m_space at its default, which therefore has to stay Grey for the two components to be
// read correctly.
Color Color::grey(double white, double alpha)
{
    Color c;
    c.m_components = { white, alpha };
    return c;
}

Color Color::rgb(double red, double green, double blue, double alpha)
{
    Color c;
    c.m_space = Space::RGB;
    c.m_components = { red, green, blue, alpha };
    return c;
}

Color Color::pattern(std::shared_ptr<const BitmapImage> bitmap, double scale)
{
    Color c;
    c.m_space = Space::Pattern;
    // The empty list is what marks a pattern for alpha() and withAlpha().
    c.m_components.clear();
    c.m_pattern = std::move(bitmap);
    // A zero, negative or NaN scale falls back to 1; zero would give a pattern matrix that cairo
    // cannot invert.
    c.m_patternScale = scale > 0 ? scale : 1;
    return c;
}

double Color::alpha() const
{
    // Alpha is the last entry in both numeric forms, so back() works for two components and for
    // four. A pattern reports 1.
    return m_components.empty() ? 1 : m_components.back();
}

// A pattern comes back as an unchanged copy, since it has no alpha to replace.
Color Color::withAlpha(double alpha) const
{
    Color c = *this;
    if (!c.m_components.empty())
        c.m_components.back() = alpha;
    return c;
}

// For a pattern it answers false and leaves the four outputs untouched, so they may be used only
// after true.
bool Color::getRed(double& red, double& green, double& blue, double& alpha) const
{
    switch (m_space) {
    case Space::Grey:
        red = green = blue = m_components[0];
        alpha = m_components[1];
        return true;
    case Space::RGB:
        red = m_components[0];
        green = m_components[1];
        blue = m_components[2];
        alpha = m_components[3];
        return true;
    case Space::Pattern:
        break;
    }
    return false;
}

void Color::setAsSource(cairo_t* cr, double alphaFactor) const
{
    double r, g, b, a;
    if (getRed(r, g, b, a)) {
        // Cairo takes unpremultiplied components here, so only alpha is scaled: alpha 0.5 with
        // factor 0.5 gives 0.25.
        cairo_set_source_rgba(cr, r, g, b, a * alphaFactor);
        return;
    }
    // A pattern without a bitmap becomes a fully transparent source.
    if (!m_pattern) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(m_pattern->drawableSurface());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // Pattern space: one pixel per 1/scale point, anchored at the user-space origin.
    cairo_matrix_t matrix;
    // A cairo pattern matrix maps user space to the pattern, so it multiplies by the scale: at
    // scale 2, user x = 10 reads pixel 20, and a tile 40 pixels wide repeats every 20 units.
    cairo_matrix_init_scale(&matrix, m_patternScale, m_patternScale);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    // The context holds its own reference after cairo_set_source, so the local one is dropped.
    cairo_pattern_destroy(pattern);
    // A pattern has no alpha of its own to scale: contexts apply theirs when they paint.
    (void)alphaFactor;
}

String Color::description() const
{
    switch (m_space) {
    case Space::Grey:
        return "Grey " + String::number(m_components[0]) + " " + String::number(m_components[1]);
    case Space::RGB:
        return "RGBA " + String::number(m_components[0]) + " " + String::number(m_components[1]) + " "
            + String::number(m_components[2]) + " " + String::number(m_components[3]);
    case Space::Pattern:
        break;
    }
    // Neither bitmap nor scale appears in the text, so different patterns read alike.
    return "Pattern";
}

// Bitmaps are compared by identity, not by pixels, and the space counts: grey 0.5 differs from RGB
// 0.5, 0.5, 0.5 although both draw the same.
bool operator==(const Color& a, const Color& b)
{
    return a.m_space == b.m_space && a.m_components == b.m_components && a.m_pattern == b.m_pattern
        && a.m_patternScale == b.m_patternScale;
}

BlendMode blendModeFromNumber(int64_t number)
{
    // The modes run from 0 to PlusLighter without gaps, so a range check is enough. A mode added
    // after PlusLighter needs this bound moved.
    if (number < 0 || number > static_cast<int64_t>(BlendMode::PlusLighter))
        return BlendMode::Normal;
    return static_cast<BlendMode>(number);
}

// The switch has no default label, so compilers can warn about an unhandled mode; the return after
// it covers values outside the enum.
int cairoOperator(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:
        return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
        return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay:
        return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken:
        return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::SoftLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::HardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::Difference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue:
        return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color:
        return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::Clear:
        return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy:
        // Copy replaces the destination, alpha included, where Normal blends over it.
        return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn:
        return CAIRO_OPERATOR_IN;
    case BlendMode::SourceOut:
        return CAIRO_OPERATOR_OUT;
    case BlendMode::SourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::DestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::XOR:
        return CAIRO_OPERATOR_XOR;
    case BlendMode::PlusDarker: {
        // Cairo has no plus-darker; normal compositing is the nearest honest answer.
        static std::once_flag once;
        // Logged once per process, so that repeated drawing in this mode does not flood the log.
        std::call_once(once, [] { graphicsLog().log("plus-darker blending is drawn as normal blending"); });
        return CAIRO_OPERATOR_OVER;
    }
    case BlendMode::PlusLighter:
        // Adds source and destination, with sums limited to full intensity.
        return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

} // namespace pf
