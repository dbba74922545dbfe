/*
 * Writes attributes into containers that are created on first use. The named setters fix the key
 * and decide whether it is transient, then go through the two general setters, which do all their
 * work under m_lock.
 */
#include "framework/Kestrun/KRCore/GVMutableAttachmentInfo.h"

// Takes no lock itself; both callers already hold m_lock.
void GVMutableAttachmentInfo::_setAttribute(const pf::Value& value, const pf::String& key)
{
    if (!m_mutableAttributes)
        m_mutableAttributes.emplace();
    m_mutableAttributes->set(key, value);
}

void GVMutableAttachmentInfo::setPersistentAttribute(const pf::Value& value, const pf::String& key)
{
    std::lock_guard guard(m_lock);
    _setAttribute(value, key);
}

void GVMutableAttachmentInfo::setTransientAttribute(const pf::Value& value, const pf::String& key)
{
    // One lock spans the value and its transient mark, so no other holder of m_lock sees the first
    // without the second.
    std::lock_guard guard(m_lock);
    _setAttribute(value, key);
    if (!m_transientAttributeKeys)
        m_transientAttributeKeys.emplace();
    m_transientAttributeKeys->add(key);
}

void GVMutableAttachmentInfo::setKRAnnotationUuid(const pf::String& uuid)
{
    setTransientAttribute(uuid, kGVAttachmentInfoKRAnnotationAttributeAnnotationUuid);
}

void GVMutableAttachmentInfo::setKRAnnotationAssetID(const pf::String& assetID)
{
    setTransientAttribute(assetID, kGVAttachmentInfoKRAnnotationAttributeAssetID);
}

void GVMutableAttachmentInfo::setKRAnnotationManagedObjectID(const pf::Value& objectID)
{
    setTransientAttribute(objectID, kGVAttachmentInfoKRAnnotationAttributeManagedObjectID);
}

void GVMutableAttachmentInfo::setGVAVStartTime(double seconds)
{
    setTransientAttribute(seconds, kGVAttachmentInfoGVAVAttachmentInfoAttributeTime);
}

void GVMutableAttachmentInfo::setGVAVAttachmentType(int32_t type)
{
    setTransientAttribute(type, kGVAttachmentInfoGVAVAttachmentInfoAttributeAttachmentType);
}

void GVMutableAttachmentInfo::setGVCloudSyncUploaded(bool uploaded)
{
    // Persistent, unlike the other named setters, so this key is not added to the transient ones.
    setPersistentAttribute(uploaded, kGVAttachmentInfoGVCloudSyncAttributeIsUploaded);
}
