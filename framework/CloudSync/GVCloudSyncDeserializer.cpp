/*
 * Turns one server response into merge calls on the transaction's processor and reports a single
 * end to the delegate. The constructor reads the status, then deserialize() lists the usable
 * entries, marks them all pending, and inflates and hands them over one at a time. The processor
 * answers through a callback, possibly later or on another thread, so the pending slots, their
 * count and the dirty flag share one lock. Whichever call clears the last slot tells the delegate.
 */
#include "framework/CloudSync/GVCloudSyncDeserializer.h"

#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "framework/Utilities/Data+Gzip.h"

#include <algorithm>

GVCloudSyncDeserializer::GVCloudSyncDeserializer(GVCloudSyncTransactionRef transaction, const pf::Dictionary& response)
    : m_transaction(std::move(transaction))
    , m_serverResponse(response)
{
    if (const pf::Value* status = response.get("status"))
        m_status = status->int64Value();
    // Only the back-off status reads the delay; under any other status a "retry-seconds" in the
    // response is ignored and hasBackoff() stays false.
    if (m_status == statusBackoff)
        m_retrySeconds = response["retry-seconds"].uint64Value();
}

std::shared_ptr<GVCloudsyncDeserializeOperationDelegate> GVCloudSyncDeserializer::delegate() const
{
    std::lock_guard lock(m_lock);
    return m_delegate.lock();
}

void GVCloudSyncDeserializer::setDelegate(const std::shared_ptr<GVCloudsyncDeserializeOperationDelegate>& delegate)
{
    std::lock_guard lock(m_lock);
    m_delegate = delegate;
}

bool GVCloudSyncDeserializer::isDirty() const
{
    std::lock_guard lock(m_lock);
    return m_isDirty;
}

std::vector<pf::String> GVCloudSyncDeserializer::pendingDeserializations() const
{
    std::lock_guard lock(m_lock);
    std::vector<pf::String> keys;
    for (size_t position = 0; position < m_pending.size(); ++position) {
        if (m_pending[position])
            keys.push_back(m_pendingKeys[position]);
    }
    return keys;
}

bool GVCloudSyncDeserializer::exceededInflatedResponseLimit() const
{
    std::lock_guard lock(m_lock);
    return m_exceededInflatedResponseLimit;
}

std::vector<GVCloudSyncDeserializer::Entry> GVCloudSyncDeserializer::wellFormedEntries() const
{
    std::vector<Entry> entries;
    const pf::Value& values = m_serverResponse["values"];
    if (!values.isArray())
        return entries;
    for (const pf::Value& element : values.arrayValue()) {
        if (!element.isDictionary())
            continue;
        const pf::Dictionary& entry = element.dictionaryValue();
        const pf::Value& key = entry["key"];
        const pf::Value& version = entry["version"];
        const pf::Value& value = entry["value"];
        if (!key.isString() || !version.isString() || !value.isData())
            continue;
        // The entry points into m_serverResponse instead of copying the data, so that dictionary
        // must stay unchanged while entries are in use.
        entries.push_back(Entry { key.stringValue(), version.stringValue(), &value.dataValue() });
    }
    return entries;
}

void GVCloudSyncDeserializer::deserialize()
{
    std::vector<Entry> entries = wellFormedEntries();
    {
        std::lock_guard lock(m_lock);
        m_isDirty = false;
        m_exceededInflatedResponseLimit = false;
        m_pendingKeys.clear();
        for (const auto& entry : entries)
            m_pendingKeys.push_back(entry.key);
        // Every slot is pending before the first hand-over; otherwise an early callback could
        // bring the count to zero and report the end too soon.
        m_pending.assign(entries.size(), true);
        m_pendingCount = entries.size();
    }
    auto processor = m_transaction ? m_transaction->processor() : nullptr;
    if (entries.empty() || !processor) {
        delegateOperationDidFinish();
        return;
    }
    // The processor may finish the last entry before this loop ends; the block keeps the deserializer alive.
    auto self = std::static_pointer_cast<GVCloudSyncDeserializer>(shared_from_this());
    bool mismatch = versionMismatch();
    size_t inflatedTotal = 0;
    for (size_t position = 0; position < entries.size(); ++position) {
        const Entry& entry = entries[position];
        size_t budget = inflatedResponseLimit - inflatedTotal;
        // With 60 MiB already inflated the limit is 4 MiB, so a 5 MiB value ends the merge. With
        // 10 MiB inflated the limit is the full 16 MiB, and a 17 MiB value is merely skipped.
        size_t limit = std::min(inflatedValueLimit, budget);
        bool exceeded = false;
        pf::Data inflated = Data_Gzip::gzipInflate(*entry.compressed, limit, &exceeded);
        if (inflated.isNull() && exceeded && limit < inflatedValueLimit) {
            {
                std::lock_guard lock(m_lock);
                m_exceededInflatedResponseLimit = true;
            }
            // Earlier entries may still await their callback, so only the rest are closed here;
            // the flag is set first because this loop may itself trigger the final report.
            for (size_t rest = position; rest < entries.size(); ++rest)
                finishedDeserializationForKey(rest);
            return;
        }
        if (inflated.isNull()) {
            finishedDeserializationForKey(position);
            continue;
        }
        inflatedTotal += inflated.size();
        processor->transaction(
            m_transaction, inflated, entry.key, entry.version, mismatch, [self, position](bool dirty) {
                {
                    std::lock_guard lock(self->m_lock);
                    // A repeated callback must not alter the dirty flag once its entry has been
                    // counted.
                    if (!self->m_pending[position])
                        return;
                    self->m_isDirty = self->m_isDirty || dirty;
                }
                self->finishedDeserializationForKey(position);
            });
    }
}

void GVCloudSyncDeserializer::finishedDeserializationForKey(size_t entryIndex)
{
    {
        std::lock_guard lock(m_lock);
        if (entryIndex >= m_pending.size() || !m_pending[entryIndex])
            return;
        m_pending[entryIndex] = false;
        if (--m_pendingCount)
            return;
    }
    // Called after the lock is released, since the report takes the same non-recursive mutex
    // again.
    delegateOperationDidFinish();
}

void GVCloudSyncDeserializer::delegateOperationDidFinish()
{
    auto self = shared_from_this();
    // The dirty test also protects the type() call: without a transaction no processor ran, so the
    // flag is still false and the null pointer is never reached.
    bool shouldReschedule = versionMismatch() && isDirty() && !exceededInflatedResponseLimit()
        && m_transaction->type() == GVCloudSyncTransaction::typeSet;
    if (auto target = delegate())
        target->deserializeOperationDidFinish(*this, shouldReschedule);
}
