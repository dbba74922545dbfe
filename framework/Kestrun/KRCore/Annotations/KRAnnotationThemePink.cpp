/*
 * Provides the pink day and night colours as one constant table that callers share by reference.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemePink.h"

// The night striation colour is the night base colour itself.

const KRAnnotationTheme::Palette& KRAnnotationThemePink::palette() const
{
    // At night both highlight fills are 135, 58, 107, so the striations give the band no second
    // tone there.
    static const Palette colors {
        .noteBackgroundTop = { rgb255(254, 189, 230), rgb255(116, 49, 94) },
        .noteBackgroundBottom = { rgb255(253, 160, 207), rgb255(84, 30, 71) },
        .noteOuterStroke = { rgb255(65, 2, 74, 0.42), pf::Color::grey(0, 0.4) },
        .noteInnerStroke = { pf::Color::grey(1, 0.15), pf::Color::grey(1, 0.08) },
        .highlightBase = { rgb255(252, 199, 228), rgb255(135, 58, 107) },
        .highlightStriation = { rgb255(250, 170, 210), rgb255(135, 58, 107) },
    };
    return colors;
}
