/*
 * Supplies the blue note and highlight colours from one shared table, each entry a pair with the
 * day colour first and the night colour second.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeBlue.h"

const KRAnnotationTheme::Palette& KRAnnotationThemeBlue::palette() const
{
    // Built on the first call and kept for the program's life, so returned references stay valid.
    static const Palette colors {
        .noteBackgroundTop = { rgb255(170, 210, 252), rgb255(53, 53, 139) },
        .noteBackgroundBottom = { rgb255(143, 192, 241), rgb255(44, 43, 107) },
        .noteOuterStroke = { rgb255(15, 35, 124, 0.45), pf::Color::grey(0, 0.4) },
        .noteInnerStroke = { pf::Color::grey(1, 0.029), pf::Color::grey(1, 0.08) },
        .highlightBase = { rgb255(204, 225, 255), rgb255(62, 58, 133) },
        .highlightStriation = { rgb255(174, 204, 252), rgb255(58, 56, 128) },
    };
    return colors;
}
