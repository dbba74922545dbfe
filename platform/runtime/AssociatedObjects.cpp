/*
 * Keeps values attached to objects in a keyed map inside a state block that hangs off the object.
 * Storing a value creates the block on first use, while reading and removing only look for an
 * existing one and stop early without it. Every access to the map takes that block's mutex, and
 * values leaving the map are moved out under the lock and destroyed after it.
 */
#include "platform/runtime/AssociatedObjects.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/Copying.h"
#include "platform/runtime/ObjectState.h"

namespace pf {

namespace runtime_detail {

    namespace {
        void destroyState(Object::RuntimeState* state)
        {
            // Whatever the values' destructors do, they do it after the state is unreachable from the object.
            delete state;
        }
    }

    // With create false this gives null for an object that has no state yet, so such callers must
    // test the result.
    Object::RuntimeState* stateOf(const Object& object, bool create)
    {
        if (auto* state = object.runtimeState())
            return state;
        if (!create)
            return nullptr;
        return object.adoptRuntimeState(new Object::RuntimeState, &destroyState);
    }

} // namespace runtime_detail

namespace {

    Object::RuntimeState::Association makeAssociation(const Value& value, AssociationPolicy policy)
    {
        Object::RuntimeState::Association association { policy, {}, {} };
        // A value that is not an object has nothing to reference weakly or copy, so it goes into
        // strong under every policy, Assign included.
        if (!value.isObject()) {
            association.strong = value;
            return association;
        }
        switch (policy) {
        case AssociationPolicy::Assign:
            association.weak = value.objectValue();
            break;
        case AssociationPolicy::Retain:
        case AssociationPolicy::RetainNonatomic:
            association.strong = value;
            break;
        case AssociationPolicy::Copy:
        case AssociationPolicy::CopyNonatomic: {
            // The cast and the copy happen before the map is touched, so a raise here leaves the
            // previous association in place.
            auto* copying = dynamic_cast<const Copying*>(value.objectValue().get());
            if (!copying)
                Exception::raise(InvalidArgumentException,
                    String("An associated value held by copy must be able to copy itself, and ")
                        + value.objectValue()->className() + " cannot");
            association.strong = Value(copying->copy());
            break;
        }
        }
        return association;
    }

} // namespace

void setAssociatedObject(const Object& object, const void* key, const Value& value, AssociationPolicy policy)
{
    // Must stay declared above the lock guards: locals are destroyed in reverse order, so the
    // mutex is unlocked before the old value is released.
    Object::RuntimeState::Association released;
    if (value.isNoneOrNull()) {
        auto* state = runtime_detail::stateOf(object, false);
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        auto found = state->associations.find(key);
        if (found == state->associations.end())
            return;
        released = std::move(found->second);
        state->associations.erase(found);
        return;
    }
    // Made before the lock: a copy may run arbitrary code.
    auto association = makeAssociation(value, policy);
    auto* state = runtime_detail::stateOf(object, true);
    std::lock_guard lock(state->mutex);
    // A new key gets an empty slot here, in which case released receives nothing of substance.
    auto& slot = state->associations[key];
    released = std::move(slot);
    slot = std::move(association);
}

Value associatedObject(const Object& object, const void* key)
{
    auto* state = runtime_detail::stateOf(object, false);
    if (!state)
        return {};
    std::lock_guard lock(state->mutex);
    auto found = state->associations.find(key);
    if (found == state->associations.end())
        return {};
    // The policy alone does not tell where the value is: a number stored with Assign sits in
    // strong, an object in weak.
    if (found->second.policy == AssociationPolicy::Assign && found->second.strong.isNone())
        return Value(found->second.weak.lock());
    return found->second.strong;
}

void removeAssociatedObjects(const Object& object)
{
    auto* state = runtime_detail::stateOf(object, false);
    if (!state)
        return;
    // Swapping with an empty map detaches all entries at once, and their destructors run after the
    // guard below has unlocked.
    std::map<const void*, Object::RuntimeState::Association> released;
    std::lock_guard lock(state->mutex);
    released.swap(state->associations);
}

} // namespace pf
