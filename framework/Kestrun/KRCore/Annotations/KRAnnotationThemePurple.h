/*
 * Plugs the purple palette and its colour word into the base class as style 5, without any state
 * of its own.
 */
#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"

// The colours of annotation style 5.
class KRAnnotationThemePurple : public KRAnnotationTheme {
public:
    pf::String className() const override { return "KRAnnotationThemePurple"; }
    int32_t annotationStyle() const override { return 5; }

protected:
    const Palette& palette() const override;
    const char* colorWord() const override { return "Purple"; }
};
