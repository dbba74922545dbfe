#pragma once

#include "framework/Kestrun/KRCore/GVAttachmentInfo.h"

// An attachment description whose attributes can be set. A key once set as transient stays transient, even when it
// is later set as persistent.
class GVMutableAttachmentInfo : public GVAttachmentInfo {
public:
    pf::String className() const override { return "GVMutableAttachmentInfo"; }

    void setPersistentAttribute(const pf::Value&, const pf::String& key);
    void setTransientAttribute(const pf::Value&, const pf::String& key);

    void setKRAnnotationUuid(const pf::String&);
    void setKRAnnotationAssetID(const pf::String&);
    void setKRAnnotationManagedObjectID(const pf::Value&);
    void setGVAVStartTime(double seconds);
    void setGVAVAttachmentType(int32_t);
    void setGVCloudSyncUploaded(bool);

private:
    void _setAttribute(const pf::Value&, const pf::String& key);
};
