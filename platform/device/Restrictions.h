#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace pf {

// The configuration-profile service: the effective value of the device's boolean restrictions, settable by tests and
// scenarios. Every query is counted, so that callers that cache the answer can be checked. Thread-safe.
class Restrictions {
public:
    enum class BoolValue : int32_t { NotSet = 0, ExplicitYes = 1, ExplicitNo = 2 };

    static constexpr const char* ExplicitContentAllowedSetting = "allowExplicitContent";

    static Restrictions& sharedConnection();

    BoolValue effectiveRestrictedBoolValueForSetting(const String& setting);

    void setEffectiveBoolValue(const String& setting, BoolValue);
    // Queries since the last reset.
    uint64_t queryCount() const;
    // A scenario's "restrictions" dictionary: setting name to true (explicit yes), false (explicit no) or null (not
    // set).
    void apply(const Dictionary& scenario);
    // Every setting unset, the count back to 0.
    void reset();

private:
    Restrictions() = default;

    mutable std::mutex m_lock;
    std::unordered_map<String, BoolValue> m_values;
    uint64_t m_queryCount { 0 };
};

} // namespace pf
