#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace pf {

// How an associated value is held. Assign holds an object weakly: once the object is gone the association reads as
// none, so nothing ever reaches a freed object. Retain holds a strong reference; Copy stores the copy the object
// makes of itself (through pf::Copying; an object that cannot copy raises InvalidArgumentException). The atomic and
// non-atomic forms behave alike here: every access is serialised, so none of them can tear.
enum class AssociationPolicy {
    Assign,
    RetainNonatomic,
    CopyNonatomic,
    Retain,
    Copy,
};

// Values attached to any object under an address key (the address of a static, by convention), released when the
// object goes. Safe from any thread.
//
// Setting none (or the null marker) removes the association. Releasing the previous value happens after the lock is
// let go, so a value whose destructor touches associations of its own does not deadlock.
void setAssociatedObject(const Object&, const void* key, const Value&, AssociationPolicy);
// None when nothing is associated under the key, or when a weakly held object is gone.
Value associatedObject(const Object&, const void* key);
// Drops every association of the object at once.
void removeAssociatedObjects(const Object&);

} // namespace pf
