#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"

// The note paper of underlines. An underline has no highlight colours: asking for them is a contract violation.
class KRAnnotationThemeUnderline : public KRAnnotationTheme {
public:
    pf::String className() const override { return "KRAnnotationThemeUnderline"; }

    // Both raise InternalInconsistencyException "Shouldn't be asking an underline for its highlightBaseColor".
    pf::Color highlightBaseColor() const override;
    pf::Color highlightStriationColor() const override;

    int32_t annotationStyle() const override { return 0; }
    bool isUnderline() const override { return true; }

protected:
    const Palette& palette() const override;
    const char* colorWord() const override { return "Underline"; }
};
