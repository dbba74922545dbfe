#pragma once

// The runtime's per-object state behind pf::Object::runtimeState(). Private to the runtime.

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/AssociatedObjects.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

struct KeyValueObservation;
struct PendingChange;

struct Object::RuntimeState {
    struct Association {
        AssociationPolicy policy;
        Value strong;
        std::weak_ptr<Object> weak;
    };

    std::mutex mutex;
    std::map<const void*, Association> associations;
    std::vector<std::shared_ptr<KeyValueObservation>> observations;
    std::vector<std::shared_ptr<PendingChange>> pendingChanges;
};

namespace runtime_detail {

    // The object's state, made when `create` is set and it has none yet; null otherwise.
    Object::RuntimeState* stateOf(const Object&, bool create);

} // namespace runtime_detail

} // namespace pf
