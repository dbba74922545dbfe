#pragma once

#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GVCloudSyncError;

// The processor of a transaction: it supplies what a request sends and absorbs what a response returns. Every call
// comes on the controller's queue.
class GVCloudSyncTransactionProcessing {
public:
    virtual ~GVCloudSyncTransactionProcessing() = default;

    // The version the client holds for the key; null sends "0" (everything).
    virtual pf::String versionForGetTransaction(const GVCloudSyncTransactionRef&, const pf::String& key) = 0;
    // The data to upload and, through version, its version; null data leaves the key out, a null version sends "1".
    virtual pf::Data dataForSetTransaction(const GVCloudSyncTransactionRef&, const pf::String& key, pf::String* version)
        = 0;
    // Absorbs one returned value. finishedBlock must be called exactly once, before returning, with true when the
    // key must be sent again: the controller relies on the merge ending on its own queue.
    virtual void transaction(const GVCloudSyncTransactionRef&, const pf::Data& mergeData, const pf::String& forKey,
        const pf::String& version, bool mismatch, const std::function<void(bool)>& finishedBlock)
        = 0;

    // The keys to send instead of the transaction's own; nothing means the transaction's keys.
    virtual std::optional<std::vector<pf::String>> keysForTransaction(const GVCloudSyncTransactionRef&)
    {
        return std::nullopt;
    }
    // Told once when the transaction ends: success and no error, or failure with the error.
    virtual void transactionDidFinish(
        const GVCloudSyncTransactionRef&, bool success, const std::shared_ptr<const GVCloudSyncError>& error)
    {
    }
    // Whether the account checks and the clamps tied to the user's acceptance apply; nothing counts as true.
    virtual std::optional<bool> requiresUserOptInForTransaction(const GVCloudSyncTransactionRef&)
    {
        return std::nullopt;
    }
};
