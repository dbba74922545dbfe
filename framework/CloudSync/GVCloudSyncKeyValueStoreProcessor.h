#pragma once

#include "framework/CloudSync/GVCloudSyncError.h"
#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"

#include <functional>
#include <optional>
#include <vector>

// The processor of one key-value store call: supplies the values of a set, collects those of a get, resends a set
// with the server's versions after a mismatch, retries after a clamp and completes on success. Called on the
// controller's queue only.
class GVCloudSyncKeyValueStoreProcessor : public pf::Object, public GVCloudSyncTransactionProcessing {
public:
    using CompletionBlock = std::function<void(bool success, const std::optional<pf::Dictionary>& values)>;

    pf::String versionForGetTransaction(const GVCloudSyncTransactionRef&, const pf::String& key) override;
    pf::Data dataForSetTransaction(
        const GVCloudSyncTransactionRef&, const pf::String& key, pf::String* version) override;
    void transaction(const GVCloudSyncTransactionRef&, const pf::Data& mergeData, const pf::String& forKey,
        const pf::String& version, bool mismatch, const std::function<void(bool)>& finishedBlock) override;
    void transactionDidFinish(const GVCloudSyncTransactionRef&, bool success, const GVCloudSyncErrorRef&) override;

    const std::function<void()>& retryBlock() const { return m_retryBlock; }
    void setRetryBlock(std::function<void()> block) { m_retryBlock = std::move(block); }
    const CompletionBlock& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(CompletionBlock block) { m_completionBlock = std::move(block); }
    const std::vector<pf::String>& keys() const { return m_keys; }
    void setKeys(std::vector<pf::String> keys) { m_keys = std::move(keys); }
    // For a set, the values to store; for a get, the values received (nothing until the first arrives).
    const std::optional<pf::Dictionary>& values() const { return m_values; }
    void setValues(std::optional<pf::Dictionary> values) { m_values = std::move(values); }
    // Nothing until a version mismatch is reported.
    const std::optional<pf::Dictionary>& versions() const { return m_versions; }

    pf::String className() const override { return "GVCloudSyncKeyValueStoreProcessor"; }

private:
    std::function<void()> m_retryBlock;
    CompletionBlock m_completionBlock;
    std::vector<pf::String> m_keys;
    std::optional<pf::Dictionary> m_values;
    std::optional<pf::Dictionary> m_versions;
};
