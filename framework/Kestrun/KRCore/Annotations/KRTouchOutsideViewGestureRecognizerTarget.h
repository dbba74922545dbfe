#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <functional>
#include <memory>

// One target and action of a touch-outside recogniser. Two records are equal when they name the identical target
// object and the same action; the target is not retained.
class KRTouchOutsideViewGestureRecognizerTarget {
public:
    KRTouchOutsideViewGestureRecognizerTarget(const pf::ObjectRef& target, const pf::String& action)
        : m_target(target)
        , m_targetIdentity(target.get())
        , m_action(action)
    {
    }

    pf::ObjectRef target() const { return m_target.lock(); }
    const pf::Object* targetIdentity() const { return m_targetIdentity; }
    const pf::String& action() const { return m_action; }

    friend bool operator==(
        const KRTouchOutsideViewGestureRecognizerTarget& a, const KRTouchOutsideViewGestureRecognizerTarget& b)
    {
        return a.m_targetIdentity == b.m_targetIdentity && a.m_action == b.m_action;
    }

    // The target's hash: records of one target share a bucket whatever their actions.
    struct Hash {
        size_t operator()(const KRTouchOutsideViewGestureRecognizerTarget& record) const
        {
            return std::hash<const void*>()(record.m_targetIdentity);
        }
    };

private:
    std::weak_ptr<pf::Object> m_target;
    // Identity for equality, kept apart from the weak reference so a record stays findable after its target goes.
    const pf::Object* m_targetIdentity;
    pf::String m_action;
};
