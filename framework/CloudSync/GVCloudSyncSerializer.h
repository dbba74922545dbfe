#pragma once

#include "framework/CloudSync/GVCloudSyncDataVerionPair.h"
#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

#include <vector>

// Builds the body of one request: an XML property list {"domain": …, "keys": [{"key", "since-version"[, "value"]}]},
// set values compressed with raw deflate. Runs on the controller's queue.
class GVCloudSyncSerializer : public pf::Object {
public:
    explicit GVCloudSyncSerializer(GVCloudSyncTransactionRef transaction)
        : m_transaction(std::move(transaction))
    {
    }

    // Null when no key is to be sent (nothing is posted then).
    pf::Data payload() const;
    // The processor's keys when it chooses them, else the transaction's.
    std::vector<pf::String> keys() const;
    GVCloudSyncDataVerionPair objectVersionPairForKey(const pf::String& key) const;
    pf::Dictionary baseDictionary() const;
    // Null for an empty list.
    pf::Data dataWithNodes(const pf::Array& nodes) const;
    // A node's dictionary as a binary property list.
    static pf::Data payloadWithNode(const pf::Dictionary& dictionaryRepresentation);

    const GVCloudSyncTransactionRef& transaction() const { return m_transaction; }
    pf::String className() const override { return "GVCloudSyncSerializer"; }

private:
    GVCloudSyncTransactionRef m_transaction;
};
