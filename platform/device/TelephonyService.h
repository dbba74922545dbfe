#pragma once

#include "platform/device/CellularUsagePolicy.h"
#include "platform/device/TelephonyConnection.h"
#include "platform/foundation/Dictionary.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace pf {

// The telephony service stand-in: whether it accepts connections and the cellular usage policy it holds per bundle
// identifier. Settable by tests and scenarios; connections are counted. Thread-safe.
class TelephonyService {
public:
    static TelephonyService& shared();

    // Null when the service is unavailable.
    std::shared_ptr<TelephonyConnection> openConnection(dispatch::QueueRef replyQueue);

    void setAvailable(bool);
    // Nothing removes the bundle's policy.
    void setCellularUsagePolicy(const String& bundleIdentifier, std::optional<CellularUsagePolicy>);
    std::optional<CellularUsagePolicy> cellularUsagePolicy(const String& bundleIdentifier) const;
    uint64_t connectionCount() const;

    // A scenario's "telephony" dictionary: "available" (bool) and "policies" (bundle identifier to a dictionary with
    // "dataAllowed", a bool, or to null for no policy).
    void apply(const Dictionary& scenario);
    // Available, no policies, count back to 0.
    void reset();

private:
    TelephonyService() = default;

    mutable std::mutex m_lock;
    bool m_available { true };
    std::unordered_map<String, CellularUsagePolicy> m_policies;
    uint64_t m_connectionCount { 0 };
};

} // namespace pf
