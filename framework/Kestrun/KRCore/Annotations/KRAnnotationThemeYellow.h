/*
 * Makes the yellow palette available as style 3 by overriding the base class's virtual methods,
 * with no members of its own.
 */
#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"

// The colours of annotation style 3.
class KRAnnotationThemeYellow : public KRAnnotationTheme {
public:
    pf::String className() const override { return "KRAnnotationThemeYellow"; }
    int32_t annotationStyle() const override { return 3; }

protected:
    const Palette& palette() const override;
    const char* colorWord() const override { return "Yellow"; }
};
