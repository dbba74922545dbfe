#pragma once

#include "framework/CloudSync/GVCloudSyncError.h"
#include "framework/CloudSync/GVCloudSyncTransaction.h"

#include <optional>

class GVCloudSyncController;

// Every operation is optional: nothing (or false) means the delegate does not answer.
class GVCloudSyncControllerDelegate {
public:
    virtual ~GVCloudSyncControllerDelegate() = default;
    // Asked on the scheduling thread; false refuses the transaction (-4002).
    virtual std::optional<bool> cloudSyncControllerShouldScheduleTransaction(
        GVCloudSyncController&, const GVCloudSyncTransactionRef&)
    {
        return std::nullopt;
    }
    // Main thread. True takes over the resolution: the delegate must call resolveError() later.
    virtual bool cloudSyncControllerTransactionDidFailWithError(GVCloudSyncController&, const GVCloudSyncErrorRef&)
    {
        return false;
    }
    // Main thread, after a transaction finished.
    virtual void cloudSyncControllerTransactionDidFinish(GVCloudSyncController&, const GVCloudSyncTransactionRef&) { }
};
