#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightLine.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <vector>

// One annotation on screen, as the lines of text its range touches.
class KRHighlight : public pf::Object {
public:
    pf::String className() const override { return "KRHighlight"; }

    const std::shared_ptr<KRAnnotationProtocol>& annotation() const { return m_annotation; }
    void setAnnotation(std::shared_ptr<KRAnnotationProtocol> annotation) { m_annotation = std::move(annotation); }
    const std::vector<std::shared_ptr<KRHighlightLine>>& lines() const { return m_lines; }
    void setLines(std::vector<std::shared_ptr<KRHighlightLine>> lines) { m_lines = std::move(lines); }
    // Vertical text: it picks the coordinates of the variant seed and reverses the insets.
    bool vertical() const { return m_vertical; }
    void setIsVertical(bool vertical) { m_vertical = vertical; }

    bool isUnderline() const { return m_annotation && m_annotation->optionalAnnotationIsUnderline().value_or(false); }

private:
    std::shared_ptr<KRAnnotationProtocol> m_annotation;
    std::vector<std::shared_ptr<KRHighlightLine>> m_lines;
    bool m_vertical { false };
};
