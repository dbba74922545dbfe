/*
 * Builds the attachment description for an annotation's video thumbnail and keeps the thumbnail's
 * state in the annotation's own columns. The time stamp is stored as 32-bit milliseconds and read
 * back as seconds, and that reading also goes into the attachment key. A changed time stamp can
 * therefore give a different key.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotation+GVAttachmentInfo.h"
#include "platform/foundation/Format.h"

#include <climits>
#include <cmath>

namespace KRAnnotation_GVAttachmentInfo {

namespace {

    constexpr const char* uploadedMark = "ThumbnailUploaded";

    int32_t clampedMilliseconds(double seconds)
    {
        // Truncation drops the fraction: 1.2345 seconds gives 1234. The limits are tested before
        // the cast because converting NaN or an out-of-range double to an integer is undefined.
        double milliseconds = std::trunc(seconds * 1000);
        if (std::isnan(milliseconds))
            return 0;
        if (milliseconds <= static_cast<double>(INT32_MIN))
            return INT32_MIN;
        if (milliseconds >= static_cast<double>(INT32_MAX))
            return INT32_MAX;
        return static_cast<int32_t>(milliseconds);
    }

} // namespace

pf::String attachmentKeyForUuid(const pf::String& uuid, double startTime)
{
    return pf::format("%@~%@~%.2f", pf::String("GVAV"), uuid, startTime);
}

std::shared_ptr<GVMutableAttachmentInfo> GVAVThumbnailAttachmentInfo(const KRAnnotation& annotation)
{
    auto info = std::make_shared<GVMutableAttachmentInfo>();
    info->setKRAnnotationAssetID(annotation.annotationAssetID());
    info->setKRAnnotationUuid(annotation.annotationUuid());
    info->setKRAnnotationManagedObjectID(pf::Value(annotation.objectID()));
    info->setGVCloudSyncUploaded(GVAVThumbnailIsUploaded(annotation));
    double startTime = AVTimeStamp(annotation);
    info->setGVAVStartTime(startTime);
    info->setGVAVAttachmentType(1);
    info->setUTI(kGVUTITypeImage);
    // A stored start of 90500 ms reads back as 90.5 and ends the key with "~90.50".
    info->setKey(attachmentKeyForUuid(annotation.annotationUuid(), startTime));
    return info;
}

void setGVAVThumbnailUploaded(KRAnnotation& annotation, bool uploaded)
{
    annotation.setAttachments(uploaded ? pf::String(uploadedMark) : pf::String());
}

bool GVAVThumbnailIsUploaded(const KRAnnotation& annotation)
{
    // Any non-null string counts as uploaded; the text of the mark is not compared. Clearing the
    // mark therefore stores a null string, not an empty one.
    return !annotation.attachments().isNull();
}

double AVTimeStamp(const KRAnnotation& annotation)
{
    return static_cast<double>(annotation.plLocationRangeStart().value_or(0)) / 1000;
}

void setAVTimeStamp(KRAnnotation& annotation, double seconds)
{
    annotation.setPlLocationRangeStart(clampedMilliseconds(seconds));
}

} // namespace KRAnnotation_GVAttachmentInfo
