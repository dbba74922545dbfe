#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>
#include <memory>

// Counts the steps of a long loop and, every maxCount (50) steps, runs the caller's action (an object context's
// save, say) and starts a new round. Reference counting frees objects as they go, so the pool has nothing of its own
// to drain: what remains is the rhythm of the action. It belongs to the thread that made it.
class GVAutoreleasePool : public pf::Object {
public:
    using Action = std::function<void(pf::Object& target, void* context)>;

    GVAutoreleasePool() = default;
    ~GVAutoreleasePool() override;

    // The target is not owned; the action is dropped once it has gone.
    void setTarget(const std::shared_ptr<pf::Object>& target, Action action, void* context);
    void increaseCount();
    int32_t count() const { return m_count; }
    int32_t maxCount() const { return m_maxCount; }
    void setMaxCount(int32_t maxCount) { m_maxCount = maxCount; }

    pf::String className() const override { return "GVAutoreleasePool"; }

private:
    void resetPool();

    int32_t m_count { 0 };
    int32_t m_maxCount { 50 };
    std::weak_ptr<pf::Object> m_target;
    Action m_action;
    void* m_context { nullptr };
};
