/*
 * Answers the base class's virtual calls for style 1 with the green palette and its colour word,
 * and holds no state.
 */
#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"

// The colours of annotation style 1.
class KRAnnotationThemeGreen : public KRAnnotationTheme {
public:
    pf::String className() const override { return "KRAnnotationThemeGreen"; }
    int32_t annotationStyle() const override { return 1; }

protected:
    const Palette& palette() const override;
    const char* colorWord() const override { return "Green"; }
};
