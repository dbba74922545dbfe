#pragma once

#include "framework/CloudSync/GVCloudSyncOperationDelegate.h"
#include "framework/CloudSync/GVCloudSyncSerializer.h"
#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

class GVCloudSyncStoreURLOperation;

// One exchange: posts the serializer's body to the transaction's URL through an authenticated store operation that
// the delegate runs. Used on the controller's queue.
class GVCloudSyncRequest : public pf::Object {
public:
    explicit GVCloudSyncRequest(GVCloudSyncTransactionRef transaction)
        : m_transaction(std::move(transaction))
    {
    }

    const pf::String& domain() const { return m_domain; }
    void setDomain(const pf::String& domain) { m_domain = domain; }
    const GVCloudSyncTransactionRef& transaction() const { return m_transaction; }
    void setTransaction(GVCloudSyncTransactionRef transaction) { m_transaction = std::move(transaction); }
    // The store account current when the request was made; carried, never sent.
    const pf::String& DSID() const { return m_DSID; }
    void setDSID(const pf::String& DSID) { m_DSID = DSID; }
    std::shared_ptr<GVCloudSyncOperationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVCloudSyncOperationDelegate>& delegate) { m_delegate = delegate; }
    bool shouldAuthenticate() const { return m_shouldAuthenticate; }
    void setShouldAuthenticate(bool value) { m_shouldAuthenticate = value; }
    const std::shared_ptr<GVCloudSyncSerializer>& serializer();

    void start();
    // An empty body tells the delegate at once that nothing was exchanged; else the store operation is built and
    // handed to the delegate. Answers the operation, or null.
    std::shared_ptr<GVCloudSyncStoreURLOperation> postData(const pf::Data&);
    void scheduleStoreURLOperation(const std::shared_ptr<GVCloudSyncStoreURLOperation>&, const pf::Data&);

    pf::String className() const override { return "GVCloudSyncRequest"; }

private:
    pf::String m_domain;
    GVCloudSyncTransactionRef m_transaction;
    pf::String m_DSID;
    std::weak_ptr<GVCloudSyncOperationDelegate> m_delegate;
    bool m_shouldAuthenticate { false };
    std::shared_ptr<GVCloudSyncSerializer> m_serializer;
};
