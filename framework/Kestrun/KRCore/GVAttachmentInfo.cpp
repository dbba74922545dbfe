/*
 * Reads an attachment's attributes out of one optional dictionary guarded by a lock. The typed
 * getters go through attributeForKey, which takes the lock and returns a copy of the value, and
 * then turn a missing value into their own default. The whole-bag getters take the same lock
 * themselves.
 */
#include "framework/Kestrun/KRCore/GVAttachmentInfo.h"

#include "platform/foundation/Format.h"

#include <algorithm>
#include <climits>

const char* const kGVAttachmentInfoKRAnnotationAttributeAnnotationUuid
    = "kGVAttachmentInfoKRAnnotationAttributeAnnotationUuid";
const char* const kGVAttachmentInfoKRAnnotationAttributeAssetID = "kGVAttachmentInfoKRAnnotationAttributeAssetID";
const char* const kGVAttachmentInfoKRAnnotationAttributeManagedObjectID
    = "kGVAttachmentInfoKRAnnotationAttributeManagedObjectID";
const char* const kGVAttachmentInfoGVAVAttachmentInfoAttributeTime = "kGVAttachmentInfoGVAVAttachmentInfoAttributeTime";
const char* const kGVAttachmentInfoGVAVAttachmentInfoAttributeAttachmentType
    = "kGVAttachmentInfoGVAVAttachmentInfoAttributeAttachmentType";
const char* const kGVAttachmentInfoGVCloudSyncAttributeIsUploaded = "kGVAttachmentInfoGVCloudSyncAttributeIsUploaded";
const char* const kGVUTITypeImage = "public.image";

pf::String GVAttachmentInfo::description() const
{
    return pf::format("<%@: %p> %@", className(), static_cast<const void*>(this), m_key);
}

std::optional<pf::Dictionary> GVAttachmentInfo::attributes() const
{
    // The copy is made while the lock is held, so the caller can use the result without it.
    std::lock_guard guard(m_lock);
    return m_mutableAttributes;
}

std::optional<pf::Dictionary> GVAttachmentInfo::persistentAttributes() const
{
    std::lock_guard guard(m_lock);
    if (!m_mutableAttributes)
        return std::nullopt;
    // Keys are removed from a copy, so the transient attributes stay in the bag itself.
    pf::Dictionary persistent = *m_mutableAttributes;
    if (m_transientAttributeKeys) {
        for (const pf::Value& key : *m_transientAttributeKeys)
            persistent.remove(key.stringValue());
    }
    return persistent;
}

pf::Value GVAttachmentInfo::attributeForKey(const pf::String& key) const
{
    // The mutex is not recursive, so neither this method nor the typed getters built on it may be
    // called with m_lock held.
    std::lock_guard guard(m_lock);
    if (!m_mutableAttributes)
        return pf::Value();
    const pf::Value* value = m_mutableAttributes->get(key);
    return value ? *value : pf::Value();
}

pf::String GVAttachmentInfo::KRAnnotationUuid() const
{
    pf::Value value = attributeForKey(kGVAttachmentInfoKRAnnotationAttributeAnnotationUuid);
    // A value of another type is treated like a missing one and gives a null string.
    return value.isString() ? value.stringValue() : pf::String();
}

pf::String GVAttachmentInfo::KRAnnotationAssetID() const
{
    pf::Value value = attributeForKey(kGVAttachmentInfoKRAnnotationAttributeAssetID);
    return value.isString() ? value.stringValue() : pf::String();
}

pf::Value GVAttachmentInfo::KRAnnotationManagedObjectID() const
{
    return attributeForKey(kGVAttachmentInfoKRAnnotationAttributeManagedObjectID);
}

double GVAttachmentInfo::GVAVStartTime() const
{
    return attributeForKey(kGVAttachmentInfoGVAVAttachmentInfoAttributeTime).doubleValue(0);
}

int32_t GVAttachmentInfo::GVAVAttachmentType() const
{
    int64_t type = attributeForKey(kGVAttachmentInfoGVAVAttachmentInfoAttributeAttachmentType).int64Value(0);
    // Clamped rather than cut to 32 bits: 4294967297 becomes 2147483647, where a plain cast would
    // make it 1 and pass it off as a still frame.
    return static_cast<int32_t>(std::clamp<int64_t>(type, INT32_MIN, INT32_MAX));
}

bool GVAttachmentInfo::GVCloudSyncIsUploaded() const
{
    return attributeForKey(kGVAttachmentInfoGVCloudSyncAttributeIsUploaded).boolValue(false);
}
