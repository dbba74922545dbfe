/*
 * Turns a transaction into one POST and hands it to the delegate. start() takes the serializer's
 * body to postData, which either reports that there was nothing to exchange or builds a store
 * operation and passes it on through scheduleStoreURLOperation. Set the delegate and the
 * authentication flag before start(), because both are read while the operation is built.
 */
#include "framework/CloudSync/GVCloudSyncRequest.h"

#include "framework/CloudSync/GVCloudSyncStoreURLOperation.h"
#include "platform/net/AccountStore.h"

const std::shared_ptr<GVCloudSyncSerializer>& GVCloudSyncRequest::serializer()
{
    // The serializer keeps the transaction it is built with, so setTransaction must come before
    // the first call here.
    if (!m_serializer)
        m_serializer = std::make_shared<GVCloudSyncSerializer>(m_transaction);
    return m_serializer;
}

void GVCloudSyncRequest::start()
{
    postData(serializer()->payload());
}

std::shared_ptr<GVCloudSyncStoreURLOperation> GVCloudSyncRequest::postData(const pf::Data& data)
{
    auto target = delegate();
    if (data.isNull() || data.isEmpty()) {
        if (target)
            target->cloudSyncOperationOperationDidFinish(*this);
        return nullptr;
    }
    pf::net::StoreURLRequest request;
    request.url = m_transaction->URL();
    request.method = "POST";
    request.headers.set("Content-Type", "text/xml; charset=UTF-8");
    request.body = data;

    auto provider = std::make_shared<pf::net::StorePropertyListResponseProvider>();
    provider->shouldPostFooterSectionChanged = false;
    provider->shouldProcessDialogs = false;
    provider->shouldTriggerDownloads = false;

    auto operation = std::make_shared<GVCloudSyncStoreURLOperation>();
    if (m_shouldAuthenticate) {
        // Without a signed-in account the store asks for one itself (needs-authentication is set below).
        if (auto account = pf::net::AccountStore::defaultStore()->activeAccount())
            operation->setAuthenticationContext(
                std::make_shared<pf::net::StoreAuthenticationContext>(account->uniqueIdentifier(), 1));
    }
    operation->setRequestProperties(std::make_shared<pf::net::StoreRequestProperties>(std::move(request)));
    operation->setDataProvider(provider);
    operation->setDelegate(target);
    operation->setShouldMessageMainThread(false);
    operation->setNeedsAuthentication(m_shouldAuthenticate);
    operation->setSourceOperationClass(className());
    operation->setSourceOperationContext(m_transaction);
    operation->setQueuePriority(pf::dispatch::Operation::QueuePriority::VeryHigh);
    // Handing over comes last, since the delegate may run the operation as soon as it has it.
    scheduleStoreURLOperation(operation, data);
    return operation;
}

void GVCloudSyncRequest::scheduleStoreURLOperation(
    const std::shared_ptr<GVCloudSyncStoreURLOperation>& operation, const pf::Data&)
{
    // The delegate is held weakly; once it is gone nothing is scheduled, though postData still
    // returns the operation.
    if (auto target = delegate())
        target->cloudSyncOperation(*this, operation);
}
