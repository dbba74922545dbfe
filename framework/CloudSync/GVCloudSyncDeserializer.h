#pragma once

#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "framework/CloudSync/GVCloudsyncDeserializeOperationDelegate.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Reads one response: its status (and back-off) and, on merge, hands every returned value to the transaction's
// processor. The response comes from a server, so entries are checked before they reach the processor: a "values"
// that is not an array, an element that is not a dictionary, or one without a string "key", a string "version" and
// "value" data that inflates within inflatedValueLimit are skipped.
//
// Each value is inflated when its turn to merge comes, so that one value at a time is held inflated. The values of
// one response may inflate to inflatedResponseLimit (64 MiB) in all: the value that would take the total past it
// is not merged, nor is any after it, and exceededInflatedResponseLimit() then answers true, which the controller
// reports as a failure of the transaction (the unknown error, -1). The values merged before it stay merged.
class GVCloudSyncDeserializer : public pf::Object {
public:
    static constexpr int64_t statusSuccess = 0;
    static constexpr int64_t statusVersionMismatch = 1198;
    static constexpr int64_t statusBackoff = 1197;
    static constexpr int64_t statusUnsupportedClient = 1101;
    static constexpr int64_t statusValidationError = -2;
    static constexpr int64_t statusGenericError = -3;
    static constexpr int64_t statusAuthenticationError = -4;
    static constexpr size_t inflatedValueLimit = 16u * 1024 * 1024;
    static constexpr size_t inflatedResponseLimit = 64u * 1024 * 1024;

    GVCloudSyncDeserializer(GVCloudSyncTransactionRef transaction, const pf::Dictionary& response);

    // Merges every acceptable entry; the delegate hears of the end once, on the thread that finished the last one
    // (at once when there is none).
    void deserialize();
    // Ends the merge of the well-formed entry at that position; a second call for the same entry is ignored.
    void finishedDeserializationForKey(size_t entryIndex);

    const GVCloudSyncTransactionRef& transaction() const { return m_transaction; }
    const pf::Dictionary& serverResponse() const { return m_serverResponse; }
    std::shared_ptr<GVCloudsyncDeserializeOperationDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<GVCloudsyncDeserializeOperationDelegate>&);
    int64_t status() const { return m_status; }
    uint64_t retrySeconds() const { return m_retrySeconds; }
    bool isDirty() const;
    // Whether the merge stopped short because the values inflated past inflatedResponseLimit.
    bool exceededInflatedResponseLimit() const;
    // The keys whose merge has not finished, in response order.
    std::vector<pf::String> pendingDeserializations() const;

    bool success() const { return m_status == statusSuccess; }
    bool versionMismatch() const { return m_status == statusVersionMismatch; }
    bool unsupportedClient() const { return m_status == statusUnsupportedClient; }
    bool validationError() const { return m_status == statusValidationError; }
    bool genericError() const { return m_status == statusGenericError; }
    bool authenticationError() const { return m_status == statusAuthenticationError; }
    bool hasBackoff() const { return m_retrySeconds != 0; }

    pf::String className() const override { return "GVCloudSyncDeserializer"; }

private:
    struct Entry {
        pf::String key;
        pf::String version;
        const pf::Data* compressed; // in m_serverResponse
    };
    // The entries of the right shape, not inflated yet.
    std::vector<Entry> wellFormedEntries() const;
    void delegateOperationDidFinish();

    GVCloudSyncTransactionRef m_transaction;
    pf::Dictionary m_serverResponse;
    mutable std::mutex m_lock; // guards the pending list, the dirty flag and the delegate
    std::weak_ptr<GVCloudsyncDeserializeOperationDelegate> m_delegate;
    int64_t m_status { -1 };
    uint64_t m_retrySeconds { 0 };
    bool m_isDirty { false };
    bool m_exceededInflatedResponseLimit { false };
    // One slot per well-formed entry, in response order: entries are told apart by position, not by key, since a
    // response may repeat a key (binary lists may even share one key object between entries).
    std::vector<pf::String> m_pendingKeys;
    std::vector<bool> m_pending;
    size_t m_pendingCount { 0 };
};
