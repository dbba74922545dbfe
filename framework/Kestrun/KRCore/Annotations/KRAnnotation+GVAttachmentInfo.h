#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/GVMutableAttachmentInfo.h"

#include <memory>

// The video thumbnail of an annotation: its description, its upload mark (the attachments column holds
// "ThumbnailUploaded") and its time stamp (whole milliseconds in plLocationRangeStart).
namespace KRAnnotation_GVAttachmentInfo {

// "GVAV~<uuid>~<seconds with two decimals>"
pf::String attachmentKeyForUuid(const pf::String& uuid, double startTime);
std::shared_ptr<GVMutableAttachmentInfo> GVAVThumbnailAttachmentInfo(const KRAnnotation&);
void setGVAVThumbnailUploaded(KRAnnotation&, bool uploaded);
bool GVAVThumbnailIsUploaded(const KRAnnotation&);
// Seconds; 0 without a stored time stamp.
double AVTimeStamp(const KRAnnotation&);
// Stores the milliseconds truncated toward zero, clamped to 32 bits (NaN stores 0).
void setAVTimeStamp(KRAnnotation&, double seconds);

} // namespace KRAnnotation_GVAttachmentInfo
