/*
 * Gives each annotation attribute name and legacy dictionary key as a function that answers a
 * shared constant string. A string is built on the first call of its function and reused from then
 * on, so code that looks up keys for many values does not build them again.
 */
#pragma once

#include "platform/foundation/String.h"

// The attribute names and legacy dictionary keys as strings made once, for the paths that use them per value.
namespace KRAnnotationKeys {

// The static local is initialised once even when several threads make the first call together, and
// because the function is inline, all source files that include the header share the same string.
// Callers get a reference that stays valid until the statics are destroyed at program exit, so
// they need not copy it.
#define KR_ANNOTATION_KEY(name, text)                                                                                  \
    inline const pf::String& name()                                                                                    \
    {                                                                                                                  \
        static const pf::String value(text);                                                                           \
        return value;                                                                                                  \
    }

// The first argument names the function and the second is the text it answers. The two agree for
// the attribute names, but the legacy_ prefix belongs to the function name alone: legacy_date()
// answers "date" and legacy_type() answers "type". To rename a function is therefore harmless to
// stored keys, while a change to the text changes the key that is looked up.
KR_ANNOTATION_KEY(annotationAssetID, "annotationAssetID")
KR_ANNOTATION_KEY(annotationCreatorIdentifier, "annotationCreatorIdentifier")
KR_ANNOTATION_KEY(annotationUuid, "annotationUuid")
KR_ANNOTATION_KEY(annotationStyle, "annotationStyle")
KR_ANNOTATION_KEY(annotationType, "annotationType")
KR_ANNOTATION_KEY(annotationLocation, "annotationLocation")
KR_ANNOTATION_KEY(annotationNote, "annotationNote")
KR_ANNOTATION_KEY(annotationRepresentativeText, "annotationRepresentativeText")
KR_ANNOTATION_KEY(annotationSelectedText, "annotationSelectedText")
KR_ANNOTATION_KEY(annotationCreationDate, "annotationCreationDate")
KR_ANNOTATION_KEY(annotationModificationDate, "annotationModificationDate")
KR_ANNOTATION_KEY(annotationDeleted, "annotationDeleted")
KR_ANNOTATION_KEY(annotationIsUnderline, "annotationIsUnderline")
KR_ANNOTATION_KEY(plLocationRangeStart, "plLocationRangeStart")
KR_ANNOTATION_KEY(plLocationRangeEnd, "plLocationRangeEnd")
KR_ANNOTATION_KEY(plAbsolutePhysicalLocation, "plAbsolutePhysicalLocation")
KR_ANNOTATION_KEY(plStorageUUID, "plStorageUUID")
KR_ANNOTATION_KEY(plUserData, "plUserData")
KR_ANNOTATION_KEY(legacy_bookDatabaseKey, "bookDatabaseKey")
KR_ANNOTATION_KEY(legacy_date, "date")
KR_ANNOTATION_KEY(legacy_ordinal, "ordinal")
KR_ANNOTATION_KEY(legacy_type, "type")
KR_ANNOTATION_KEY(legacy_lastModification, "lastModification")
KR_ANNOTATION_KEY(legacy_lastUserModification, "lastUserModification")
KR_ANNOTATION_KEY(legacy_highlightColor, "highlightColor")
KR_ANNOTATION_KEY(legacy_locationBPlist, "locationBPlist")
KR_ANNOTATION_KEY(legacy_text, "text")
KR_ANNOTATION_KEY(legacy_textualContext, "textualContext")
KR_ANNOTATION_KEY(legacy_deletedFlag, "deletedFlag")
KR_ANNOTATION_KEY(legacy_serverSyncUniqueId, "serverSyncUniqueId")
KR_ANNOTATION_KEY(legacy_annotation, "annotation")
KR_ANNOTATION_KEY(futureProofing1, "futureProofing1")
KR_ANNOTATION_KEY(futureProofing2, "futureProofing2")
KR_ANNOTATION_KEY(futureProofing3, "futureProofing3")
KR_ANNOTATION_KEY(futureProofing4, "futureProofing4")
KR_ANNOTATION_KEY(futureProofing5, "futureProofing5")
KR_ANNOTATION_KEY(futureProofing6, "futureProofing6")
KR_ANNOTATION_KEY(futureProofing7, "futureProofing7")
KR_ANNOTATION_KEY(futureProofing8, "futureProofing8")
KR_ANNOTATION_KEY(futureProofing9, "futureProofing9")
KR_ANNOTATION_KEY(futureProofing10, "futureProofing10")
KR_ANNOTATION_KEY(futureProofing11, "futureProofing11")
KR_ANNOTATION_KEY(futureProofing12, "futureProofing12")

#undef KR_ANNOTATION_KEY

} // namespace KRAnnotationKeys
