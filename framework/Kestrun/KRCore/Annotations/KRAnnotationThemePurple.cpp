/*
 * Provides the purple colours, day value first and night value second, from a table shared by all
 * callers.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemePurple.h"

const KRAnnotationTheme::Palette& KRAnnotationThemePurple::palette() const
{
    // By day the striations are darker than the base, at night they are lighter: 103, 54, 115 over
    // 87, 49, 97.
    static const Palette colors {
        .noteBackgroundTop = { rgb255(220, 188, 253), rgb255(99, 49, 111) },
        .noteBackgroundBottom = { rgb255(204, 153, 249), rgb255(76, 36, 84) },
        .noteOuterStroke = { rgb255(28, 1, 49, 0.45), pf::Color::grey(0, 0.4) },
        .noteInnerStroke = { pf::Color::grey(1, 0.09), pf::Color::grey(1, 0.08) },
        .highlightBase = { rgb255(236, 205, 250), rgb255(87, 49, 97) },
        .highlightStriation = { rgb255(217, 171, 238), rgb255(103, 54, 115) },
    };
    return colors;
}
