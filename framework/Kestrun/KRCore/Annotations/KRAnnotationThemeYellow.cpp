/*
 * Provides the yellow colours as day and night pairs in one table that is returned by reference.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeYellow.h"

const KRAnnotationTheme::Palette& KRAnnotationThemeYellow::palette() const
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const Palette colors {
        .noteBackgroundTop = { rgb255(254, 250, 195), rgb255(124, 86, 14) },
        .noteBackgroundBottom = { rgb255(249, 238, 141), rgb255(108, 81, 8) },
        .noteOuterStroke = { rgb255(54, 36, 4, 0.4), pf::Color::grey(0, 0.4) },
        .noteInnerStroke = { pf::Color::grey(1, 0.35), pf::Color::grey(1, 0.08) },
        .highlightBase = { rgb255(255, 242, 168), rgb255(128, 108, 0) },
        .highlightStriation = { rgb255(250, 239, 99), rgb255(125, 108, 10) },
    };
    return colors;
}
