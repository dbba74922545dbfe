/*
 * Keeps availability, a policy per bundle identifier and a connection count in one process-wide
 * object, each access under its mutex. A connection stores no policy of its own: its lookup goes
 * back to the shared service, so a policy changed after opening is seen, and a connection already
 * open still answers once the service is unavailable.
 */
#include "platform/device/TelephonyService.h"

namespace pf {

std::optional<CellularUsagePolicy> TelephonyConnection::copyCellularUsagePolicy(const String& bundleIdentifier) const
{
    return TelephonyService::shared().cellularUsagePolicy(bundleIdentifier);
}

TelephonyService& TelephonyService::shared()
{
    static TelephonyService service;
    return service;
}

std::shared_ptr<TelephonyConnection> TelephonyService::openConnection(dispatch::QueueRef replyQueue)
{
    std::lock_guard lock(m_lock);
    if (!m_available)
        return nullptr;
    // Refused attempts return above, so the count covers successful openings only.
    m_connectionCount++;
    // The constructor is private and open to this class as a friend, which std::make_shared could
    // not use.
    return std::shared_ptr<TelephonyConnection>(new TelephonyConnection(std::move(replyQueue)));
}

void TelephonyService::setAvailable(bool available)
{
    std::lock_guard lock(m_lock);
    m_available = available;
}

void TelephonyService::setCellularUsagePolicy(const String& bundleIdentifier, std::optional<CellularUsagePolicy> policy)
{
    std::lock_guard lock(m_lock);
    if (policy)
        m_policies[bundleIdentifier] = *policy;
    else
        m_policies.erase(bundleIdentifier);
}

std::optional<CellularUsagePolicy> TelephonyService::cellularUsagePolicy(const String& bundleIdentifier) const
{
    std::lock_guard lock(m_lock);
    auto found = m_policies.find(bundleIdentifier);
    if (found == m_policies.end())
        return std::nullopt;
    return found->second;
}

uint64_t TelephonyService::connectionCount() const
{
    std::lock_guard lock(m_lock);
    return m_connectionCount;
}

void TelephonyService::apply(const Dictionary& scenario)
{
    if (const Value* value = scenario.get("available"); value && value->isNumber())
        setAvailable(value->boolValue());
    // Policies are merged: bundles the scenario does not name keep theirs. Each setter locks
    // separately, so another thread can see a scenario half applied.
    if (const Value* value = scenario.get("policies"); value && value->isDictionary()) {
        for (const auto& [bundleIdentifier, entry] : value->dictionaryValue()) {
            if (!entry.isDictionary()) {
                setCellularUsagePolicy(bundleIdentifier, std::nullopt);
                continue;
            }
            // Built afresh for each entry, so a missing "dataAllowed" gives the struct's default,
            // not the bundle's earlier value.
            CellularUsagePolicy policy;
            if (const Value* allowed = entry.dictionaryValue().get("dataAllowed"); allowed && allowed->isNumber())
                policy.dataAllowed = allowed->boolValue();
            setCellularUsagePolicy(bundleIdentifier, policy);
        }
    }
}

void TelephonyService::reset()
{
    std::lock_guard lock(m_lock);
    m_available = true;
    m_policies.clear();
    m_connectionCount = 0;
}

} // namespace pf
