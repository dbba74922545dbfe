#pragma once

#include "platform/net/StoreOperation.h"

#include <memory>

class GVCloudSyncRequest;

// What a cloud sync request asks of its delegate (the controller), besides the store operation's own callbacks.
class GVCloudSyncOperationDelegate : public pf::net::StoreURLOperationDelegate {
public:
    // Runs the operation (or drops it when networking is blocked).
    virtual void cloudSyncOperation(GVCloudSyncRequest&, const std::shared_ptr<pf::net::StoreURLOperation>&) = 0;
    // The request had nothing to send and ended without an exchange.
    virtual void cloudSyncOperationOperationDidFinish(GVCloudSyncRequest&) = 0;
};
