#pragma once

#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

inline constexpr const char* GVCloudSyncNode_KeyKey = "key";
inline constexpr const char* GVCloudSyncNode_VersionKey = "version";
inline constexpr const char* GVCloudSyncNode_ValueKey = "value";
inline constexpr const char* GVCloudSyncNode_DataVersionKey = "DataVersion";
inline constexpr const char* GVCloudSyncNode_HasNoVersion = "1";
inline constexpr const char* GVCloudSyncNodeWrapper_FirstRevision = "1";

// The value of one key wrapped with a revision, an XML property list {"DataVersion": n, "<n>": payload}, so that a
// payload written by a newer client is recognised and left alone. A subclass moves the revisions it writes and reads
// by overriding cloudDataCurrentRevision() and cloudDataMaxRevision(). Instances are not locked.
class GVCloudSyncNode : public pf::Object {
public:
    // Keys whose stored revision is newer than this client reads; process-wide, it only grows. Thread-safe.
    static std::set<pf::String> serverRevisionNewerThanClientKeys();
    static void setServerRevisionNewerThanClient(const pf::String& key);
    static bool isServerRevisionNewerThanClient(const pf::String& key);

    // "<prefix><asset id>", the prefix alone for a null asset id; null for a key recorded as newer on the server.
    static pf::String keyWithPrefix(const pf::String& prefix, const pf::String& assetID);
    // Nothing for an empty list; keys recorded as newer on the server are left out.
    static std::optional<std::vector<pf::String>> keysWithPrefix(
        const pf::String& prefix, const std::vector<pf::String>& assetIDs);
    // The key without its first prefix-length characters; the prefix itself is not compared. Null for a key
    // shorter than the prefix.
    static pf::String assetIDForKey(const pf::String& key, const pf::String& withPrefix);

    GVCloudSyncNode() = default;

    virtual int64_t cloudDataCurrentRevision() const { return 2; }
    virtual int64_t cloudDataMaxRevision() const { return cloudDataCurrentRevision(); }

    bool hasData() const { return !m_value.isEmpty(); }
    // The payload, or none when the wrapper is unreadable or written by a newer revision (whose key is then
    // recorded).
    pf::Value objectValue() const;
    // Wraps the payload; none leaves only "DataVersion". A payload a property list cannot hold leaves no value.
    void setObjectValue(const pf::Value&);
    pf::Value objectValueMatchingClass(pf::Value::Kind) const;

    pf::String stringValue() const;
    void setStringValue(const pf::String& value) { setObjectValue(value); }
    // A number value, or none.
    pf::Value numberValue() const;
    void setNumberValue(const pf::Value& value) { setObjectValue(value); }
    std::optional<pf::Date> dateValue() const;
    void setDateValue(pf::Date value) { setObjectValue(value); }
    pf::Data dataValue() const;
    void setDataValue(const pf::Data& value) { setObjectValue(value); }
    std::optional<pf::Array> arrayValue() const;
    void setArrayValue(const pf::Array& value) { setObjectValue(value); }
    std::optional<pf::Dictionary> dictionaryValue() const;
    void setDictionaryValue(const pf::Dictionary& value) { setObjectValue(value); }

    const GVCloudSyncTransactionRef& transaction() const { return m_transaction; }
    void setTransaction(GVCloudSyncTransactionRef transaction) { m_transaction = std::move(transaction); }
    const pf::String& key() const { return m_key; }
    void setKey(const pf::String& key) { m_key = key; }
    const pf::String& version() const { return m_version; }
    void setVersion(const pf::String& version) { m_version = version; }
    const pf::Data& value() const { return m_value; }
    void setValue(const pf::Data& value) { m_value = value; }
    bool mismatch() const { return m_mismatch; }
    void setMismatch(bool mismatch) { m_mismatch = mismatch; }
    const pf::String& wrapperRevision() const { return m_wrapperRevision; }
    void setWrapperRevision(const pf::String& revision) { m_wrapperRevision = revision; }
    virtual pf::String name() const { return m_name; }
    void setName(const pf::String& name) { m_name = name; }

    // "<GVCloudSyncNode: 0x…> {_key:…; _version:…; _value:[n bytes]}"
    pf::String description() const override;
    pf::String className() const override { return "GVCloudSyncNode"; }

private:
    GVCloudSyncTransactionRef m_transaction;
    pf::String m_key;
    pf::String m_version;
    pf::Data m_value;
    bool m_mismatch { false };
    pf::String m_wrapperRevision;
    pf::String m_name;
};
