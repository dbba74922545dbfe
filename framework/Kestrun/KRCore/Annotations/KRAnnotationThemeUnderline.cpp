/*
 * Gives underlines their grey note colours and makes both highlight colour getters raise, since an
 * underline is drawn from a ready-made image and never filled.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeUnderline.h"

#include "platform/foundation/Exception.h"

namespace {

// Marked noreturn so that both getters can end in this call without returning a colour.
[[noreturn]] void refuseHighlightColor()
{
    pf::Exception::raise(
        pf::InternalInconsistencyException, "Shouldn't be asking an underline for its highlightBaseColor");
}

} // namespace

pf::Color KRAnnotationThemeUnderline::highlightBaseColor() const
{
    refuseHighlightColor();
}

pf::Color KRAnnotationThemeUnderline::highlightStriationColor() const
{
    refuseHighlightColor();
}

const KRAnnotationTheme::Palette& KRAnnotationThemeUnderline::palette() const
{
    // highlightBase and highlightStriation are left at their defaults, as the two getters above
    // raise without looking at the palette.
    static const Palette colors {
        .noteBackgroundTop = { rgb255(255, 255, 255), rgb255(87, 87, 87) },
        .noteBackgroundBottom = { rgb255(236, 236, 236), rgb255(67, 67, 67) },
        .noteOuterStroke = { rgb255(39, 39, 39, 0.4), pf::Color::grey(0, 0.4) },
        .noteInnerStroke = { pf::Color::grey(1, 0.35), pf::Color::grey(1, 0.08) },
        .noteLines = { rgb255(191, 210, 215), pf::Color::grey(1, 0.1) },
    };
    return colors;
}
