#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Set.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <mutex>
#include <optional>

// Attribute keys; each value is the constant's own name.
extern const char* const kGVAttachmentInfoKRAnnotationAttributeAnnotationUuid; // transient string
extern const char* const kGVAttachmentInfoKRAnnotationAttributeAssetID; // transient string
extern const char* const kGVAttachmentInfoKRAnnotationAttributeManagedObjectID; // transient object identifier
extern const char* const kGVAttachmentInfoGVAVAttachmentInfoAttributeTime; // transient double, seconds
extern const char* const kGVAttachmentInfoGVAVAttachmentInfoAttributeAttachmentType; // transient 32-bit; 1 still frame
extern const char* const kGVAttachmentInfoGVCloudSyncAttributeIsUploaded; // persistent boolean
// "public.image"
extern const char* const kGVUTITypeImage;

// What an attachment is: a key, URL, type identifier and creation date, and attributes that are either persistent
// (stored with the attachment) or transient (for this process only). The attribute bag may be read from any thread.
class GVAttachmentInfo : public pf::Object {
public:
    pf::String className() const override { return "GVAttachmentInfo"; }
    // "<GVAttachmentInfo: 0x...> key"
    pf::String description() const override;

    const pf::String& key() const { return m_key; }
    void setKey(const pf::String& key) { m_key = key; }
    const pf::URL& URL() const { return m_URL; }
    void setURL(const pf::URL& url) { m_URL = url; }
    const pf::String& UTI() const { return m_UTI; }
    void setUTI(const pf::String& uti) { m_UTI = uti; }
    std::optional<pf::Date> creationDate() const { return m_creationDate; }
    void setCreationDate(std::optional<pf::Date> date) { m_creationDate = date; }

    // Every attribute; nullopt until the first is set.
    std::optional<pf::Dictionary> attributes() const;
    // The attributes without the transient ones: nullopt without attributes, empty when all are transient.
    std::optional<pf::Dictionary> persistentAttributes() const;
    // No value (isNone) when absent.
    pf::Value attributeForKey(const pf::String& key) const;

    pf::String KRAnnotationUuid() const;
    pf::String KRAnnotationAssetID() const;
    pf::Value KRAnnotationManagedObjectID() const;
    double GVAVStartTime() const; // 0 when absent
    int32_t GVAVAttachmentType() const; // 0 when absent
    bool GVCloudSyncIsUploaded() const; // NO when absent

protected:
    mutable std::mutex m_lock;
    std::optional<pf::Dictionary> m_mutableAttributes;
    std::optional<pf::Set> m_transientAttributeKeys;

private:
    pf::String m_key;
    pf::URL m_URL;
    pf::String m_UTI;
    std::optional<pf::Date> m_creationDate;
};
