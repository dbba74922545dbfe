/*
 * Ties style number 2 to the blue palette and the word "Blue", which the base class reaches
 * through virtual calls.
 */
#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"

// The colours of annotation style 2.
class KRAnnotationThemeBlue : public KRAnnotationTheme {
public:
    pf::String className() const override { return "KRAnnotationThemeBlue"; }
    int32_t annotationStyle() const override { return 2; }

protected:
    const Palette& palette() const override;
    const char* colorWord() const override { return "Blue"; }
};
