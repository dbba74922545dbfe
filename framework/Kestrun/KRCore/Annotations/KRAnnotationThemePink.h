/*
 * Connects style 4 with the pink palette through overrides alone; the base class does the work
 * that uses them.
 */
#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"

// The colours of annotation style 4.
class KRAnnotationThemePink : public KRAnnotationTheme {
public:
    pf::String className() const override { return "KRAnnotationThemePink"; }
    int32_t annotationStyle() const override { return 4; }

protected:
    const Palette& palette() const override;
    const char* colorWord() const override { return "Pink"; }
};
