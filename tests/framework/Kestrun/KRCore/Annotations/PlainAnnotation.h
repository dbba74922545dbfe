/*
 * Supplies an in-memory annotation whose answers are plain fields a test can set, so that code
 * written against the annotation protocol can be tested without a store.
 */
#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"

#include <memory>

namespace annotations_test {

// An annotation-like object with settable fields, for display code that takes any annotation.
struct PlainAnnotation : KRAnnotationProtocol {
    int32_t type { 2 };
    pf::String note;
    pf::String uuid;
    std::optional<pf::Date> created;
    std::optional<pf::Date> modified;
    int32_t style { 1 };
    bool underline { false };

    int32_t annotationType() const override { return type; }
    pf::String annotationLocation() const override { return pf::String(); }
    pf::String annotationNote() const override { return note; }
    pf::String annotationRepresentativeText() const override { return pf::String(); }
    pf::String annotationSelectedText() const override { return pf::String(); }
    pf::String annotationUuid() const override { return uuid; }
    std::optional<pf::Date> annotationCreationDate() const override { return created; }
    std::optional<pf::Date> annotationModificationDate() const override { return modified; }
    int32_t annotationStyle() const override { return style; }
    // Always holds a value, so false is an answer and not the absence of one.
    std::optional<bool> optionalAnnotationIsUnderline() const override { return underline; }
};

// Sets style and note alone. The uuid and dates stay unset and the type stays 2, so a test that
// orders notes by uuid assigns one to each afterwards.
inline std::shared_ptr<PlainAnnotation> plainAnnotation(int32_t style, const pf::String& note = pf::String())
{
    auto annotation = std::make_shared<PlainAnnotation>();
    annotation->style = style;
    annotation->note = note;
    return annotation;
}

} // namespace annotations_test
