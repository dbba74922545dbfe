/*
 * Collects the keys to send, asks the transaction's processor for their versions and data, and
 * writes the result as an XML property list. payload() drives the rest: keys() picks the list,
 * objectVersionPairForKey fills one pair per key, and dataWithNodes wraps the nodes with the
 * domain. Nothing is cached, so a second payload() call asks the processor again.
 */
#include "framework/CloudSync/GVCloudSyncSerializer.h"

#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "framework/Utilities/Data+Gzip.h"
#include "platform/plist/PropertyList.h"

std::vector<pf::String> GVCloudSyncSerializer::keys() const
{
    if (auto processor = m_transaction->processor()) {
        // An empty list from the processor counts as a choice and sends nothing; only nullopt
        // falls back to the transaction's keys.
        if (auto chosen = processor->keysForTransaction(m_transaction))
            return *chosen;
    }
    return m_transaction->keys();
}

GVCloudSyncDataVerionPair GVCloudSyncSerializer::objectVersionPairForKey(const pf::String& key) const
{
    auto processor = m_transaction->processor();
    if (!processor)
        return {};
    switch (m_transaction->type()) {
    case GVCloudSyncTransaction::typeGet: {
        pf::String version = processor->versionForGetTransaction(m_transaction, key);
        return { pf::Data(), version.isNull() ? pf::String("0") : version };
    }
    case GVCloudSyncTransaction::typeSet: {
        pf::String version;
        pf::Data data = processor->dataForSetTransaction(m_transaction, key, &version);
        return { data, version.isNull() ? pf::String("1") : version };
    }
    default:
        return {};
    }
}

pf::Dictionary GVCloudSyncSerializer::baseDictionary() const
{
    return pf::Dictionary { { "domain", m_transaction->domain() } };
}

pf::Data GVCloudSyncSerializer::dataWithNodes(const pf::Array& nodes) const
{
    if (nodes.empty())
        return pf::Data();
    pf::Dictionary body = baseDictionary();
    body.set("keys", nodes);
    return pf::PropertyList::dataFromValue(body, pf::PropertyList::Format::XML);
}

pf::Data GVCloudSyncSerializer::payloadWithNode(const pf::Dictionary& dictionaryRepresentation)
{
    return pf::PropertyList::dataFromValue(dictionaryRepresentation, pf::PropertyList::Format::Binary);
}

pf::Data GVCloudSyncSerializer::payload() const
{
    int32_t type = m_transaction->type();
    pf::Array nodes;
    for (const auto& key : keys()) {
        // Types other than get and set skip every key, so the node list stays empty and the result
        // is null.
        if (type != GVCloudSyncTransaction::typeGet && type != GVCloudSyncTransaction::typeSet)
            continue;
        GVCloudSyncDataVerionPair pair = objectVersionPairForKey(key);
        // Only null data drops the key; data that is empty but not null goes on to compression. A
        // set of three keys with null data for one gives two nodes.
        if (type == GVCloudSyncTransaction::typeSet && pair.object.isNull())
            continue;
        pf::Dictionary node { { "key", key }, { "since-version", pair.version } };
        if (type == GVCloudSyncTransaction::typeSet) {
            pf::Data compressed = Data_Gzip::gzipDeflate(pair.object);
            if (!compressed.isNull())
                node.set("value", compressed);
        }
        nodes.push_back(std::move(node));
    }
    return dataWithNodes(nodes);
}
