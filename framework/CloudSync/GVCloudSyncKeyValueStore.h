#pragma once

#include "framework/CloudSync/GVCloudSyncKeyValueStoreProcessor.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <optional>
#include <vector>

class GVCloudSyncController;

// Opaque data under string keys in one domain of the server, through a controller its owner configured. Each call
// is one transaction; the completion runs on the controller's queue, only on success. Calls may come from any thread.
class GVCloudSyncKeyValueStore : public pf::Object {
public:
    using CompletionBlock = GVCloudSyncKeyValueStoreProcessor::CompletionBlock;

    // Throws: a store needs its controller.
    GVCloudSyncKeyValueStore();
    explicit GVCloudSyncKeyValueStore(std::shared_ptr<GVCloudSyncController>);

    // Null data or a null key schedules a set of nothing, which completes at once with no values.
    void setData(const pf::Data&, const pf::String& forKey, CompletionBlock);
    void dataForKey(const pf::String& key, CompletionBlock);
    void dataForKeys(const std::vector<pf::String>& keys, CompletionBlock);
    void setDataAndKeysFromDictionary(const std::optional<pf::Dictionary>&, CompletionBlock);

    const std::shared_ptr<GVCloudSyncController>& controller() const { return m_controller; }
    // Null: the controller's default domain.
    pf::String domain() const;
    void setDomain(const pf::String&);

    pf::String className() const override { return "GVCloudSyncKeyValueStore"; }

private:
    void scheduleTransactionWithType(
        int32_t type, CompletionBlock, std::vector<pf::String> keys, std::optional<pf::Dictionary> values);

    std::shared_ptr<GVCloudSyncController> m_controller;
    mutable std::mutex m_lock;
    pf::String m_domain;
};
