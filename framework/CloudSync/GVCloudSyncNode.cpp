/*
 * Wraps a node's payload in a versioned property list and unwraps it again, so that clients can
 * recognise data from a newer format. The wrapper holds the revision and, under that revision
 * written as text, the payload. When objectValue() meets a revision above the supported maximum,
 * it returns null and marks the node's key in a process-wide set. The key builders consult that
 * set and leave marked keys out, which keeps this client from asking for or overwriting data it
 * cannot read.
 */
#include "framework/CloudSync/GVCloudSyncNode.h"

#include "framework/Utilities/GVLogger.h"
#include "platform/foundation/Format.h"
#include "platform/plist/PropertyList.h"

#include <mutex>

namespace {

// Guards newerKeys(). The mutex is not recursive, so none of the methods that take it may be
// called while it is held. A function-local static is also ready for callers that run during
// static initialisation.
std::mutex& newerKeysLock()
{
    static std::mutex lock;
    return lock;
}

std::set<pf::String>& newerKeys()
{
    static std::set<pf::String> keys;
    return keys;
}

bool isNumberKind(pf::Value::Kind kind)
{
    using Kind = pf::Value::Kind;
    // The numeric kinds are treated as one family because a property list may return an integer
    // where the caller asked for a double.
    return kind == Kind::Bool || kind == Kind::Int64 || kind == Kind::UInt64 || kind == Kind::Double;
}

} // namespace

std::set<pf::String> GVCloudSyncNode::serverRevisionNewerThanClientKeys()
{
    // Returns a copy made under the lock, so the caller can walk through it while other threads
    // add keys.
    std::lock_guard lock(newerKeysLock());
    return newerKeys();
}

void GVCloudSyncNode::setServerRevisionNewerThanClient(const pf::String& key)
{
    if (key.isNull())
        return;
    std::lock_guard lock(newerKeysLock());
    // Keys are only ever added, so a marked key stays marked until the process ends.
    newerKeys().insert(key);
}

bool GVCloudSyncNode::isServerRevisionNewerThanClient(const pf::String& key)
{
    std::lock_guard lock(newerKeysLock());
    return newerKeys().count(key);
}

pf::String GVCloudSyncNode::keyWithPrefix(const pf::String& prefix, const pf::String& assetID)
{
    // A null asset ID yields the prefix alone as the key. With prefix "a." and ID "7" the key is
    // "a.7".
    pf::String key = assetID.isNull() ? pf::format("%@", prefix) : pf::format("%@%@", prefix, assetID);
    if (isServerRevisionNewerThanClient(key))
        return pf::String();
    return key;
}

std::optional<std::vector<pf::String>> GVCloudSyncNode::keysWithPrefix(
    const pf::String& prefix, const std::vector<pf::String>& assetIDs)
{
    // No IDs gives nullopt, while IDs whose keys are all marked give an empty vector. The result
    // can be shorter than the input, so do not pair the two by index.
    if (assetIDs.empty())
        return std::nullopt;
    std::vector<pf::String> keys;
    keys.reserve(assetIDs.size());
    for (const auto& assetID : assetIDs) {
        pf::String key = keyWithPrefix(prefix, assetID);
        if (!key.isNull())
            keys.push_back(std::move(key));
    }
    return keys;
}

pf::String GVCloudSyncNode::assetIDForKey(const pf::String& key, const pf::String& withPrefix)
{
    // Server keys are outside input: one shorter than the prefix has no asset id rather than a range fault.
    if (key.isNull() || key.length() < withPrefix.length())
        return pf::String();
    return key.substring(withPrefix.length());
}

// Besides reading, this may mark m_key as newer, which changes what keyWithPrefix() returns from
// then on. Missing, empty or malformed data gives null without marking the key.
pf::Value GVCloudSyncNode::objectValue() const
{
    if (m_value.isNull() || m_value.isEmpty())
        return pf::Value();
    pf::Value wrapper = pf::PropertyList::valueFromData(m_value);
    if (!wrapper.isDictionary())
        return pf::Value();
    const pf::Dictionary& dictionary = wrapper.dictionaryValue();
    const pf::Value& revision = dictionary[GVCloudSyncNode_DataVersionKey];
    // Compared as a double: a revision such as 4.5, or one beyond the integer range, is above the maximum too.
    if (revision.doubleValue() > static_cast<double>(cloudDataMaxRevision())) {
        setServerRevisionNewerThanClient(m_key);
        return pf::Value();
    }
    // The payload key must match the text setObjectValue() writes: revision 1 is looked up under
    // "1". A boolean revision is read as its integer, so true also leads to "1".
    pf::String payloadKey;
    if (revision.isInteger() || revision.isBool())
        payloadKey = pf::format("%lld", static_cast<long long>(revision.int64Value()));
    else if (revision.isNumber())
        payloadKey = revision.description();
    else if (revision.isString())
        payloadKey = revision.stringValue();
    else
        return pf::Value();
    return dictionary[payloadKey];
}

void GVCloudSyncNode::setObjectValue(const pf::Value& payload)
{
    int64_t revision = cloudDataCurrentRevision();
    // A node with its own nonzero wrapper revision is written in that format; null or zero falls
    // back to the current one. Revision 2 gives a wrapper with the version entry 2 and the payload
    // under "2".
    if (!m_wrapperRevision.isNull() && m_wrapperRevision.intValue() != 0)
        revision = m_wrapperRevision.intValue();
    pf::Dictionary wrapper { { GVCloudSyncNode_DataVersionKey, pf::Value(static_cast<long long>(revision)) } };
    wrapper.set(pf::format("%lld", static_cast<long long>(revision)), payload);
    pf::ErrorRef error;
    // On failure the former value is gone: m_value is null and objectValue() then returns null.
    // The caller is not told except through the log.
    m_value = pf::PropertyList::dataFromValue(wrapper, pf::PropertyList::Format::XML, &error);
    if (m_value.isNull())
        GVLogger::sharedLogger()->logFile(__FILE__, __LINE__, "Cannot wrap the value of a sync node: %@",
            error ? error->description() : pf::String("(unknown)"));
}

pf::Value GVCloudSyncNode::objectValueMatchingClass(pf::Value::Kind kind) const
{
    pf::Value value = objectValue();
    // Asking for any number kind accepts every number kind, booleans included; other kinds must
    // match exactly. The value is returned as stored, not converted.
    bool matches = isNumberKind(kind) ? isNumberKind(value.kind()) : value.kind() == kind;
    return matches ? value : pf::Value();
}

pf::String GVCloudSyncNode::stringValue() const
{
    return objectValueMatchingClass(pf::Value::Kind::String).stringValue();
}

pf::Value GVCloudSyncNode::numberValue() const
{
    // Double stands for the whole number family here, so an integer payload comes back as an
    // integer.
    return objectValueMatchingClass(pf::Value::Kind::Double);
}

std::optional<pf::Date> GVCloudSyncNode::dateValue() const
{
    pf::Value value = objectValueMatchingClass(pf::Value::Kind::Date);
    // A mismatch arrives as a null value, which becomes nullopt here instead of reading a date
    // from the wrong kind.
    if (!value.isDate())
        return std::nullopt;
    return value.dateValue();
}

pf::Data GVCloudSyncNode::dataValue() const
{
    return objectValueMatchingClass(pf::Value::Kind::Data).dataValue();
}

std::optional<pf::Array> GVCloudSyncNode::arrayValue() const
{
    pf::Value value = objectValueMatchingClass(pf::Value::Kind::Array);
    if (!value.isArray())
        return std::nullopt;
    return value.arrayValue();
}

std::optional<pf::Dictionary> GVCloudSyncNode::dictionaryValue() const
{
    pf::Value value = objectValueMatchingClass(pf::Value::Kind::Dictionary);
    if (!value.isDictionary())
        return std::nullopt;
    return value.dictionaryValue();
}

pf::String GVCloudSyncNode::description() const
{
    // Prints the size of the value rather than its contents, which keeps user data out of the
    // text.
    return pf::format("<%@: %p> {_key:%@; _version:%@; _value:[%d bytes]}", className(), static_cast<const void*>(this),
        m_key, m_version, static_cast<int>(m_value.length()));
}
