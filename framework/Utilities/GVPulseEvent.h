#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

// An auto-reset event: each pulse lets one wait through. The gate is one bit, not a counter: a pulse with no waiter
// stays until the next wait takes it, and a second pulse before that wait is lost. Any threads may wait and pulse.
// The mutex is recursive, so a thread that holds it for other reasons may still pulse.
class GVPulseEvent : public pf::Object {
public:
    pf::String className() const override { return "GVPulseEvent"; }

    // Blocks until the gate is open (with no time-out), then closes it. The thread that pulses must never be the
    // waiting one.
    void wait();
    // Opens the gate and wakes one waiter.
    void pulse();

private:
    std::recursive_mutex m_mutex;
    std::condition_variable_any m_cond;
    int32_t m_gateOpen { 0 };
};
