#pragma once

#include "platform/foundation/Dictionary.h"

#include <cstdint>
#include <mutex>

namespace pf {

// The store services' restrictions: whether the active store account may change the device's restrictions. Settable,
// queries counted. Thread-safe.
class StoreRestrictions {
public:
    static StoreRestrictions& shared();

    bool activeAccountCanChangeRestrictions();

    void setActiveAccountCanChangeRestrictions(bool);
    uint64_t queryCount() const;
    // A scenario's "storeRestrictions" dictionary: "accountCanChangeRestrictions" (bool).
    void apply(const Dictionary& scenario);
    // The account may change them (the default); the count back to 0.
    void reset();

private:
    StoreRestrictions() = default;

    mutable std::mutex m_lock;
    bool m_canChange { true };
    uint64_t m_queryCount { 0 };
};

} // namespace pf
