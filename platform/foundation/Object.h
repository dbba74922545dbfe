#pragma once

#include <atomic>
#include <memory>

namespace pf {

class String;

// The root of every reference-counted platform and system class.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    // A copy is a new object: the runtime's per-object state (associated values, observations) stays behind.
    Object(const Object&)
        : std::enable_shared_from_this<Object>()
    {
    }
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    virtual String className() const;
    // Defaults to "<ClassName: 0x...>".
    virtual String description() const;

    // The runtime's per-object state, made on first use and released with the object. The runtime installs the
    // function that frees it; foundation knows nothing of what it holds.
    struct RuntimeState;
    using RuntimeStateDestructor = void (*)(RuntimeState*);
    RuntimeState* runtimeState() const { return m_runtimeState.load(std::memory_order_acquire); }
    // Installs `state` unless another thread got there first; answers the state that stays.
    RuntimeState* adoptRuntimeState(RuntimeState* state, RuntimeStateDestructor) const;

private:
    mutable std::atomic<RuntimeState*> m_runtimeState { nullptr };
};

using ObjectRef = std::shared_ptr<Object>;

} // namespace pf
