/*
 * Frees an object's runtime state once, at destruction, and settles races over installing it,
 * through one process-wide destructor function that adoptRuntimeState records and ~Object reads
 * back.
 */
#include "platform/foundation/Object.h"

#include "platform/foundation/String.h"

#include <cstdio>

namespace pf {

namespace {
    std::atomic<Object::RuntimeStateDestructor> runtimeStateDestructor { nullptr };
}

Object::~Object()
{
    if (auto* state = m_runtimeState.exchange(nullptr, std::memory_order_acq_rel)) {
        if (auto destroy = runtimeStateDestructor.load(std::memory_order_acquire))
            destroy(state);
    }
}

Object::RuntimeState* Object::adoptRuntimeState(RuntimeState* state, RuntimeStateDestructor destructor) const
{
    // Stored before the state is published, so whoever sees the state also finds the function that
    // frees it.
    runtimeStateDestructor.store(destructor, std::memory_order_release);
    RuntimeState* expected = nullptr;
    if (m_runtimeState.compare_exchange_strong(expected, state, std::memory_order_acq_rel))
        return state;
    // The loser's state is freed at once; the failed exchange has put the winner's into expected.
    destructor(state);
    return expected;
}

String Object::className() const
{
    return "Object";
}

String Object::description() const
{
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(this));
    return String("<") + className() + ": " + address + ">";
}

} // namespace pf
