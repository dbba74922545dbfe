#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/net/StoreOperation.h"

#include <memory>
#include <mutex>

// The store operation of one cloud sync request; it remembers who made it and for which transaction.
class GVCloudSyncStoreURLOperation : public pf::net::StoreURLOperation {
public:
    ~GVCloudSyncStoreURLOperation() override;

    // The class name of the object that created the operation.
    pf::String sourceOperationClass() const;
    void setSourceOperationClass(const pf::String&);
    // The transaction being sent.
    std::shared_ptr<pf::Object> sourceOperationContext() const;
    void setSourceOperationContext(std::shared_ptr<pf::Object>);

    // "<GVCloudSyncStoreURLOperation: 0x…> (PrimaryURL: …)"
    pf::String description() const;

private:
    mutable std::mutex m_sourceLock;
    pf::String m_sourceOperationClass;
    std::shared_ptr<pf::Object> m_sourceOperationContext;
};
