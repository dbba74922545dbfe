/*
 * Holds the state of one key-value call while its transaction runs. The controller asks it for
 * versions and data, reports each key through transaction() and ends with transactionDidFinish(),
 * which completes or schedules a retry.
 */
#include "framework/CloudSync/GVCloudSyncKeyValueStoreProcessor.h"

#include "framework/CloudSync/GVCloudSyncError.h"
#include "platform/dispatch/Queue.h"

#include <algorithm>

pf::String GVCloudSyncKeyValueStoreProcessor::versionForGetTransaction(
    const GVCloudSyncTransactionRef&, const pf::String& key)
{
    return m_versions ? (*m_versions)[key].stringValue() : pf::String();
}

pf::Data GVCloudSyncKeyValueStoreProcessor::dataForSetTransaction(
    const GVCloudSyncTransactionRef&, const pf::String& key, pf::String* version)
{
    // After a mismatch this is the server's version, so the resent value is sent against the
    // current state.
    if (version)
        *version = m_versions ? (*m_versions)[key].stringValue() : pf::String();
    return m_values ? (*m_values)[key].dataValue() : pf::Data();
}

void GVCloudSyncKeyValueStoreProcessor::transaction(const GVCloudSyncTransactionRef& transaction,
    const pf::Data& mergeData, const pf::String& forKey, const pf::String& version, bool mismatch,
    const std::function<void(bool)>& finishedBlock)
{
    // Versions are kept from the first mismatch on, then for later keys too.
    if (!m_versions && mismatch)
        m_versions.emplace();
    if (m_versions)
        m_versions->set(forKey, version);
    bool isGet = transaction->type() == GVCloudSyncTransaction::typeGet;
    if (isGet) {
        if (!m_values)
            m_values.emplace();
        m_values->set(forKey, mergeData);
    }
    // Asks for a resend only for a mismatched set. Its mergeData is ignored, so the local value
    // wins; a get just stores what arrived.
    finishedBlock(mismatch && !isGet);
}

void GVCloudSyncKeyValueStoreProcessor::transactionDidFinish(
    const GVCloudSyncTransactionRef&, bool success, const GVCloudSyncErrorRef& error)
{
    if (success) {
        if (m_completionBlock)
            m_completionBlock(true, m_values);
        return;
    }
    if (!error || !error->isClampError() || !m_retryBlock)
        return;
    // With 60 seconds the wait is 60.6; with 0 it is 0.5, which prevents a tight retry loop.
    double delay = std::max(error->retrySeconds() * 1.01, 0.5);
    auto queue = pf::dispatch::Queue::current();
    if (!queue)
        queue = pf::dispatch::Queue::global();
    queue->after(delay, m_retryBlock);
}
