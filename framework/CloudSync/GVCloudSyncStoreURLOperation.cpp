/*
 * Labels a store operation with its creator's class name and a context object, both guarded by one
 * mutex so that threads may read and write them at the same time. The request that builds the
 * operation passes its transaction as the context, which keeps that transaction alive.
 */
#include "framework/CloudSync/GVCloudSyncStoreURLOperation.h"

#include "platform/foundation/Format.h"

GVCloudSyncStoreURLOperation::~GVCloudSyncStoreURLOperation() = default;

pf::String GVCloudSyncStoreURLOperation::sourceOperationClass() const
{
    std::lock_guard lock(m_sourceLock);
    return m_sourceOperationClass;
}

void GVCloudSyncStoreURLOperation::setSourceOperationClass(const pf::String& name)
{
    std::lock_guard lock(m_sourceLock);
    m_sourceOperationClass = name;
}

std::shared_ptr<pf::Object> GVCloudSyncStoreURLOperation::sourceOperationContext() const
{
    std::lock_guard lock(m_sourceLock);
    // The pointer is copied under the lock, so the caller's object survives a later
    // setSourceOperationContext.
    return m_sourceOperationContext;
}

void GVCloudSyncStoreURLOperation::setSourceOperationContext(std::shared_ptr<pf::Object> context)
{
    std::lock_guard lock(m_sourceLock);
    m_sourceOperationContext = std::move(context);
}

pf::String GVCloudSyncStoreURLOperation::description() const
{
    auto properties = requestProperties();
    return pf::format("<%@: %p> (PrimaryURL: %@)", pf::String("GVCloudSyncStoreURLOperation"),
        static_cast<const void*>(this), properties ? properties->url().description() : pf::String("(null)"));
}
