/*
 * Holds the green colours as pairs of day and night values and hands out a reference to a single
 * table.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeGreen.h"

const KRAnnotationTheme::Palette& KRAnnotationThemeGreen::palette() const
{
    // The initialisers must keep the order in which Palette declares its members; noteLines isn't
    // set here and keeps its default.
    static const Palette colors {
        .noteBackgroundTop = { rgb255(215, 242, 159), rgb255(71, 116, 7) },
        .noteBackgroundBottom = { rgb255(195, 229, 122), rgb255(54, 75, 3) },
        .noteOuterStroke = { rgb255(5, 46, 3, 0.42), pf::Color::grey(0, 0.4) },
        .noteInnerStroke = { pf::Color::grey(1, 0.22), pf::Color::grey(1, 0.08) },
        .highlightBase = { rgb255(215, 250, 127), rgb255(70, 119, 7) },
        .highlightStriation = { rgb255(191, 240, 77), rgb255(75, 143, 25) },
    };
    return colors;
}
