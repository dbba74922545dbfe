#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>

// A note marked in the page margin, beside where its annotation starts.
class KRMarginNote : public pf::Object {
public:
    pf::String className() const override { return "KRMarginNote"; }

    // A new note with the same values; the annotation and the theme are shared, not copied.
    std::shared_ptr<KRMarginNote> copy() const { return std::make_shared<KRMarginNote>(*this); }

    // 0 the left margin, any other value the right one.
    int32_t side() const { return m_side; }
    void setSide(int32_t side) { m_side = side; }
    // Relative to the owner frame: where the marker starts, and where the annotated range ends (not used to lay out).
    double yStart() const { return m_yStart; }
    void setYStart(double y) { m_yStart = y; }
    double yEnd() const { return m_yEnd; }
    void setYEnd(double y) { m_yEnd = y; }
    double xOffset() const { return m_xOffset; }
    void setXOffset(double offset) { m_xOffset = offset; }
    const std::shared_ptr<KRAnnotationProtocol>& annotation() const { return m_annotation; }
    void setAnnotation(std::shared_ptr<KRAnnotationProtocol> annotation) { m_annotation = std::move(annotation); }
    const std::shared_ptr<KRAnnotationTheme>& theme() const { return m_theme; }
    void setTheme(std::shared_ptr<KRAnnotationTheme> theme) { m_theme = std::move(theme); }

private:
    int32_t m_side { 0 };
    double m_yStart { 0 };
    double m_yEnd { 0 };
    double m_xOffset { 0 };
    std::shared_ptr<KRAnnotationProtocol> m_annotation;
    std::shared_ptr<KRAnnotationTheme> m_theme;
};
